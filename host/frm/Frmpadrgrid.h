// TfrmPadraoGrid: the standard grid screen, the common frame of the host's grid screens.
//
// LAYOUT (Frmpadrgrid.dfm, resource TFRMPADRAOGRID; 96 dpi):
//   panMenu        the toolbar across the top (alTop, 32 high): sbtIncluir "Incluir", sbtConfirmar
//                  "Confirmar", sbtExcluir "Excluir", sbtVerificar "Verificar", sbtSair "Fechar" (speed
//                  buttons: they take no focus), and lblCodTela, the screen's code, at its right end
//   pgcPadrao      the page control filling the rest (alClient), with the page tshPadrao holding
//                  panDbgPadrao > scbFolhaDados > dbgPadrao, each alClient; the grid shows dtsPadrao
//   panNavigator   the bar at the bottom (alBottom): dbnPadrao (the navigator over dtsPadrao), dbtNome
//                  (a data-aware text over dtsPadrao; the derived screen names its field) and lblEstado,
//                  the state of dtsPadrao's dataset
//   dtsPadrao      the main data source; msgPadrao the screen's message table ("Excl" is the
//                  confirmation of the delete button; a derived screen sets its own lines)
//
// HANDLERS. The definition binds each event to the handler of its name, so a derived screen's published
// handler of the same name takes the place of the one below and may call it first
// (TfrmPadraoGrid::sbtExcluirClick(Sender)). What the base's own handlers do:
//   FormCreate             shows the page tshPadrao and the state label
//   dbgPadraoKeyDown,      no key handling of the base's own: the grid's keys stay the grid's; they are
//   dbgPadraoKeyPress      there for a derived screen to take the place of and call
//   dtsPadraoStateChange   lblEstado shows "Consultando" (browse), "Alterando" (edit), "Incluindo"
//                          (insert), or nothing while the dataset is closed or there is none
//   sbtIncluirClick        a new row (Insert) when the dataset is open
//   sbtConfirmarClick      posts a pending row: Post when the dataset is in edit or insert state
//   sbtExcluirClick        nothing while the dataset is closed, or browsing with no row; otherwise asks
//                          msgPadrao's "Excl" text (Confirm) and deletes the current row on yes (an
//                          inserted row not yet posted is cancelled, as Delete does)
//   sbtVerificarClick      nothing: verifying is each screen's own business
//   sbtSairClick           closes the form
//   FormCloseQuery         closing never loses a pending row silently: a row in edit or insert state
//                          that was written to asks "Gravar as alterações pendentes?" (Question); yes
//                          posts it (if the post fails or is aborted the form stays open, with the row
//                          still pending, and the failure goes on to the caller), no cancels it, cancel
//                          refuses the close and changes nothing: the row stays pending as it was. An
//                          untouched pending row is cancelled without a question.
//   FormClose              the action is caHide: the form is hidden, not destroyed, so the screen's
//                          instance stays for its launch to show it again.
//
// The control of the base that a derived screen disables at creation is sbtIncluir: such a screen
// makes its rows through the grid alone.
#pragma once

#include "vcl/controls/Buttons.h"
#include "vcl/controls/ComCtrls.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/ExtCtrls.h"
#include "vcl/controls/Forms.h"
#include "host/sup/Messages.h"
#include "vcl/controls/StdCtrls.h"
#include "vcl/db/DBClient.h"

class TfrmPadraoGrid : public TForm {
    VCL_CLASS(TfrmPadraoGrid)
public:
    explicit TfrmPadraoGrid(TComponent* AOwner);
    ~TfrmPadraoGrid() override;

    // Published fields.
    TPanel* panMenu = nullptr;
    TSpeedButton* sbtIncluir = nullptr;
    TSpeedButton* sbtConfirmar = nullptr;
    TSpeedButton* sbtExcluir = nullptr;
    TSpeedButton* sbtVerificar = nullptr;
    TSpeedButton* sbtSair = nullptr;
    TLabel* lblCodTela = nullptr;
    TPageControl* pgcPadrao = nullptr;
    TTabSheet* tshPadrao = nullptr;
    TPanel* panDbgPadrao = nullptr;
    TScrollBox* scbFolhaDados = nullptr;
    TDBGrid* dbgPadrao = nullptr;
    TPanel* panNavigator = nullptr;
    TDBNavigator* dbnPadrao = nullptr;
    TDBText* dbtNome = nullptr;
    TLabel* lblEstado = nullptr;
    TDataSource* dtsPadrao = nullptr;
    TMessages* msgPadrao = nullptr;

    // Published handlers (see the top of this file).
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void dbgPadraoKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void dbgPadraoKeyPress(TObject* Sender, Char& Key);
    void dtsPadraoStateChange(TObject* Sender);
    void sbtIncluirClick(TObject* Sender);
    void sbtConfirmarClick(TObject* Sender);
    void sbtExcluirClick(TObject* Sender);
    void sbtVerificarClick(TObject* Sender);
    void sbtSairClick(TObject* Sender);

    // The text lblEstado shows for a state.
    static String StateText(TDataSetState state);

protected:
    // Before something that would drop the row pending in dtsPadrao's dataset (closing the screen, a
    // screen's reload): a row in edit or insert state that was written to (the text being typed
    // counts) asks "Gravar as alterações pendentes?". qaYes: the row is still pending, for the caller
    // to post; qaNo: it was cancelled, or nothing was pending (an untouched row is cancelled without a
    // question); qaCancel: nothing changed.
    TQuestionAnswer AskPendingRow();
    // On closing: posted rows that dtsPadrao's client dataset could not save yet (HasUnsavedChanges)
    // ask whether to close without them; no keeps the screen (CanClose false).
    void AskUnsavedRows(bool& CanClose);
};
