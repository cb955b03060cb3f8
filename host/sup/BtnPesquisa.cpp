/*
 * Runs a search click from the button's handlers through a fresh dataset load to the pick list,
 * and keeps its two links to other components from dangling: the setters register for free
 * notifications, and Notification clears a link when its target goes.
 */
#include "host/sup/BtnPesquisa.h"

#include "vcl/controls/Forms.h"
#include "host/sup/Pesquisa.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

VCL_PUBLISHED(TBtnPesquisa, TSpeedButton) {
    c.Property("DataSource", &TBtnPesquisa::SetDataSource);
    c.Property("Title", &TBtnPesquisa::SetTitle);
    c.Property("FieldCodigo", &TBtnPesquisa::SetFieldCodigo);
    c.Property("Associate", &TBtnPesquisa::SetAssociate);
    c.Property("EmptyError", &TBtnPesquisa::SetEmptyError);
    c.Event("OnBeforePesq", &TBtnPesquisa::OnBeforePesq);
    c.Event("OnAfterPesq", &TBtnPesquisa::OnAfterPesq);
}

TBtnPesquisa::TBtnPesquisa(TComponent* AOwner) : TSpeedButton(AOwner) {}
TBtnPesquisa::~TBtnPesquisa() = default;

void TBtnPesquisa::SetDataSource(TDataSource* v) {
    if (FDataSource == v) return;
    // The old source is released while the field still points to it; null is accepted and simply
    // unbinds the button.
    if (FDataSource) FDataSource->RemoveFreeNotification(this);
    FDataSource = v;
    if (v) v->FreeNotification(this);
}

void TBtnPesquisa::SetAssociate(TControl* v) {
    if (FAssociate == v) return;
    if (FAssociate) FAssociate->RemoveFreeNotification(this);
    FAssociate = v;
    if (v) v->FreeNotification(this);
}

void TBtnPesquisa::Notification(TComponent* component, TOperation operation) {
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove) return;
    // Without this reset, the next Click would read a destroyed data source.
    if (component == FDataSource) FDataSource = nullptr;
    if (component == FAssociate) FAssociate = nullptr;
}

void TBtnPesquisa::Click() {
    if (!Enabled()) return;
    TSpeedButton::Click();
    bool flag = true;
    if (OnBeforePesq) OnBeforePesq(this, flag);
    if (!flag) return;
    // Looked up only after OnBeforePesq, so a data source or dataset swapped by that handler is
    // the one searched.
    TDataSet* dataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    if (!dataSet) return;
    dataSet->Close();
    dataSet->Open();
    if (dataSet->IsEmpty()) {
        Application->Dialogs().Error(FEmptyError.empty() ? String(SNoRecordFound) : FEmptyError);
        return;
    }
    // The handler is tested before the call because invoking an empty std::function throws.
    if (Pesquisa::Pesquisar_Plus(FDataSource, FTitle, false, true) && OnAfterPesq) OnAfterPesq(this);
}
