// The host's data module dtmDBGeral: the connections of the shared database.
//
// adcGeral (TADOConnection) is the connection the screens' queries run over; dtbGeral (TIBDatabase) and
// ibtGeral (TIBTransaction) are the second set of settings that a query carries and are not used to
// reach the database (see Conexoes.h). The three come from the data module's definition (DBGeral.dfm,
// resource TDTMDBGERAL), so the module is made with Application->CreateForm(dtmDBGeral), which reads it
// and registers the module by its name: a form definition's reference "dtmDBGeral.adcGeral" then finds
// the connection by name.
//
// prvEfetivos (TTableProvider, TableProvider.h) is where the counts screen's working set loads and saves
// when the counts live in the database (SetCountsStore(csDatabase): the table EFETIVO over adcGeral, in
// ibtGeral's transactions); with the counts file, the default, it serves nothing and the working set
// keeps to its file as ever.
//
// The host creates the data module once, before any screen, and then gives it its database with
// Configure. The connection opens at the first query that needs it,
// or at once with Connect (which a host calls to report a missing database before any screen opens).
#pragma once

#include "host/sup/Conexoes.h"
#include "host/sup/TableProvider.h"
#include "vcl/controls/Forms.h"

// Where the counts live: the counts file beside the host (the default), or the table EFETIVO.
enum TCountsStore { csFile, csDatabase };

class TdtmDBGeral : public TDataModule {
    VCL_CLASS(TdtmDBGeral)
public:
    explicit TdtmDBGeral(TComponent* AOwner);
    ~TdtmDBGeral() override;

    TADOConnection* adcGeral = nullptr;
    TIBDatabase* dtbGeral = nullptr;
    TIBTransaction* ibtGeral = nullptr;
    TTableProvider* prvEfetivos = nullptr;

    void SetCountsStore(TCountsStore store);
    TCountsStore CountsStore() const;

    // The shared database: driver "QSQLITE" with the database file, or "QPSQL" with the database name
    // ("" for the client library's default), host (or Unix socket folder), port (0: the driver's
    // default) and user; options are the driver's connection options, "key=value;key=value". Closes the
    // connection when it is open; no password is taken (see Conexoes.h).
    //
    // A PostgreSQL connection gets, where options do not set them, a connect timeout of
    // DefaultConnectTimeout seconds (a server that accepts and never answers must not hang the host
    // at start), TCP keep-alives (a connection that a restart or a network dropped is noticed,
    // and then reopened by the query, instead of waiting for the operating system's timeouts) and a
    // TCP user timeout of the statements' bound (data sent and not acknowledged for that long ends the
    // connection; libpq leaves it aside on a Unix socket).
    //
    // timeout bounds every statement, in seconds (TADOConnection::CommandTimeout; 0: no bound): a key
    // in the grid waits at most that long for the database, whatever the server or the network do.
    void Configure(const String& driver, const String& database, const String& host = "", int port = 0,
                   const String& user = "", const String& options = "",
                   int timeout = TADOConnection::DefaultCommandTimeout);
    static constexpr int DefaultConnectTimeout = 5;
    // The connection options that Configure gives the connection: options with the defaults above.
    static String EffectiveOptions(const String& driver, const String& options,
                                   int timeout = TADOConnection::DefaultCommandTimeout);
    // Opens adcGeral now; EDatabaseError with the driver's message when it cannot.
    void Connect();
    // Reads nothing from the table but checks that the connection can read it (it exists, under the
    // name the queries use, and may be read): EDatabaseError naming the table, with the driver's
    // message, when not. table is a name of the program's own, never outside input.
    void CheckTable(const String& table);

private:
    void CheckComponents() const;  // a data module made without its definition has none
};

// The data module, set by Application->CreateForm(dtmDBGeral); empty again when it is destroyed.
extern TdtmDBGeral* dtmDBGeral;
