#include "DBGeral.h"

#include "Reader.h"
#include "TypInfo.h"

TdtmDBGeral* dtmDBGeral = nullptr;

VCL_PUBLISHED(TdtmDBGeral, TDataModule) {
    c.Field("adcGeral", &TdtmDBGeral::adcGeral);
    c.Field("dtbGeral", &TdtmDBGeral::dtbGeral);
    c.Field("ibtGeral", &TdtmDBGeral::ibtGeral);
}

TdtmDBGeral::TdtmDBGeral(TComponent* AOwner) : TDataModule(AOwner) {
    SetName("dtmDBGeral");
    adcGeral = new TADOConnection(this);
    adcGeral->SetName("adcGeral");
    dtbGeral = new TIBDatabase(this);
    dtbGeral->SetName("dtbGeral");
    ibtGeral = new TIBTransaction(this);
    ibtGeral->SetName("ibtGeral");
    dtbGeral->SetDefaultTransaction(ibtGeral);
    ibtGeral->SetDefaultDatabase(dtbGeral);
    if (FindGlobalComponent("dtmDBGeral") != this) AddGlobalComponent(this);
}

TdtmDBGeral::~TdtmDBGeral() {
    if (FindGlobalComponent("dtmDBGeral") == this) RemoveGlobalComponent(this);
    if (dtmDBGeral == this) dtmDBGeral = nullptr;
}

void TdtmDBGeral::Configure(const String& driver, const String& database, const String& host, int port,
                            const String& user) {
    adcGeral->Close();
    adcGeral->SetDriver(driver);
    adcGeral->SetDatabaseName(database);
    adcGeral->SetHostName(host);
    adcGeral->SetPort(port);
    adcGeral->SetUserName(user);
    dtbGeral->SetDatabaseName(database);
}

void TdtmDBGeral::Connect() { adcGeral->Open(); }
