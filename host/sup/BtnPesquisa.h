// TBtnPesquisa: the search button - a speed button (it takes no focus: its click runs with the focus
// where it is) that lists the rows of its data source's dataset and lets the user pick one.
//
// Click, in this order:
//   1. nothing at all when the button is disabled; otherwise OnClick, as every speed button;
//   2. OnBeforePesq(this, flag), flag true on entry. A handler that sets it to false cancels the search:
//      nothing of what follows runs. A handler that leaves it as it came lets the search go on; it may
//      set the dataset's parameters here;
//   3. without a data source or dataset nothing more happens (a button that is bound to nothing);
//   4. the dataset is closed and opened again, so it runs afresh with what the handler set;
//   5. no rows: the message EmptyError (or "Nenhum registro encontrado" when EmptyError is empty) is
//      shown through Application's dialogs, and the click ends there (the click itself is the user's
//      operation: no abort is needed);
//   6. the list: Pesquisa::Pesquisar_Plus(DataSource, Title, false, true);
//   7. after a pick, OnAfterPesq(this) with the dataset standing on the picked row; after a cancel
//      nothing more.
// An exception in a handler or in the dataset's Open ends the click and goes to the caller (through
// the application's dispatch when the user clicked).
//
// Associate (the control the search serves) and FieldCodigo (the field holding the code it finds) are
// kept for the screens' handlers: the button itself neither moves the focus to Associate nor copies a
// value into it - the screen's OnAfterPesq does what the pick means.
#pragma once

#include "vcl/controls/Buttons.h"
#include "vcl/db/DB.h"

using TBeforePesqEvent = std::function<void(TObject* Sender, bool& Flag)>;

class TBtnPesquisa : public TSpeedButton {
    VCL_CLASS(TBtnPesquisa)
public:
    explicit TBtnPesquisa(TComponent* AOwner);
    ~TBtnPesquisa() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* v);
    const String& Title() const { return FTitle; }
    void SetTitle(const String& v) { FTitle = v; }
    const String& FieldCodigo() const { return FFieldCodigo; }
    void SetFieldCodigo(const String& v) { FFieldCodigo = v; }
    TControl* Associate() const { return FAssociate; }
    void SetAssociate(TControl* v);
    const String& EmptyError() const { return FEmptyError; }
    void SetEmptyError(const String& v) { FEmptyError = v; }

    void Click() override;

    TBeforePesqEvent OnBeforePesq;
    TNotifyEvent OnAfterPesq;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TDataSource* FDataSource = nullptr;
    String FTitle;
    String FFieldCodigo;
    TControl* FAssociate = nullptr;
    String FEmptyError;
};
