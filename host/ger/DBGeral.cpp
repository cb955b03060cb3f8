#include "DBGeral.h"

#include "TypInfo.h"

TdtmDBGeral* dtmDBGeral = nullptr;

VCL_PUBLISHED(TdtmDBGeral, TDataModule) {
    c.Field("adcGeral", &TdtmDBGeral::adcGeral);
    c.Field("dtbGeral", &TdtmDBGeral::dtbGeral);
    c.Field("ibtGeral", &TdtmDBGeral::ibtGeral);
}

TdtmDBGeral::TdtmDBGeral(TComponent* AOwner) : TDataModule(AOwner) {}

TdtmDBGeral::~TdtmDBGeral() {
    if (dtmDBGeral == this) dtmDBGeral = nullptr;
}

void TdtmDBGeral::CheckComponents() const {
    if (!adcGeral || !dtbGeral || !ibtGeral)
        throw Exception("O módulo de dados dtmDBGeral não foi criado pela sua definição (Application->CreateForm)");
}

void TdtmDBGeral::Configure(const String& driver, const String& database, const String& host, int port,
                            const String& user) {
    CheckComponents();
    adcGeral->Close();
    adcGeral->SetDriver(driver);
    adcGeral->SetDatabaseName(database);
    adcGeral->SetHostName(host);
    adcGeral->SetPort(port);
    adcGeral->SetUserName(user);
    dtbGeral->SetDatabaseName(database);
}

void TdtmDBGeral::Connect() {
    CheckComponents();
    adcGeral->Open();
}
