// Data access: fields, datasets, data sources and data links, parameters.
//
// (The state table of TDataSet, with the event order of every transition, heads DataSet.h's section
// below; keep it the first thing a reader meets.)
#pragma once

#include "vcl/classes/Classes.h"
#include "vcl/classes/TypInfo.h"
#include "vcl/rtl/Variants.h"

#include <memory>

class TDataSet;
class TDataSource;
class TDataLink;

class EDatabaseError : public Exception {
    using Exception::Exception;
};

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDate, ftDateTime, ftBoolean };
VCL_ENUM(TFieldType, "ftUnknown", "ftString", "ftInteger", "ftFloat", "ftDate", "ftDateTime", "ftBoolean")

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };
VCL_ENUM(TDataSetState, "dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields", "dsFilter")
// The states in which the current row lives in the edit buffer and fields may be written.
inline constexpr TSet<TDataSetState> dsEditModes{dsEdit, dsInsert};
constexpr bool IsEditMode(TDataSetState state) { return dsEditModes.Contains(state); }

enum TLocateOption { loCaseInsensitive, loPartialKey };
VCL_ENUM(TLocateOption, "loCaseInsensitive", "loPartialKey")
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
VCL_ENUM(TFilterOption, "foCaseInsensitive", "foNoPartialCompare")
using TFilterOptions = TSet<TFilterOption>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

// ---- fields --------------------------------------------------------------------------------------------

// A field reads and writes one column of its dataset's current row (the row being edited while the
// dataset is in edit or insert state). A field without a value IsNull; AsString reads "" and AsFloat 0.
// Writing is allowed only in edit or insert state (EDatabaseError otherwise, and for a ReadOnly field);
// each write runs OnChange and then tells the links RecordChanged(field).
//
// In a form definition a persistent field is a child object inside its dataset's object; the reader
// places it there with SetParentComponent, which is SetDataSet:
//
//     object cdsEfetivos: TClientDataSet
//       object cdsEfetivosCDFILIAL: TStringField
//         FieldName = 'CDFILIAL'
//       end
//     end
//
// Published: FieldName, DisplayLabel, DisplayWidth, Visible, ReadOnly, Required, Size, EditMask,
// DisplayFormat (the last two are kept as given; the text forms do not use them), OnChange.
class TField : public TComponent {
    VCL_CLASS(TField)
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& v) { FFieldName = v; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    String DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const String& v);
    int DisplayWidth() const;  // characters; the field's default when none was set
    void SetDisplayWidth(int v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; }
    int Index() const;  // position among the dataset's fields

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);  // adds the field to the dataset's persistent fields

    Variant Value() const;
    // The value that the current row holds as stored: in edit state the value from before the edit
    // (whatever was written since), in browse the current value; no value in insert state or closed.
    Variant OldValue() const;
    void SetValue(const Variant& v);
    bool IsNull() const;
    void Clear();
    virtual String AsString() const;
    virtual void SetAsString(const String& v);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double v);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime v);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int v);
    // The text a control shows and edits; SetText converts it (EConvertError on text that is no value
    // of the field's kind; an empty text clears the field).
    virtual String Text() const { return AsString(); }
    virtual void SetText(const String& v) { SetAsString(v); }
    // Whether a typed character may go into the field's text.
    virtual bool IsValidChar(Char ch) const;

    // Asks the data-aware control that shows the field to select it and take the focus: each data link
    // of each data source of the dataset gets FocusField(this) until one returns true.
    void FocusControl();

    // The text of a value of this field's kind, as AsString writes it ("" for no value); what a list
    // shows for rows other than the current one (TDataSet::DisplayText).
    virtual String ValueText(const Variant& value) const;

    const String& EditMask() const { return FEditMask; }
    void SetEditMask(const String& v) { FEditMask = v; }
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& v) { FDisplayFormat = v; }

    // The form reader's placement: a field read inside a dataset's object joins that dataset.
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    TNotifyEvent OnChange;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // The value as it goes into the row: converted to the field's kind (EConvertError when it cannot
    // be), a text cut to Size characters. Null/Unassigned stay no value.
    virtual Variant Normalize(const Variant& v) const;
    [[noreturn]] void ConvertError(const String& text, const char* what) const;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;

private:
    friend class TDataSet;
    int FIndex = -1;  // position among the dataset's fields, kept by the dataset
    String FEditMask;
    String FDisplayFormat;
    String FFieldName;
    String FDisplayLabel;
    int FDisplayWidth = -1;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    TDataSet* FDataSet = nullptr;
};

// Text of at most Size characters (20 by default); a longer value is cut to its first Size characters,
// never inside a character.
class TStringField : public TField {
    VCL_CLASS(TStringField)
public:
    explicit TStringField(TComponent* AOwner);
    void SetAsString(const String& v) override;

protected:
    Variant Normalize(const Variant& v) const override;
};

// A double. Text in the process's number format; valid characters are the digits, the decimal
// separator, '+', '-', 'E' and 'e'.
class TFloatField : public TField {
    VCL_CLASS(TFloatField)
public:
    explicit TFloatField(TComponent* AOwner);
    String AsString() const override;
    void SetAsString(const String& v) override;
    bool IsValidChar(Char ch) const override;
    String ValueText(const Variant& value) const override;

protected:
    Variant Normalize(const Variant& v) const override;
};

class TDateTimeField : public TField {
    VCL_CLASS(TDateTimeField)
public:
    explicit TDateTimeField(TComponent* AOwner);
    String AsString() const override;  // DateToStr, with the time of day when it has one
    void SetAsString(const String& v) override;  // a date in the short date format, optionally " hh:mm[:ss]"
    String ValueText(const Variant& value) const override;

protected:
    Variant Normalize(const Variant& v) const override;
};

class TIntegerField : public TField {
    VCL_CLASS(TIntegerField)
public:
    explicit TIntegerField(TComponent* AOwner);
    void SetAsString(const String& v) override;
    bool IsValidChar(Char ch) const override;  // digits and signs

protected:
    Variant Normalize(const Variant& v) const override;
};

class TBooleanField : public TField {
    VCL_CLASS(TBooleanField)
public:
    explicit TBooleanField(TComponent* AOwner);
    void SetAsString(const String& v) override;  // "True"/"False" (any case), "" clears

protected:
    Variant Normalize(const Variant& v) const override;
};

// ---- data links and data sources ---------------------------------------------------------------------

// What a data source tells the controls linked to it. Data-aware controls derive from TDataLink (or
// own one) and override what they follow.
class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const;  // linked to an enabled data source whose dataset is open
    bool Editing() const;  // the dataset is in edit or insert state
    // Puts the dataset in edit state when the data source allows it (AutoEdit) and it is browsing;
    // returns Editing(). A control calls it before it changes a field on the user's behalf.
    bool Edit();

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}  // rows, filter or current row changed
    virtual void RecordChanged(TField* /*field*/) {}  // a value of the current row changed (field or all)
    virtual void EditingChanged() {}
    virtual void UpdateData() {}  // store the text being edited in its field (Post)
    virtual bool FocusField(TField* /*field*/) { return false; }  // select the field and take the focus

private:
    TDataSource* FDataSource = nullptr;
};

class TDataSource : public TComponent {
    VCL_CLASS(TDataSource)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);  // setting the same dataset again re-links every control
    TDataSetState State() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool v) { FAutoEdit = v; }
    void Edit();  // DataSet()->Edit() when AutoEdit and the dataset is browsing

    TNotifyEvent OnStateChange;  // after every change of its dataset's state
    std::function<void(TObject* Sender, TField* Field)> OnDataChange;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataLink;
    friend class TDataSet;
    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    bool FAutoEdit = true;
    std::vector<TDataLink*> FLinks;
};

// ---- parameters ------------------------------------------------------------------------------------------

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
VCL_ENUM(TParamType, "ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult")

class TParam : public TCollectionItem {
    VCL_CLASS(TParam)
public:
    explicit TParam(TCollection* collection) : TCollectionItem(collection) {}
    const String& Name() const { return FName; }
    void SetName(const String& v) { FName = v; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType v) { FDataType = v; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType v) { FParamType = v; }
    const Variant& Value() const { return FValue; }
    void SetValue(const Variant& v) { FValue = v; }
    bool IsNull() const { return FValue.IsNull(); }
    String AsString() const { return FValue.AsString(); }
    void SetAsString(const String& v) {
        FDataType = ftString;
        FValue = Variant(v);
    }
    TDateTime AsDateTime() const { return FValue.AsDateTime(); }
    void SetAsDateTime(TDateTime v) {
        FDataType = ftDateTime;
        FValue = Variant(v);
    }
    double AsFloat() const { return FValue.AsFloat(); }
    void SetAsFloat(double v) {
        FDataType = ftFloat;
        FValue = Variant(v);
    }

private:
    String FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    Variant FValue;
};

class TParams : public TOwnedCollection<TParam> {
public:
    TParam* FindParam(const String& name) const;  // letter case ignored
    TParam& ParamByName(const String& name) const;  // EDatabaseError naming the parameter when absent
    TParam* CreateParam(TFieldType type, const String& name, TParamType paramType);
};

#include "vcl/db/DataSet.h"
