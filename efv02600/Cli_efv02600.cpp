// The screen unit: launch, composition, and the handlers of the "Efetivos" screen.
//
// Failures are not returned: a check that fails gives the focus to the control with the bad value and
// calls Consiste::MensErro with a text of msgPadrao, which shows it and aborts silently. Only the confirm
// button stops a failure; Vd_Servico moves the focus to the service column and passes it on; everything
// else lets it reach the class library's default error report, where a silent abort shows nothing more.

#include "efv02600/Cli_efv02600.h"

#include "host/sup/Consiste.h"
#include "efv02600/Efv02600Consts.h"
#include "host/sup/Filial.h"
#include "host/sup/Pesquisa.h"
#include "vcl/rtl/SaveFile.h"

TfrmEfetivos* frmEfetivos = nullptr;

namespace {

bool FormCriado = false;
int StartupCounter = 0;  // the class library's start-up counter: start-up work runs once

}  // namespace

VCL_PUBLISHED(TfrmEfetivos, TfrmPadraoGrid) {
    c.Field("panFiliServ", &TfrmEfetivos::panFiliServ);
    c.Field("Label1", &TfrmEfetivos::Label1);
    c.Field("medCdFilial", &TfrmEfetivos::medCdFilial);
    c.Field("edtNmFilial", &TfrmEfetivos::edtNmFilial);
    c.Field("btnPesqFili", &TfrmEfetivos::btnPesqFili);
    c.Field("Label2", &TfrmEfetivos::Label2);
    c.Field("btpPesqData", &TfrmEfetivos::btpPesqData);
    c.Field("dbeData", &TfrmEfetivos::dbeData);
    c.Field("qryDataEfe", &TfrmEfetivos::qryDataEfe);
    c.Field("cdsEfetivos", &TfrmEfetivos::cdsEfetivos);
    c.Field("dtsDataEfe", &TfrmEfetivos::dtsDataEfe);
    c.Field("cdsEfetivosCDFILIAL", &TfrmEfetivos::cdsEfetivosCDFILIAL);
    c.Field("cdsEfetivosDTEFETPLAN", &TfrmEfetivos::cdsEfetivosDTEFETPLAN);
    c.Field("cdsEfetivosCDSERVFILI", &TfrmEfetivos::cdsEfetivosCDSERVFILI);
    c.Field("cdsEfetivosNMSERVICO", &TfrmEfetivos::cdsEfetivosNMSERVICO);
    c.Field("cdsEfetivosQTCLIEEFET", &TfrmEfetivos::cdsEfetivosQTCLIEEFET);
    c.Field("cdsEfetivosQTFUNEFET", &TfrmEfetivos::cdsEfetivosQTFUNEFET);
    c.Field("cdsEfetivosQTDOAEFET", &TfrmEfetivos::cdsEfetivosQTDOAEFET);
    c.Field("cdsEfetivosQTTOTEFET", &TfrmEfetivos::cdsEfetivosQTTOTEFET);
    c.Field("qryServ", &TfrmEfetivos::qryServ);
    c.Field("dtsServ", &TfrmEfetivos::dtsServ);
    c.Field("qryServCDSERVFILI", &TfrmEfetivos::qryServCDSERVFILI);
    c.Field("qryServNMSERVICO", &TfrmEfetivos::qryServNMSERVICO);
    c.Field("qryServDTRETIRADA", &TfrmEfetivos::qryServDTRETIRADA);
    c.Field("qryDataEfeDTRETIRADA", &TfrmEfetivos::qryDataEfeDTRETIRADA);
    c.Field("dbdData", &TfrmEfetivos::dbdData);
    c.Field("cdsAux", &TfrmEfetivos::cdsAux);
    c.Field("cdsAuxCDFILIAL", &TfrmEfetivos::cdsAuxCDFILIAL);
    c.Field("cdsAuxDTEFETPLAN", &TfrmEfetivos::cdsAuxDTEFETPLAN);
    c.Field("cdsAuxCDSERVFILI", &TfrmEfetivos::cdsAuxCDSERVFILI);
    c.Field("cdsAuxNMSERVICO", &TfrmEfetivos::cdsAuxNMSERVICO);
    c.Field("cdsAuxQTCLIEEFET", &TfrmEfetivos::cdsAuxQTCLIEEFET);
    c.Field("cdsAuxQTFUNEFET", &TfrmEfetivos::cdsAuxQTFUNEFET);
    c.Field("cdsAuxQTDOAEFET", &TfrmEfetivos::cdsAuxQTDOAEFET);
    c.Field("cdsAuxQTTOTEFET", &TfrmEfetivos::cdsAuxQTTOTEFET);

    c.Handler("FormCreate", &TfrmEfetivos::FormCreate);
    c.Handler("btpPesqDataBeforePesq", &TfrmEfetivos::btpPesqDataBeforePesq);
    c.Handler("dbgPadraoKeyDown", &TfrmEfetivos::dbgPadraoKeyDown);
    c.Handler("dbgPadraoEditButtonClick", &TfrmEfetivos::dbgPadraoEditButtonClick);
    c.Handler("cdsEfetivosBeforeInsert", &TfrmEfetivos::cdsEfetivosBeforeInsert);
    c.Handler("btpPesqDataAfterPesq", &TfrmEfetivos::btpPesqDataAfterPesq);
    c.Handler("sbtConfirmarClick", &TfrmEfetivos::sbtConfirmarClick);
    c.Handler("cdsEfetivosBeforePost", &TfrmEfetivos::cdsEfetivosBeforePost);
    c.Handler("dbgPadraoColExit", &TfrmEfetivos::dbgPadraoColExit);
    c.Handler("dtsPadraoStateChange", &TfrmEfetivos::dtsPadraoStateChange);
    c.Handler("dtsPadraoDataChange", &TfrmEfetivos::dtsPadraoDataChange);
    c.Handler("panFiliServExit", &TfrmEfetivos::panFiliServExit);
    c.Handler("dbgPadraoKeyPress", &TfrmEfetivos::dbgPadraoKeyPress);
    c.Handler("dbdDataExit", &TfrmEfetivos::dbdDataExit);
    c.Handler("cdsEfetivosAfterPost", &TfrmEfetivos::cdsEfetivosAfterPost);
    c.Handler("sbtExcluirClick", &TfrmEfetivos::sbtExcluirClick);
    c.Handler("sbtVerificarClick", &TfrmEfetivos::sbtVerificarClick);
}

TfrmEfetivos::TfrmEfetivos(TComponent* AOwner) : TfrmPadraoGrid(AOwner) {}

String EfetivosFilePath() { return ExtractFileDir(ParamStr(0)) + PathDelim + "EFETIVOS.cds"; }

// ---- launch --------------------------------------------------------------------------------------------

void CriaEfetivos() {
    Screen->SetCursor(crHourGlass);
    if (!FormCriado) {
        try {
            Application->CreateForm(frmEfetivos);
        } catch (...) {
            Screen->SetCursor(crDefault);  // the user is not left under an hourglass by a failed creation
            throw;
        }
        FormCriado = true;
    }
    Screen->SetCursor(crDefault);
    frmEfetivos->Show();
}

// The host's entry. Nothing is caught or cleaned up here: whatever the launch raises reaches the host.
extern "C" [[gnu::visibility("default")]] void IniProc() { CriaEfetivos(); }

void Cli_efv02600_Initialization() {
    if (StartupCounter-- == 0) FormCriado = false;
}

void Cli_efv02600_Finalization() { ++StartupCounter; }

// ---- header: branch and date ----------------------------------------------------------------------------

void TfrmEfetivos::FormCreate(TObject* Sender) {
    TfrmPadraoGrid::FormCreate(Sender);
    sbtIncluir->SetEnabled(false);
    medCdFilial->SetText(FiliProc());
    edtNmFilial->SetText(NomeFiliProc());
    dbdData->SetText("");
    // The dataset reports a refused file that a save kept aside; the screen tells the user where it went.
    cdsEfetivos->OnKeptAside = [](TClientDataSet*, const String& file, const String& aside) {
        Application->Dialogs().Message(TClientDataSet::KeptAsideText(file, aside));
    };
}

void TfrmEfetivos::btpPesqDataBeforePesq(TObject*, bool&) {
    dbeData->SetText("");
    dbdData->SetText("");
    qryDataEfe->Close();
    qryDataEfe->ParamByName("P_CDFILIAL").SetAsString(medCdFilial->Text());
}

void TfrmEfetivos::btpPesqDataAfterPesq(TObject*) {
    dbeData->SetText("");
    TDateTime picked = qryDataEfe->FieldByName("DTRETIRADA")->AsDateTime();
    dbdData->SetDate(picked);
    dbeData->SetText(Consiste::NomeSemana(dbdData->GetDate()));
}

void TfrmEfetivos::Vd_DataInf() {
    if (Consiste::EmptyString(dbdData->Text())) {
        dbdData->SetFocus();
        Consiste::MensErro(msgPadrao->Msg("data_inf"), true);
    }
    dbdData->CheckValidDate();
    qryDataEfe->Close();
    qryDataEfe->ParamByName("P_CDFILIAL").SetAsString(FiliProc());
    qryDataEfe->Open();
    if (!qryDataEfe->Locate("DTRETIRADA", Variant(dbdData->GetDate()), TLocateOptions{})) {
        dbdData->SetFocus();
        Consiste::MensErro(msgPadrao->Msg("DATA_INV"), true);
    }
    dbeData->SetText(Consiste::NomeSemana(dbdData->GetDate()));
}

void TfrmEfetivos::panFiliServExit(TObject*) { Vd_DataInf(); }

// ---- the counts file --------------------------------------------------------------------------------------

void TfrmEfetivos::dbdDataExit(TObject*) {
    Vd_DataInf();
    Vd_BuscaCDS();
}

void TfrmEfetivos::Vd_BuscaCDS() {
    // A row being typed stays the user's while the date stays that of the rows in view: the load would
    // only read again what the row's post merges anyway. For another date the load takes its place, so
    // the user decides about it first.
    if (IsEditMode(cdsEfetivos->State()) && dbdData->GetDate() == FDataCarregada) return;
    ResolvePendingRow();
    if (!cdsEfetivos->Active())
        cdsEfetivos->CreateDataSet();
    else
        cdsEfetivos->EmptyDataSet();
    FDataCarregada = dbdData->GetDate();
    // Rows are one per branch, date and service: the key by which saves merge what other hosts wrote.
    cdsEfetivos->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");

    const String path = EfetivosFilePath();
    if (!FPastaVerificada && !cdsEfetivos->UsesProvider()) {
        // Told before the first row is typed: rows can be read here, but no post could be saved.
        FPastaVerificada = true;
        const String problem = SaveFile::FolderWriteProblem(path);
        if (!problem.empty())
            Consiste::MensErro(Format(SFolderNotWritable, {SaveFile::TargetFolder(path), problem}), false);
    }
    // Kept in the database (the data module's provider), the counts load for the date: its rows of every
    // branch are all that the view and the duplicate test read. The file loads whole.
    cdsEfetivos->Params()->ParamByName("DTEFETPLAN").SetAsDateTime(dbdData->GetDate());
    if (!cdsEfetivos->StoreHolds(path)) return;

    cdsEfetivos->SetFiltered(false);
    cdsEfetivos->LoadFromFile(path);
    cdsEfetivos->SetFiltered(true);

    if (cdsEfetivos->TotalRecordCount() == 0) return;  // every row counts, whatever the filter

    cdsEfetivos->SetFiltered(false);
    // The branch code is compared whole, whatever it holds: quoted, so no quote in it ends the literal,
    // and without partial matching, so a code that ends in '*' is no prefix of other branches' codes.
    cdsEfetivos->SetFilterOptions(TFilterOptions(cdsEfetivos->FilterOptions()).Include(foNoPartialCompare));
    cdsEfetivos->SetFilter("CDFILIAL   = " + QuotedStr(medCdFilial->Text()) + " AND " + "DTEFETPLAN = " + "'" +
                           DateToStr(dbdData->GetDate()) + "'");
    cdsEfetivos->SetFiltered(true);
    dtsPadrao->SetDataSet(cdsEfetivos);
}

// Sim posts the row for the date it was typed for, the date of the last load: its checks and its fill
// read the header date, so the header holds that date while the row is posted. A refused row stays
// pending under its own date (the header shows it, the focus is on the row) and nothing is loaded.
// Não gives the row up. Cancelar keeps the row and the date of the rows in view, which the header shows
// again, and nothing is loaded.
void TfrmEfetivos::ResolvePendingRow() {
    const TQuestionAnswer answer = AskPendingRow();
    if (answer == qaNo) return;
    const TDateTime wanted = dbdData->GetDate();
    MostraData(FDataCarregada);
    if (answer == qaCancel) Abort();
    cdsEfetivos->Post();
    MostraData(wanted);
}

void TfrmEfetivos::MostraData(TDateTime date) {
    dbdData->SetDate(date);
    dbeData->SetText(Consiste::NomeSemana(date));
}

void TfrmEfetivos::cdsEfetivosAfterPost(TDataSet*) {
    // The save replaces the file atomically: the rows it held stay whole until the new file is complete,
    // so no removal comes first.
    const String path = EfetivosFilePath();
    cdsEfetivos->SetFiltered(false);
    // Rows written but not confirmed on the disk are saved rows: what follows a save goes on, and the
    // user is warned once it has.
    String unconfirmed;
    try {
        cdsEfetivos->SaveToFile(path, dfBinary);
    } catch (const EFileUnconfirmed& e) {
        unconfirmed = e.Message();
    } catch (...) {
        cdsEfetivos->SetFiltered(true);  // never leave other branches' and dates' rows in view
        throw;
    }
    cdsEfetivos->SetFiltered(true);
    cdsEfetivos->Locate("CDFILIAL", VarArrayOf({Variant(FiliProc())}), TLocateOptions{loCaseInsensitive});
    AvisaNaoAdicionadas();
    if (!unconfirmed.empty()) Application->Dialogs().Message(unconfirmed);
}

void TfrmEfetivos::AvisaNaoAdicionadas() {
    // Another host saved the same service for the same branch and date first: its row was kept.
    for (const std::vector<Variant>& key : cdsEfetivos->RowsNotAdded())
        Consiste::MensErro(Format(SRowNotAdded,
                                  {msgPadrao->Msg("Serv_JCad"), key.at(2).AsString(), key.at(0).AsString(),
                                   DateToStr(key.at(1).AsDateTime())}),
                           false);
}

std::optional<Variant> TfrmEfetivos::ChaveAtual() const {
    if (!cdsEfetivos->Active() || cdsEfetivos->State() != dsBrowse || cdsEfetivos->IsEmpty()) return std::nullopt;
    return VarArrayOf({cdsEfetivosCDFILIAL->Value(), cdsEfetivosDTEFETPLAN->Value(), cdsEfetivosCDSERVFILI->Value()});
}

void TfrmEfetivos::VoltaParaLinha(const std::optional<Variant>& chave) {
    if (!chave || ChaveAtual() == chave) return;
    cdsEfetivos->Locate("CDFILIAL;DTEFETPLAN;CDSERVFILI", *chave, TLocateOptions{});
}

void TfrmEfetivos::sbtConfirmarClick(TObject* Sender) {
    TfrmPadraoGrid::sbtConfirmarClick(Sender);
    // A save that merges what other hosts wrote makes the first row current; the confirm leaves the
    // user on the row where they were.
    const std::optional<Variant> current = ChaveAtual();
    String unconfirmed;
    try {
        Vd_DataInf();
        try {
            cdsEfetivos->SaveToFile(EfetivosFilePath(), dfBinary);
        } catch (const EFileUnconfirmed& e) {
            unconfirmed = e.Message();  // the rows are saved; only the disk did not confirm it
        }
    } catch (const EAbort&) {
        Consiste::MensErro(msgPadrao->Msg("Nao_Dados"), true);
    } catch (const Exception& e) {
        // The message stays the screen's; what really stopped the save goes with it as detail.
        Application->Dialogs().ErrorWithDetail(msgPadrao->Msg("Nao_Dados"), e.Message());
        Abort();
    } catch (...) {
        Consiste::MensErro(msgPadrao->Msg("Nao_Dados"), true);
    }
    VoltaParaLinha(current);
    AvisaNaoAdicionadas();
    if (!unconfirmed.empty()) Application->Dialogs().Message(unconfirmed);
}

void TfrmEfetivos::sbtExcluirClick(TObject* Sender) {
    TfrmPadraoGrid::sbtExcluirClick(Sender);
    cdsEfetivosAfterPost(cdsEfetivos);
}

void TfrmEfetivos::sbtVerificarClick(TObject*) {
    TDataSet* dataSet = dtsPadrao->DataSet();
    if (dataSet && dataSet->State() == dsBrowse && dynamic_cast<TClientDataSet*>(dataSet))
        cdsEfetivos->LoadFromFile(EfetivosFilePath());
}

// ---- service rows ---------------------------------------------------------------------------------------

void TfrmEfetivos::AbreServicos() {
    qryServ->Close();
    qryServ->ParamByName("P_CDFILIAL").SetAsString(FiliProc());
    qryServ->ParamByName("P_DTRETIRADA").SetAsDateTime(dbdData->GetDate());
    qryServ->Open();
}

void TfrmEfetivos::dbgPadraoEditButtonClick(TObject* Sender) {
    auto* grid = dynamic_cast<TDBGrid*>(Sender);
    if (!grid) return;
    TField* selected = grid->SelectedField();
    if (!selected || selected->FieldName() != "CDSERVFILI" || dtsPadrao->State() != dsInsert) return;

    AbreServicos();
    const String title = msgPadrao->Msg("Servico");
    if (Pesquisa::Pesquisar_Plus(dtsServ, title, false, true)) {
        cdsEfetivos->FieldByName("CDSERVFILI")->SetAsString(qryServ->FieldByName("CDSERVFILI")->AsString());
        cdsEfetivos->FieldByName("NMSERVICO")->SetAsString(qryServ->FieldByName("NMSERVICO")->AsString());
    }
}

void TfrmEfetivos::dbgPadraoKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    TfrmPadraoGrid::dbgPadraoKeyDown(Sender, Key, Shift);
    Vd_DataInf();
    auto* grid = dynamic_cast<TDBGrid*>(Sender);
    TDataSet* dataSet = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (dataSet && dataSet->State() == dsInsert && Key == VK_F9 && dbgPadrao->OnEditButtonClick)
        dbgPadrao->OnEditButtonClick(dbgPadrao);
}

void TfrmEfetivos::dbgPadraoKeyPress(TObject* Sender, Char& Key) {
    TfrmPadraoGrid::dbgPadraoKeyPress(Sender, Key);
    Vd_DataInf();
    if (Key == U'+' || Key == U'-' || Key == U'e') Key = 0;
    // A key that would type over a saved row's service: refused, with what to do instead.
    TField* selected = dbgPadrao->SelectedField();
    if (Key != 0 && (Key >= 0x20 || Key == U'\b') && Key != 0x7F && selected && selected->FieldName() == "CDSERVFILI" &&
        ServicoGravado()) {
        Key = 0;
        Consiste::MensErro(SSavedRowService, false);
    }
}

void TfrmEfetivos::Vd_Servico(bool Obrigatorio) {
    try {
        if (Consiste::EmptyString(cdsEfetivos->FieldByName("CDSERVFILI")->AsString())) {
            if (!Obrigatorio) return;
            Consiste::MensErro(msgPadrao->Msg("Serv_Inf"), true);
        }
        AbreServicos();
        const String code = Consiste::Ajusta(dtsPadrao->DataSet()->FieldByName("CDSERVFILI")->AsString(), 5);
        if (!qryServ->Locate("CDSERVFILI", Variant(code), TLocateOptions{}))
            Consiste::MensErro(msgPadrao->Msg("Serv_NCad"), true);

        // The service of a row is its key (the one by which saves merge with other hosts): an edited row
        // is held to what a new one is, its code at width 5, once on its date, its name the service's.
        // Its own saved version takes no part in the duplicate test: a code changed from the saved one
        // is tested against the rows as saved, where the row still holds its old code.
        bool testDuplicate = cdsEfetivos->State() == dsInsert;
        if (cdsEfetivos->State() == dsEdit && code != cdsEfetivosCDSERVFILI->OldValue().AsString()) {
            cdsAux->SetData(cdsEfetivos->Data());
            testDuplicate = true;
        }
        if (testDuplicate &&
            cdsAux->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant(code), Variant(dbdData->GetDate())}),
                           TLocateOptions{}))
            Consiste::MensErro(msgPadrao->Msg("Serv_JCad"), true);

        cdsEfetivos->FieldByName("CDFILIAL")->SetAsString(FiliProc());
        cdsEfetivos->FieldByName("DTEFETPLAN")->SetAsDateTime(dbdData->GetDate());
        cdsEfetivos->FieldByName("CDSERVFILI")->SetAsString(code);
        cdsEfetivos->FieldByName("NMSERVICO")->SetAsString(qryServ->FieldByName("NMSERVICO")->AsString());
    } catch (...) {
        cdsEfetivosCDSERVFILI->FocusControl();
        throw;
    }
}

void TfrmEfetivos::cdsEfetivosBeforeInsert(TDataSet*) {
    cdsAux->SetData(cdsEfetivos->Data());
    cdsEfetivosCDSERVFILI->FocusControl();
}

void TfrmEfetivos::dbgPadraoColExit(TObject*) {
    if (!IsEditMode(cdsEfetivos->State())) return;
    TField* selected = dbgPadrao->SelectedField();
    if (selected && selected->FieldName() == "CDSERVFILI") Vd_Servico(false);
    Qt_Efetivos();
}

void TfrmEfetivos::cdsEfetivosBeforePost(TDataSet*) {
    Vd_Servico(true);
    Qt_Efetivos();
}

void TfrmEfetivos::Qt_Efetivos() {
    const double clientes = cdsEfetivos->FieldByName("QTCLIEEFET")->AsFloat();
    const double funcionarios = cdsEfetivos->FieldByName("QTFUNEFET")->AsFloat();
    const double doacoes = cdsEfetivos->FieldByName("QTDOAEFET")->AsFloat();
    double total = clientes + funcionarios;
    total = total + doacoes;
    dtsPadrao->DataSet()->FieldByName("QTTOTEFET")->SetAsFloat(total);
}

void TfrmEfetivos::dtsPadraoStateChange(TObject* Sender) {
    TfrmPadraoGrid::dtsPadraoStateChange(Sender);
    const int index = Consiste::IndiceCol(dbgPadrao, "CDSERVFILI");
    if (index < 0) return;
    dbgPadrao->Columns()->Items(index)->SetButtonStyle(cdsEfetivos->State() == dsInsert ? cbsEllipsis : cbsNone);
    AjustaColunaServico();
}

void TfrmEfetivos::dtsPadraoDataChange(TObject*, TField* Field) {
    if (!Field) AjustaColunaServico();  // rows came or went: the grid may have become empty, or no longer be
}

// The service of a saved row is its key, by which saves merge with what other hosts wrote: it is never
// typed over. The service column takes typing while a row is inserted, and in a grid without rows (where
// the first key starts a new row); on a saved row it is read-only and a key there says what to do.
bool TfrmEfetivos::ServicoGravado() const {
    return cdsEfetivos->Active() && cdsEfetivos->State() != dsInsert && !cdsEfetivos->IsEmpty();
}

void TfrmEfetivos::AjustaColunaServico() {
    const int index = Consiste::IndiceCol(dbgPadrao, "CDSERVFILI");
    if (index >= 0) dbgPadrao->Columns()->Items(index)->SetReadOnly(ServicoGravado());
}
