/*
 * Runs the buttons, the state label and the closing of a grid screen, working on whatever dataset
 * the data source dtsPadrao holds at that moment. Handlers that need the dataset fetch it anew at
 * each call, so no copy of the row's state is kept here. Closing has two stages: the pending row
 * is settled first, by posting or cancelling it, and then rows that were posted but not yet saved
 * are asked about. Either stage can refuse the close by setting CanClose to false.
 */
#include "host/frm/Frmpadrgrid.h"

#include "host/frm/FrmConsts.h"

#include "vcl/rtl/Modules.h"
#include "vcl/classes/TypInfo.h"

static TModuleRegistrar ThisModule("_frm");

// The strings are the names by which the form definition finds these fields and handlers, so a
// rename here must be matched in Frmpadrgrid.dfm.
VCL_PUBLISHED(TfrmPadraoGrid, TForm) {
    c.Field("panMenu", &TfrmPadraoGrid::panMenu);
    c.Field("sbtIncluir", &TfrmPadraoGrid::sbtIncluir);
    c.Field("sbtConfirmar", &TfrmPadraoGrid::sbtConfirmar);
    c.Field("sbtExcluir", &TfrmPadraoGrid::sbtExcluir);
    c.Field("sbtVerificar", &TfrmPadraoGrid::sbtVerificar);
    c.Field("sbtSair", &TfrmPadraoGrid::sbtSair);
    c.Field("lblCodTela", &TfrmPadraoGrid::lblCodTela);
    c.Field("pgcPadrao", &TfrmPadraoGrid::pgcPadrao);
    c.Field("tshPadrao", &TfrmPadraoGrid::tshPadrao);
    c.Field("panDbgPadrao", &TfrmPadraoGrid::panDbgPadrao);
    c.Field("scbFolhaDados", &TfrmPadraoGrid::scbFolhaDados);
    c.Field("dbgPadrao", &TfrmPadraoGrid::dbgPadrao);
    c.Field("panNavigator", &TfrmPadraoGrid::panNavigator);
    c.Field("dbnPadrao", &TfrmPadraoGrid::dbnPadrao);
    c.Field("dbtNome", &TfrmPadraoGrid::dbtNome);
    c.Field("lblEstado", &TfrmPadraoGrid::lblEstado);
    c.Field("dtsPadrao", &TfrmPadraoGrid::dtsPadrao);
    c.Field("msgPadrao", &TfrmPadraoGrid::msgPadrao);

    c.Handler("FormCreate", &TfrmPadraoGrid::FormCreate);
    c.Handler("FormClose", &TfrmPadraoGrid::FormClose);
    c.Handler("FormCloseQuery", &TfrmPadraoGrid::FormCloseQuery);
    c.Handler("dbgPadraoKeyDown", &TfrmPadraoGrid::dbgPadraoKeyDown);
    c.Handler("dbgPadraoKeyPress", &TfrmPadraoGrid::dbgPadraoKeyPress);
    c.Handler("dtsPadraoStateChange", &TfrmPadraoGrid::dtsPadraoStateChange);
    c.Handler("sbtIncluirClick", &TfrmPadraoGrid::sbtIncluirClick);
    c.Handler("sbtConfirmarClick", &TfrmPadraoGrid::sbtConfirmarClick);
    c.Handler("sbtExcluirClick", &TfrmPadraoGrid::sbtExcluirClick);
    c.Handler("sbtVerificarClick", &TfrmPadraoGrid::sbtVerificarClick);
    c.Handler("sbtSairClick", &TfrmPadraoGrid::sbtSairClick);
}

TfrmPadraoGrid::TfrmPadraoGrid(TComponent* AOwner) : TForm(AOwner) {}
TfrmPadraoGrid::~TfrmPadraoGrid() = default;

String TfrmPadraoGrid::StateText(TDataSetState state) {
    switch (state) {
    case dsBrowse: return SStateBrowse;
    case dsEdit: return SStateEdit;
    case dsInsert: return SStateInsert;
    default: return "";
    }
}

void TfrmPadraoGrid::FormCreate(TObject*) {
    if (pgcPadrao && tshPadrao) pgcPadrao->SetActivePage(tshPadrao);
    // Called directly so that the label is right from the start, without waiting for the first
    // state change.
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmPadraoGrid::FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

TQuestionAnswer TfrmPadraoGrid::AskPendingRow() {
    TDataSet* dataSet = dtsPadrao ? dtsPadrao->DataSet() : nullptr;
    if (!dataSet || !IsEditMode(dataSet->State())) return qaNo;
    dataSet->UpdateRecord();  // a text typed and not yet stored counts as written
    // Read only after UpdateRecord: a row whose single change is still in the grid's editor would
    // otherwise look untouched and be cancelled without a question.
    if (!dataSet->Modified()) {
        dataSet->Cancel();
        return qaNo;
    }
    const TQuestionAnswer answer = Application->Dialogs().Question(SSavePendingChanges);
    // The cancel happens here, so a caller has work left only on qaYes.
    if (answer == qaNo) dataSet->Cancel();
    return answer;
}

void TfrmPadraoGrid::FormCloseQuery(TObject*, bool& CanClose) {
    switch (AskPendingRow()) {
    case qaYes: break;
    case qaNo: AskUnsavedRows(CanClose); return;
    case qaCancel: CanClose = false; return;  // the row, its state and the form stay as they are
    }
    // No null check is needed: qaYes comes back only after AskPendingRow has found a dataset in
    // edit or insert state.
    TDataSet* dataSet = dtsPadrao->DataSet();
    try {
        dataSet->Post();
    } catch (...) {
        // Set before the exception goes on, because the caller's flag must already refuse the
        // close when the handler is left this way.
        CanClose = false;
        throw;
    }
    AskUnsavedRows(CanClose);
}

void TfrmPadraoGrid::AskUnsavedRows(bool& CanClose) {
    // Rows posted that the store did not take (its database away): closing is the user's decision.
    auto* rows = dtsPadrao ? dynamic_cast<TClientDataSet*>(dtsPadrao->DataSet()) : nullptr;
    // The tests run from left to right, so the question appears only for a client dataset that has
    // unsaved rows. CanClose is only ever lowered here, never set to true, so a refusal made
    // earlier stands.
    if (rows && rows->HasUnsavedChanges() && !Application->Dialogs().Confirm(SCloseWithUnsavedRows)) CanClose = false;
}

void TfrmPadraoGrid::dbgPadraoKeyDown(TObject*, uint16_t&, TShiftState) {}

void TfrmPadraoGrid::dbgPadraoKeyPress(TObject*, Char&) {}

void TfrmPadraoGrid::dtsPadraoStateChange(TObject*) {
    if (!lblEstado) return;
    TDataSet* dataSet = dtsPadrao ? dtsPadrao->DataSet() : nullptr;
    // A missing dataset is shown like a closed one.
    lblEstado->SetCaption(StateText(dataSet ? dataSet->State() : dsInactive));
}

void TfrmPadraoGrid::sbtIncluirClick(TObject*) {
    TDataSet* dataSet = dtsPadrao ? dtsPadrao->DataSet() : nullptr;
    if (dataSet && dataSet->Active()) dataSet->Insert();
}

void TfrmPadraoGrid::sbtConfirmarClick(TObject*) {
    TDataSet* dataSet = dtsPadrao ? dtsPadrao->DataSet() : nullptr;
    if (dataSet && IsEditMode(dataSet->State())) dataSet->Post();
}

void TfrmPadraoGrid::sbtExcluirClick(TObject*) {
    TDataSet* dataSet = dtsPadrao ? dtsPadrao->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return;
    // The insert state is tested first so that a new row can still be dropped while the dataset
    // has no other row.
    if (dataSet->State() != dsInsert && dataSet->IsEmpty()) return;
    if (!Application->Dialogs().Confirm(msgPadrao->Msg("Excl"))) return;
    dataSet->Delete();
}

void TfrmPadraoGrid::sbtVerificarClick(TObject*) {}

void TfrmPadraoGrid::sbtSairClick(TObject*) { Close(); }
