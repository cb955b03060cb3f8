// The screen unit: the "Efetivos" screen TfrmEfetivos, and its launch.
//
// On the screen a user of the host records, for the host's current branch and for one date on which that
// branch had withdrawals, the actual head-counts per service. The header (panFiliServ) fixes branch and
// date; the grid shows the rows of that branch and date from the working set cdsEfetivos, which holds
// every row of the counts file EFETIVOS.cds beside the host's executable and is filtered to them.
//
// The road of a row: leaving the date editor checks the date against the branch's withdrawal dates
// (Vd_DataInf) and loads the file (Vd_BuscaCDS); inserting takes a snapshot of every row (cdsAux);
// leaving the service column or posting checks the service (Vd_Servico) and recomputes the total
// (Qt_Efetivos); every post rewrites the whole file (cdsEfetivosAfterPost), merging by branch, date and
// service what other hosts saved to it meanwhile (a service another host saved first is kept and the
// user told). The first load tells the user when the file's folder cannot be written.
//
// Launch: IniProc creates the screen on its first call of a load of the module and shows it on every
// call. Closing the screen hides it (the standard grid screen's close action), so the instance that
// frmEfetivos refers to lives as long as the module stays loaded.
#pragma once

#include "host/sup/BtnPesquisa.h"
#include "vcl/db/DBClient.h"
#include "host/sup/DateEditPlus.h"
#include "host/frm/Frmpadrgrid.h"
#include "host/sup/Messages.h"
#include "host/sup/ADOIBQuery.h"

class TfrmEfetivos : public TfrmPadraoGrid {
    VCL_CLASS(TfrmEfetivos)
public:
    explicit TfrmEfetivos(TComponent* AOwner);

    // Published fields, bound by name when the form definition is read.
    TPanel* panFiliServ = nullptr;
    TLabel* Label1 = nullptr;
    TDBEdit* medCdFilial = nullptr;
    TDBEdit* edtNmFilial = nullptr;
    TBtnPesquisa* btnPesqFili = nullptr;
    TLabel* Label2 = nullptr;
    TBtnPesquisa* btpPesqData = nullptr;
    TDBEdit* dbeData = nullptr;
    TADOIBQuery* qryDataEfe = nullptr;
    TClientDataSet* cdsEfetivos = nullptr;
    TDataSource* dtsDataEfe = nullptr;
    TStringField* cdsEfetivosCDFILIAL = nullptr;
    TDateTimeField* cdsEfetivosDTEFETPLAN = nullptr;
    TStringField* cdsEfetivosCDSERVFILI = nullptr;
    TStringField* cdsEfetivosNMSERVICO = nullptr;
    TFloatField* cdsEfetivosQTCLIEEFET = nullptr;
    TFloatField* cdsEfetivosQTFUNEFET = nullptr;
    TFloatField* cdsEfetivosQTDOAEFET = nullptr;
    TFloatField* cdsEfetivosQTTOTEFET = nullptr;
    TADOIBQuery* qryServ = nullptr;
    TDataSource* dtsServ = nullptr;
    TADOIBStringField* qryServCDSERVFILI = nullptr;
    TADOIBStringField* qryServNMSERVICO = nullptr;
    TADOIBDateTimeField* qryServDTRETIRADA = nullptr;
    TADOIBDateTimeField* qryDataEfeDTRETIRADA = nullptr;
    TDateEditPlus* dbdData = nullptr;
    TClientDataSet* cdsAux = nullptr;
    TStringField* cdsAuxCDFILIAL = nullptr;
    TDateTimeField* cdsAuxDTEFETPLAN = nullptr;
    TStringField* cdsAuxCDSERVFILI = nullptr;
    TStringField* cdsAuxNMSERVICO = nullptr;
    TFloatField* cdsAuxQTCLIEEFET = nullptr;
    TFloatField* cdsAuxQTFUNEFET = nullptr;
    TFloatField* cdsAuxQTDOAEFET = nullptr;
    TFloatField* cdsAuxQTTOTEFET = nullptr;

    // Published handlers, bound by the form definitions (this screen's and the standard grid screen's).
    void FormCreate(TObject* Sender);
    void btpPesqDataBeforePesq(TObject* Sender, bool& Flag);
    void dbgPadraoKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void dbgPadraoEditButtonClick(TObject* Sender);
    void cdsEfetivosBeforeInsert(TDataSet* DataSet);
    void btpPesqDataAfterPesq(TObject* Sender);
    void sbtConfirmarClick(TObject* Sender);
    void cdsEfetivosBeforePost(TDataSet* DataSet);
    void dbgPadraoColExit(TObject* Sender);
    void dtsPadraoStateChange(TObject* Sender);
    void dtsPadraoDataChange(TObject* Sender, TField* Field);
    void panFiliServExit(TObject* Sender);
    void dbgPadraoKeyPress(TObject* Sender, Char& Key);
    void dbdDataExit(TObject* Sender);
    void cdsEfetivosAfterPost(TDataSet* DataSet);
    void sbtExcluirClick(TObject* Sender);
    void sbtVerificarClick(TObject* Sender);

private:
    void Vd_DataInf();
    void Vd_Servico(bool Obrigatorio);
    void Vd_BuscaCDS();
    void Qt_Efetivos();
    void AbreServicos();  // runs the service query for the branch and the date of the moment
    void ResolvePendingRow();  // a row pending when the date editor is left: asked, posted or given up
    void MostraData(TDateTime date);  // the header's date and its weekday
    bool ServicoGravado() const;  // the grid's current row is a saved one: its service is not typed over
    void AjustaColunaServico();  // the service column read-only on a saved row
    void AvisaNaoAdicionadas();  // tells of each row that the last save did not add (another host's first)
    std::optional<Variant> ChaveAtual() const;  // the current row's branch, date and service; none: no row
    void VoltaParaLinha(const std::optional<Variant>& chave);  // that row current again, when still in view
    bool FPastaVerificada = false;  // the counts file's folder was checked at the first load
    TDateTime FDataCarregada;  // the header date of the last load: the date of the rows in view
};

// The screen instance: empty when the module is loaded, set by the first successful creation.
extern TfrmEfetivos* frmEfetivos;

// The path of the counts file: the folder of the running host's executable, and EFETIVOS.cds in it.
String EfetivosFilePath();

void CriaEfetivos();

// The unit's start-up and shut-down routines, run by the package's Initialize and Finalize.
void Cli_efv02600_Initialization();
void Cli_efv02600_Finalization();

extern "C" void IniProc();
