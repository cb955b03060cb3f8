// TDataSet: a state machine over rows held in memory, and the rows in view.
//
// STATE TABLE (to be completed with every transition's event order by the datasets' author; see the
// DESIGN's Datasets section). States: dsInactive, dsBrowse, dsEdit, dsInsert.
//
// Included by DB.h; include DB.h, not this file.
#pragma once

class TDataSet : public TComponent {
    VCL_CLASS(TDataSet)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // Fields, in order. Persistent fields are the TField components whose DataSet is this one.
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FindField(const String& name) const;   // letter case ignored; nullptr when absent
    TField* FieldByName(const String& name) const; // EDatabaseError naming field and dataset when absent

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool v);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    void Insert();
    void Append();
    void Edit();
    void Post();    // asks every data-aware control to store its pending text first (UpdateData)
    void Cancel();
    void Delete();
    void UpdateRecord();  // UpdateData on every link

    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;     // no row in view
    int RecordCount() const;  // rows in view
    int RecNo() const;        // 1-based position among the rows in view; 0 when none
    void SetRecNo(int v);

    // The first row in view (in the dataset's order) whose key fields match becomes the current row.
    // keyFields: "A" or "A;B" (blanks around names ignored); keyValues: a Variant, or VarArrayOf for
    // several fields. Without options text compares exactly, with letter case, the whole value.
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);

    // Filter text in the class library's expression form, parsed once when set (EDatabaseError saying
    // where a parse fails); Filtered switches it on and off.
    const String& Filter() const { return FFilter; }
    void SetFilter(const String& v);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool v);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions v);

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;

    // Data sources linked to this dataset (their links are told of every change).
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

protected:
    TDataSetState FState = dsInactive;
    String FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    int FDisableCount = 0;
    bool FAutoCalcFields = true;
    // Row storage, rows-in-view and the parsed filter are the implementation's (DataSet.cpp).
};
