/*
 * Publishes members by name for the reader to set, and implements the setters and lifetime rules
 * that go beyond plain assignment. A control holds two pointers it does not own: Link, paired with
 * a free notification, and ParentComponent, mirrored in a panel's Children. Destructors undo both,
 * so controls and panels can be destroyed in either order. Loaded appends names to one shared log.
 */
#include "tests/classes/TestClasses.h"

#include <algorithm>

std::vector<String>& LoadedLog() {
    // Built on the first call and kept for the whole process, so entries pile up until a caller
    // clears them.
    static std::vector<String> log;
    return log;
}

VCL_PUBLISHED(TTestFont, TPersistent) {
    c.Property("Name", &TTestFont::SetName);
    c.Property("Size", &TTestFont::SetSize);
    c.Property("Style", &TTestFont::SetStyle);
}

VCL_PUBLISHED(TTestColumn, TCollectionItem) {
    c.Property("FieldName", &TTestColumn::SetFieldName);
    c.Property("Width", &TTestColumn::SetWidth);
    c.Property("ReadOnly", &TTestColumn::SetReadOnly);
    c.Object("Font", &TTestColumn::Font);
}

VCL_PUBLISHED(TTestConnection, TComponent) {}

VCL_PUBLISHED(TTestControl, TComponent) {
    c.Property("Caption", &TTestControl::SetCaption);
    c.Property("Width", &TTestControl::SetWidth);
    c.Property("Visible", &TTestControl::SetVisible);
    c.Property("Ratio", &TTestControl::SetRatio);
    c.Property("Align", &TTestControl::SetAlign);
    c.Property("Data", &TTestControl::SetData);
    c.Property("Link", &TTestControl::SetLink);
    c.Property("Target", &TTestControl::SetTarget);
    c.Property("Connection", &TTestControl::SetConnection);
    c.Object("Font", &TTestControl::Font);
    c.Object("Items", &TTestControl::Items);
    c.Object("Columns", &TTestControl::Columns);
    // The getter returns null, which gives the reader a published sub-object that does not exist.
    c.Object("NoFont", &TTestControl::NoFont);
    c.Event("OnClick", &TTestControl::OnClick);
    c.Event("OnKey", &TTestControl::OnKey);
}

TTestControl::TTestControl(TComponent* AOwner) : TComponent(AOwner) {}

TTestControl::~TTestControl() {
    SetLink(nullptr);
    SetParentComponent(nullptr);
}

void TTestControl::SetWidth(int v) {
    // Checked before the assignment, so -5 raises and Width keeps its old value; 0 is accepted.
    if (v < 0) throw Exception("largura negativa: " + std::to_string(v));
    Width = v;
}

void TTestControl::SetLink(TTestControl* v) {
    // Withdraw from the old link first, or it would still keep this control registered.
    if (Link) Link->RemoveFreeNotification(this);
    Link = v;
    if (Link) Link->FreeNotification(this);
}

void TTestControl::SetParentComponent(TComponent* parent) {
    // A parent that is not a TTestPanel fails the cast and is kept in ParentComponent alone.
    // Erasing before adding keeps a control from being listed twice; setting the same panel again
    // moves it to the end.
    if (auto* old = dynamic_cast<TTestPanel*>(ParentComponent)) {
        auto& list = old->Children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    ParentComponent = parent;
    if (auto* panel = dynamic_cast<TTestPanel*>(parent)) panel->Children.push_back(this);
}

void TTestControl::Loaded() {
    TComponent::Loaded();
    ++LoadedCount;
    LinkedAtLoaded = Link != nullptr;
    LoadedLog().push_back(Name());
}

void TTestControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Assigned directly, because SetLink would call back into the component being removed.
    if (operation == opRemove && component == Link) Link = nullptr;
}

VCL_PUBLISHED(TTestPanel, TTestControl) {}

TTestPanel::~TTestPanel() {
    // Bypasses SetParentComponent, which would erase from Children during this loop.
    for (TTestControl* child : Children) child->ParentComponent = nullptr;
}

VCL_PUBLISHED(TTestCompound, TTestControl) {}

TTestCompound::TTestCompound(TComponent* AOwner) : TTestControl(AOwner), Inner(new TTestConnection(this)) {
    Inner->SetName("Inner");
}

VCL_PUBLISHED(TTestDataModule, TComponent) {}

TTestDataModule::TTestDataModule(TComponent* AOwner) : TComponent(AOwner), conn(new TTestConnection(this)) {
    conn->SetName("conn");
    // Registered last, when conn already exists under its name.
    AddGlobalComponent(this);
}

TTestDataModule::~TTestDataModule() { RemoveGlobalComponent(this); }

VCL_PUBLISHED(TTestBaseForm, TComponent) {
    c.Property("Caption", &TTestBaseForm::SetCaption);
    c.Event("OnCreate", &TTestBaseForm::OnCreate);
    c.Field("panMain", &TTestBaseForm::panMain);
    c.Field("btnOk", &TTestBaseForm::btnOk);
    c.Field("edtName", &TTestBaseForm::edtName);
    c.Field("grdMain", &TTestBaseForm::grdMain);
    c.Handler("FormCreate", &TTestBaseForm::FormCreate);
    c.Handler("btnOkClick", &TTestBaseForm::btnOkClick);
    c.Handler("panMainClick", &TTestBaseForm::panMainClick);
    c.Handler("edtNameKey", &TTestBaseForm::edtNameKey);
}

void TTestBaseForm::Loaded() {
    TComponent::Loaded();
    LoadedLog().push_back(Name());
}

VCL_PUBLISHED(TTestDerivedForm, TTestBaseForm) {
    c.Field("lblNew", &TTestDerivedForm::lblNew);
    // btnOkClick is not virtual, so the base entry would call the base version even on a derived
    // form; this entry publishes the derived one under the same name.
    c.Handler("btnOkClick", &TTestDerivedForm::btnOkClick);
}
