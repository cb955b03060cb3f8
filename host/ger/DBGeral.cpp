/*
 * Sets up the host's database connection, opens and checks it, and records where the counts are
 * kept. The component pointers come from the module's definition, so methods that work through
 * them call CheckComponents first. Configure has to come before Connect and CheckTable, which use
 * the connection it described. The choice of store has no field of its own: it is the active flag
 * of prvEfetivos.
 */
#include "host/ger/DBGeral.h"

#include "host/ger/GerConsts.h"

#include "vcl/classes/TypInfo.h"
#include "vcl/db/DB.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

TdtmDBGeral* dtmDBGeral = nullptr;

VCL_PUBLISHED(TdtmDBGeral, TDataModule) {
    c.Field("adcGeral", &TdtmDBGeral::adcGeral);
    c.Field("dtbGeral", &TdtmDBGeral::dtbGeral);
    c.Field("ibtGeral", &TdtmDBGeral::ibtGeral);
    c.Field("prvEfetivos", &TdtmDBGeral::prvEfetivos);
}

TdtmDBGeral::TdtmDBGeral(TComponent* AOwner) : TDataModule(AOwner) {}

TdtmDBGeral::~TdtmDBGeral() {
    // The global is cleared only when it points to this instance, so destroying another one leaves
    // it alone.
    if (dtmDBGeral == this) dtmDBGeral = nullptr;
}

void TdtmDBGeral::CheckComponents() const {
    if (!adcGeral || !dtbGeral || !ibtGeral || !prvEfetivos) throw Exception(SDataModuleNotCreated);
}

// For QPSQL with "connect_timeout=3" and a timeout of 30, the given text stays in front, the
// default connect_timeout is left out, the four keepalive defaults follow, and
// tcp_user_timeout=30000 ends the list, in milliseconds. Other drivers get their options back
// unchanged.
String TdtmDBGeral::EffectiveOptions(const String& driver, const String& options, int timeout) {
    if (UpperCase(driver) != "QPSQL") return options;
    // The keys given, from "k=v;k=v" or "k=v k=v"; the text itself goes on as written.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    QStringList keys;
    for (const QString& part : QString::fromStdString(options).split(separators, Qt::SkipEmptyParts))
        keys << part.section('=', 0, 0).trimmed().toLower();
    QStringList parts;
    if (!Trim(options).empty()) parts << QString::fromStdString(Trim(options));
    const std::pair<const char*, QString> defaults[] = {
        {"connect_timeout", QString::number(DefaultConnectTimeout)},
        {"keepalives", QStringLiteral("1")},
        {"keepalives_idle", QStringLiteral("30")},
        {"keepalives_interval", QStringLiteral("10")},
        {"keepalives_count", QStringLiteral("3")},
        {"tcp_user_timeout", QString::number(timeout * 1000)},
    };
    // A key that was given is never added again, whatever its case. With a timeout of 0 or less
    // there is no bound to pass on, so tcp_user_timeout is left out.
    for (const auto& [key, value] : defaults)
        if (!keys.contains(QLatin1String(key)) &&
            !(timeout <= 0 && QLatin1String(key) == QLatin1String("tcp_user_timeout")))
            parts << QLatin1String(key) + QLatin1Char('=') + value;
    return parts.join(';').toStdString();
}

void TdtmDBGeral::Configure(const String& driver, const String& database, const String& host, int port,
                            const String& user, const String& options, int timeout) {
    CheckComponents();
    // Closed before the settings change, so that the next opening uses the new set as a whole.
    adcGeral->Close();
    adcGeral->SetDriver(driver);
    adcGeral->SetDatabaseName(database);
    adcGeral->SetHostName(host);
    adcGeral->SetPort(port);
    adcGeral->SetUserName(user);
    adcGeral->SetConnectOptions(EffectiveOptions(driver, options, timeout));
    adcGeral->SetCommandTimeout(timeout);
    dtbGeral->SetDatabaseName(database);
    // The order in which the rows were first written: SQLite's rowid, the table's own column elsewhere.
    prvEfetivos->SetOrderBy(UpperCase(driver) == "QSQLITE" ? "rowid" : "NRLINHA");
}

void TdtmDBGeral::SetCountsStore(TCountsStore store) {
    CheckComponents();
    prvEfetivos->SetActive(store == csDatabase);
}

// Without a provider the answer is the file.
TCountsStore TdtmDBGeral::CountsStore() const { return prvEfetivos && prvEfetivos->Active() ? csDatabase : csFile; }

void TdtmDBGeral::Connect() {
    CheckComponents();
    adcGeral->Open();
}

void TdtmDBGeral::CheckTable(const String& table) {
    CheckComponents();
    QSqlQuery query(adcGeral->Database());
    // The false condition returns no row, yet the database must still resolve the table's name and
    // check the right to read it.
    if (!query.exec(QString::fromStdString("SELECT 1 FROM " + table + " WHERE 1 = 0")))
        throw EDatabaseError(
            Format(STableCannotBeRead, {table, adcGeral->Description(), query.lastError().text().toStdString()}));
}
