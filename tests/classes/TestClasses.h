// Small classes that the reader tests create and configure: controls with children, a font sub-object,
// a column collection, a connection in a global data module, and a base and a derived form.
#pragma once

#include "vcl/classes/Reader.h"

#include <memory>
#include <vector>

enum TTestAlign { taNone, taTop, taClient };
VCL_ENUM(TTestAlign, "taNone", "taTop", "taClient")

enum TTestStyle { tsBold, tsItalic, tsUnderline };
VCL_ENUM(TTestStyle, "tsBold", "tsItalic", "tsUnderline")
using TTestStyles = TSet<TTestStyle>;

// Names of the components whose Loaded ran, in order, across every test class.
std::vector<String>& LoadedLog();

class TTestFont : public TPersistent {
    VCL_CLASS(TTestFont)
public:
    String Name = "Default";
    int Size = 8;
    TTestStyles Style;
    void SetName(const String& v) { Name = v; }
    void SetSize(int v) { Size = v; }
    void SetStyle(TTestStyles v) { Style = v; }
};

class TTestColumn : public TCollectionItem {
    VCL_CLASS(TTestColumn)
public:
    explicit TTestColumn(TCollection* collection) : TCollectionItem(collection) {}
    String FieldName;
    int Width = 64;
    bool ReadOnly = false;
    void SetFieldName(const String& v) { FieldName = v; }
    void SetWidth(int v) { Width = v; }
    void SetReadOnly(bool v) { ReadOnly = v; }
    TTestFont* Font() const { return FFont.get(); }

private:
    std::unique_ptr<TTestFont> FFont = std::make_unique<TTestFont>();
};

class TTestConnection : public TComponent {
    VCL_CLASS(TTestConnection)
public:
    using TComponent::TComponent;
};

class TTestPanel;

class TTestControl : public TComponent {
    VCL_CLASS(TTestControl)
public:
    explicit TTestControl(TComponent* AOwner);
    ~TTestControl() override;

    String Caption;
    int Width = 0;
    bool Visible = true;
    double Ratio = 0.0;
    TTestAlign Align = taNone;
    std::vector<uint8_t> Data;
    TTestControl* Link = nullptr;
    TComponent* Target = nullptr;
    TTestConnection* Connection = nullptr;
    TComponent* ParentComponent = nullptr;
    bool LoadingWhileSet = false;  // IsLoading() when Caption was set
    bool LinkedAtLoaded = false;  // Link already resolved when Loaded ran
    int LoadedCount = 0;

    void SetCaption(const String& v) {
        Caption = v;
        LoadingWhileSet = IsLoading();
    }
    void SetWidth(int v);  // a negative width raises
    void SetVisible(bool v) { Visible = v; }
    void SetRatio(double v) { Ratio = v; }
    void SetAlign(TTestAlign v) { Align = v; }
    void SetData(std::vector<uint8_t> v) { Data = std::move(v); }
    void SetLink(TTestControl* v);
    void SetTarget(TComponent* v) { Target = v; }
    void SetConnection(TTestConnection* v) { Connection = v; }
    TTestFont* Font() const { return FFont.get(); }
    TStrings* Items() const { return FItems.get(); }
    TOwnedCollection<TTestColumn>* Columns() const { return FColumns.get(); }
    TTestFont* NoFont() const { return nullptr; }

    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override { return ParentComponent; }
    void Loaded() override;

    TNotifyEvent OnClick;
    std::function<void(TObject* Sender, int& Key)> OnKey;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TTestFont> FFont = std::make_unique<TTestFont>();
    std::unique_ptr<TStrings> FItems = std::make_unique<TStrings>();
    std::unique_ptr<TOwnedCollection<TTestColumn>> FColumns = std::make_unique<TOwnedCollection<TTestColumn>>();
};

// A control that holds others; its children list follows SetParentComponent.
class TTestPanel : public TTestControl {
    VCL_CLASS(TTestPanel)
public:
    using TTestControl::TTestControl;
    ~TTestPanel() override;
    std::vector<TTestControl*> Children;
};

// A control that owns a sub-component named "Inner", reachable by references as "edt.Inner".
class TTestCompound : public TTestControl {
    VCL_CLASS(TTestCompound)
public:
    explicit TTestCompound(TComponent* AOwner);
    TTestConnection* Inner;
};

// A global data module "dmTest" with its connection "conn" while it exists.
class TTestDataModule : public TComponent {
    VCL_CLASS(TTestDataModule)
public:
    explicit TTestDataModule(TComponent* AOwner);
    ~TTestDataModule() override;
    TTestConnection* conn;
};

class TTestBaseForm : public TComponent {
    VCL_CLASS(TTestBaseForm)
public:
    using TComponent::TComponent;

    TTestPanel* panMain = nullptr;
    TTestControl* btnOk = nullptr;
    TTestControl* edtName = nullptr;
    TTestControl* grdMain = nullptr;

    String Caption;
    void SetCaption(const String& v) { Caption = v; }
    TNotifyEvent OnCreate;
    std::vector<String> Calls;  // handlers that ran, "Class.handler"

    void FormCreate(TObject*) { Calls.push_back("Base.FormCreate"); }
    void btnOkClick(TObject*) { Calls.push_back("Base.btnOkClick"); }
    void panMainClick(TObject*) { Calls.push_back("Base.panMainClick"); }
    void edtNameKey(TObject*, int& key) {
        Calls.push_back("Base.edtNameKey");
        key = 0;
    }
    void Loaded() override;
};

class TTestDerivedForm : public TTestBaseForm {
    VCL_CLASS(TTestDerivedForm)
public:
    using TTestBaseForm::TTestBaseForm;

    TTestControl* lblNew = nullptr;

    void btnOkClick(TObject*) { Calls.push_back("Derived.btnOkClick"); }
};
