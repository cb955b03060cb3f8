// The shared database as a server in the field treats it: the data module's connection options reaching
// the session, a server that restarts or stops under an open connection, a server that accepts and
// never answers, a relay that stops passing bytes mid-session, a libpq service file. Runs against the throwaway server (scripts/with-pg.sh); the
// server is stopped and started through the command that EFV_PG_CTL names (scripts/pg.sh).
#include "host/sup/ADOIBQuery.h"
#include "host/ger/DBGeral.h"
#include "tests/db_support/StallingRelay.h"
#include "tests/sup/SupDb.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

// The data module with the date query of the screen over its connection.
class ServerTest : public ::testing::Test {
protected:
    // No connection is configured here, so each test calls Configure, directly or through a
    // helper, before its first check. A failed ASSERT ends only this function; the framework then
    // skips the test body but still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(ReadPgTestSettings(FPg));
        Application->CreateForm(dtmDBGeral);
        ASSERT_NE(dtmDBGeral, nullptr);
        FQuery = NewScreenDateQuery(dtmDBGeral, dtmDBGeral->adcGeral);
    }
    // Runs even when the test left at a failed ASSERT, which is why the restart of a stopped
    // server belongs here and not at the end of the test body.
    void TearDown() override {
        delete dtmDBGeral;
        if (FStopped) {
            EXPECT_TRUE(TestServerCtl("start")) << "the server is left running for the other tests";
        }
    }

    void ConfigureTestServer(const String& options = "") {
        dtmDBGeral->Configure("QPSQL", FPg.Database, FPg.Host, FPg.Port, FPg.User, options);
    }

    // The dates of branch 002, as the date check of the screen reads them.
    int DateCheck() {
        // The result of an earlier check is closed first, so that Open sends the statement again
        // instead of finding the query already open. The tests rely on this: each check has to
        // touch the session.
        FQuery->Close();
        FQuery->ParamByName("P_CDFILIAL").SetAsString("002");
        FQuery->Open();
        return FQuery->RecordCount();
    }

    // The message of the date check's failure; "" when it did not fail, "(silencioso)" for the silent
    // abort of an outage already told. LastDetail: the failure's detail.
    String FailedDateCheck() {
        // Cleared on entry, so that after a success or a silent abort the detail of an earlier
        // failure cannot be taken for this one's.
        FLastDetail.clear();
        try {
            DateCheck();
        } catch (const EDatabaseError& e) {
            FLastDetail = e.Detail();
            return e.Message();
        } catch (const EDatabaseStillUnavailable&) {
            // Reached only because EDatabaseStillUnavailable is no EDatabaseError: handlers are
            // tried in order, and the one above would otherwise take it and return its message.
            return Silent;
        }
        return "";
    }
    static constexpr const char* Silent = "(silencioso)";

    // Seconds taken by FailedDateCheck, its message in message.
    double TimedFailedDateCheck(String& message) {
        // The steady clock is not moved by corrections of the system time. The measured span
        // covers the whole check, including any attempt to connect again that it makes.
        const auto start = std::chrono::steady_clock::now();
        message = FailedDateCheck();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    String FLastDetail;
    TPgTestSettings FPg;
    TADOIBQuery* FQuery = nullptr;
    bool FStopped = false;  // the server has to be started again after the test
};

TEST_F(ServerTest, ARestartBetweenTwoChecksCostsNothing) {
    ConfigureTestServer();
    // The check opens the session that the restart is to break. Without it the next check would
    // merely make a first connection and prove nothing about recovery.
    ASSERT_EQ(DateCheck(), 105);
    const unsigned generation = dtmDBGeral->adcGeral->Generation();
    ASSERT_TRUE(TestServerCtl("restart"));
    EXPECT_EQ(FailedDateCheck(), "") << "the lost session is reopened and the statement run again";
    EXPECT_EQ(FQuery->RecordCount(), 105);
    // The exact count matters: with a generation of 1 before the restart it must be 2 now. The
    // same number would mean no new session was counted, 3 that the check reconnected twice.
    EXPECT_EQ(dtmDBGeral->adcGeral->Generation(), generation + 1) << "one reopen";
    EXPECT_EQ(DateCheck(), 105) << "and the new session serves the next check as usual";
}

TEST_F(ServerTest, ATransactionBeginsOnANewSessionAfterARestartAndOneLostInsideItIsGone) {
    ConfigureTestServer();
    TIBTransaction* transaction = dtmDBGeral->ibtGeral;
    ASSERT_EQ(transaction->ADOConnection(), dtmDBGeral->adcGeral) << "the data module's definition binds them";
    auto* write = new TADOIBQuery(dtmDBGeral);
    write->SetADOConnection(dtmDBGeral->adcGeral);
    write->SetTransaction(transaction);
    // The third argument, true, makes the setting last only until the transaction ends, so nothing
    // stays behind in the database. The SELECT gives one row, which is the 1 that ExecSQL is
    // expected to return below.
    write->SQL()->SetLines({"SELECT set_config('application_name', :NOME, true)"});  // a write of the session's own
    write->ParamByName("NOME").SetAsString("efv-transacao");
    ASSERT_EQ(DateCheck(), 105);
    const unsigned generation = dtmDBGeral->adcGeral->Generation();
    ASSERT_TRUE(TestServerCtl("restart"));
    transaction->StartTransaction();  // nothing ran on the lost session: begun again on a new one
    EXPECT_TRUE(transaction->InTransaction());
    EXPECT_EQ(dtmDBGeral->adcGeral->Generation(), generation + 1);
    EXPECT_EQ(write->ExecSQL(), 1);

    // This restart hits an open transaction with work already done in it. Unlike the first one it
    // must not be hidden: a new session would lack the earlier statements, and running only the
    // last one there would split the transaction.
    ASSERT_TRUE(TestServerCtl("restart"));
    try {
        // EDatabaseUnavailable has its own handler ahead of the general one, so that only this
        // kind of error passes; another database error falls to the second handler and fails the
        // test.
        write->ExecSQL();
        ADD_FAILURE() << "a statement ran on a session that is gone";
    } catch (const EDatabaseUnavailable& e) {
        EXPECT_EQ(e.Message(),
                  "A conexão com o banco de dados foi perdida e não pôde ser refeita; tente de novo em instantes.");
    } catch (const EDatabaseError& e) {
        // The session was reopened by nobody: the write is never run twice.
        ADD_FAILURE() << e.Message();
    }
    EXPECT_FALSE(transaction->InTransaction()) << "the server rolled it back with the session";
    // Commit has to fail, or the caller would believe that the lost work was stored. Rollback asks
    // for what the server has already done, so cleanup code may call it after the loss without a
    // second error.
    EXPECT_THROW(transaction->Commit(), EDatabaseError);
    transaction->Rollback();  // nothing left to roll back: no error
    // The same transaction and query objects are used again, which shows that the loss leaves no
    // state in them that blocks the next transaction.
    transaction->StartTransaction();
    EXPECT_EQ(write->ExecSQL(), 1);
    transaction->Commit();
}

TEST_F(ServerTest, AServerStoppedForGoodIsOneClearMessageAndTheNextActionTriesAgain) {
    ConfigureTestServer();
    ASSERT_EQ(DateCheck(), 105);
    ASSERT_TRUE(TestServerCtl("stop"));
    // Set right after the stop and before the next check, so that wherever the test ends from here
    // on, TearDown starts the server again.
    FStopped = true;
    const String message = FailedDateCheck();
    EXPECT_EQ(message, "A conexão com o banco de dados foi perdida e não pôde ser refeita; tente de novo em instantes.")
        << "one Portuguese line, without the driver's text";
    EXPECT_TRUE(Contains(FLastDetail, "Não foi possível conectar ao banco de dados")) << FLastDetail;
    // libpq speaks of the socket in this text when the host is a socket folder, so the expectation
    // depends on the host in the test settings.
    EXPECT_TRUE(Contains(FLastDetail, "socket")) << "the client library's own text is the detail: " << FLastDetail;
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected());

    for (int key = 0; key < 5; ++key)
        EXPECT_EQ(FailedDateCheck(), Silent) << "the same outage is told once, not at every key";

    ASSERT_TRUE(TestServerCtl("start"));
    // Cleared only once the start has succeeded. If the ASSERT above fails, the flag is still true
    // and TearDown tries the start once more.
    FStopped = false;
    EXPECT_EQ(FailedDateCheck(), "") << "usable again once the server is back";
    EXPECT_EQ(FQuery->RecordCount(), 105);
}

TEST_F(ServerTest, AMissingTableIsNoLostConnection) {
    ConfigureTestServer();
    ASSERT_EQ(DateCheck(), 105);
    const unsigned generation = dtmDBGeral->adcGeral->Generation();
    FQuery->Close();
    // The new text replaces the date query's statement, so its parameter is set again before Open.
    // The server answers this one with an error over a working session, which must be told apart
    // from a session that is gone.
    FQuery->SQL()->SetLines({"SELECT DTRETIRADA FROM NAO_EXISTE WHERE CDFILIAL = :P_CDFILIAL"});
    FQuery->ParamByName("P_CDFILIAL").SetAsString("002");
    EXPECT_THROW(FQuery->Open(), EDatabaseError);
    EXPECT_EQ(dtmDBGeral->adcGeral->Generation(), generation) << "a wrong statement does not reconnect";
    EXPECT_TRUE(dtmDBGeral->adcGeral->Connected());
}

TEST_F(ServerTest, OptionsFromTheSettingsReachTheSession) {
    ConfigureTestServer("application_name=efv-mdihost-teste");
    ASSERT_EQ(DateCheck(), 105);
    // This query runs on the connection's own database handle, so pg_backend_pid() is the backend
    // of the very session the check opened, and the row shows the name that session was given at
    // connect.
    QSqlQuery q(dtmDBGeral->adcGeral->Database());
    ASSERT_TRUE(q.exec("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().toStdString(), "efv-mdihost-teste");
}

TEST_F(ServerTest, AServiceFileNamesTheDatabase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("pg_service.conf").toStdString();
    {
        // The inner block closes the stream, and so writes the file out, before libpq reads it at
        // connect.
        std::ofstream out(file);
        out << "[efv_teste]\nhost=" << FPg.Host << "\nport=" << FPg.Port << "\ndbname=" << FPg.Database
            << "\nuser=" << FPg.User << "\n";
    }
    const char* old = std::getenv("PGSERVICEFILE");
    // Copied, because the pointer from getenv may no longer be valid after setenv. The separate
    // test of old below keeps a variable that was unset apart from one that was set but empty.
    const std::string kept = old ? old : "";
    setenv("PGSERVICEFILE", file.c_str(), 1);
    // Host, port, database and user are left blank so that the values of the service file can
    // apply; a blank passed on as a real value would override them.
    dtmDBGeral->Configure("QPSQL", "", "", 0, "", "service=efv_teste");
    // The outcome is kept and judged only after the environment is restored. No ASSERT stands
    // between the change and the restore, since leaving early would hand the variable to the tests
    // that follow in this process.
    const String failure = FailedDateCheck();
    if (old)
        setenv("PGSERVICEFILE", kept.c_str(), 1);
    else
        unsetenv("PGSERVICEFILE");
    EXPECT_EQ(failure, "") << "no database name of its own: the service's applies";
    EXPECT_EQ(FQuery->RecordCount(), 105);
}

// A TCP listener on the loopback that accepts every connection and never says a word.
class TSilentListener {
public:
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. If a step up
    // to listen fails, FPort stays 0 and no thread starts; the test checks Port() for that.
    TSilentListener() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FSocket, 4) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] {
            while (!FStop) {
                const int c = ::accept(FSocket, nullptr, nullptr);
                if (c < 0) break;
                // The accepted sockets are kept open on purpose. Closing one would tell the client
                // at once that the connection ended, and it would fail early instead of running
                // into its timeout.
                FAccepted.push_back(c);
            }
        });
    }
    // The order matters. The shutdown wakes the thread out of its blocking accept, the join waits
    // for it, and only then are FAccepted read and the listening socket closed. Closing it earlier
    // could let its number be reused while the thread still calls accept on it.
    ~TSilentListener() {
        FStop = true;
        if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
        if (FThread.joinable()) FThread.join();
        for (int c : FAccepted) ::close(c);
        if (FSocket >= 0) ::close(FSocket);
    }
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::vector<int> FAccepted;  // the accept thread's own until it is joined
    std::thread FThread;
};

TEST_F(ServerTest, AServerThatNeverAnswersIsAClearMessageNotAHang) {
    TSilentListener listener;
    ASSERT_GT(listener.Port(), 0);
    // The least timeout the client library takes; the default is DefaultConnectTimeout.
    dtmDBGeral->Configure("QPSQL", FPg.Database, "127.0.0.1", listener.Port(), FPg.User, "connect_timeout=2");
    try {
        dtmDBGeral->Connect();
        FAIL() << "connected to a listener that never answers";
    } catch (const EDatabaseError& e) {
        // On a first connection the library's reason is part of the message itself. When an open
        // session is lost, as in the test of the stopped server, the message stays general and the
        // reason goes to the detail.
        EXPECT_TRUE(Contains(e.Message(), "Não foi possível conectar ao banco de dados")) << e.Message();
        EXPECT_TRUE(Contains(e.Message(), "timeout")) << "the client library's reason: " << e.Message();
    }
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected());
}

TEST_F(ServerTest, ARelayThatStopsMidSessionCostsTheBoundAndOneMessageAndTheNextTryWorksOnceItPasses) {
    TStallingRelay relay(FPg.Host, FPg.Port);
    ASSERT_TRUE(relay.Ready());
    constexpr int Bound = 2;
    // libpq takes a host that is a folder as the place of a Unix socket whose file name carries
    // the port. That is why the relay's folder goes together with the server's own port.
    dtmDBGeral->Configure("QPSQL", FPg.Database, relay.Folder(), FPg.Port, FPg.User, "connect_timeout=2", Bound);
    // This check passes through the relay and leaves an open session, so the stall below strikes a
    // session in use and not a connection attempt.
    ASSERT_EQ(FailedDateCheck(), "");
    ASSERT_EQ(FQuery->RecordCount(), 105);

    relay.Stall();
    String message;
    const double first = TimedFailedDateCheck(message);
    EXPECT_EQ(message,
              "O banco de dados não respondeu em 2 segundos e a operação foi cancelada. Verifique a rede e o "
              "servidor; a próxima ação tenta de novo.");
    EXPECT_FALSE(FLastDetail.empty()) << "what the client saw goes to the detail";
    // With a bound of 2 the check must take from 1.9 to just under 3 seconds. The lower limit
    // shows that the bound ended it and not some earlier error; the 0.1 allows for timer rounding.
    EXPECT_GE(first, Bound - 0.1);
    EXPECT_LT(first, Bound + 1.0) << "the check ends at its bound";
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected()) << "a session cut short is given up";

    // The next key connects anew through the dead relay: bounded by the connect timeout, and silent.
    const double second = TimedFailedDateCheck(message);
    EXPECT_EQ(message, Silent);
    EXPECT_LT(second, 2 + 1.0);

    relay.Resume();
    EXPECT_EQ(FailedDateCheck(), "") << "once the bytes pass again, the next check works";
    EXPECT_EQ(FQuery->RecordCount(), 105);
    // The successful check in between ended the first outage, so this stall counts as a new one
    // and gives the full message, not the silent abort.
    relay.Stall();
    EXPECT_TRUE(Contains(FailedDateCheck(), "não respondeu em 2 segundos")) << "a new outage is told again";
}

// Read through libpq and through QtSql alike: the session's lock limit, set at connect, ends the wait.
TEST_F(ServerTest, ALockHeldByAnotherSessionEndsTheCheckWithinItsBoundAsALockWait) {
    constexpr int Bound = 2;
    ConfigureTestServer();
    // The message below names 1.2 seconds, less than the command bound of 2. The server therefore
    // gives up the lock wait first and answers with an error, and the session survives; if the
    // bound ran out first, the session would be given up as in the relay test.
    dtmDBGeral->adcGeral->SetCommandTimeout(Bound);
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "libpq" : "QtSql");
        FQuery->SetDirectAccess(direct);
        ASSERT_EQ(FailedDateCheck(), "");
        TTestConnection other(TTestEngine::Postgres);
        ASSERT_TRUE(other.IsOpen());
        QSqlQuery lock(other.Database());
        // A table lock lasts until its transaction ends, so it needs the BEGIN and is held until
        // the COMMIT below. ACCESS EXCLUSIVE is the mode that blocks even a plain SELECT, which is
        // all the date check does.
        ASSERT_TRUE(lock.exec("BEGIN"));
        ASSERT_TRUE(lock.exec("LOCK TABLE RETIRADA IN ACCESS EXCLUSIVE MODE"));

        String message;
        const double waited = TimedFailedDateCheck(message);
        EXPECT_EQ(message,
                  "Os dados estão bloqueados por outra sessão do banco de dados há mais de 1,2 segundos e a "
                  "operação foi cancelada. Tente de novo em instantes; se continuar, verifique quem está "
                  "usando o banco.");
        EXPECT_TRUE(Contains(FLastDetail, "lock")) << "the server's own text is the detail: " << FLastDetail;
        EXPECT_LT(waited, Bound + 0.5);
        EXPECT_TRUE(dtmDBGeral->adcGeral->Connected()) << "a lock wait keeps the session";
        EXPECT_EQ(FailedDateCheck(), Silent) << "told once";

        ASSERT_TRUE(lock.exec("COMMIT"));
        // Success also ends the silence, so the second round, through the other access path, can
        // expect the full message again.
        EXPECT_EQ(FailedDateCheck(), "") << "the check works once the lock is gone";
        EXPECT_EQ(FQuery->RecordCount(), 105);
    }
}

// A plain TEST without the fixture: EffectiveOptions is called on the class and only builds text,
// so neither a server nor a data module is needed.
TEST(ConnectOptionsTest, APostgresConnectionGetsATimeoutAndKeepAlivesUnlessTheOptionsSetThem) {
    struct TCase {
        const char* Driver;
        const char* Options;
        // In seconds, while tcp_user_timeout is in milliseconds: 5 gives 5000 and 2 gives 2000.
        // With 0 that option is left out, yet connect_timeout=5 is still added.
        int Timeout;
        const char* Expected;
    };
    // Options already given stay as written, and only the missing ones are appended after a
    // semicolon. Names match in either case, so KEEPALIVES_IDLE=5 gets no keepalives_idle=30
    // beside it, and the given ones may be parted by semicolons or blanks. For QSQLITE the text
    // comes back unchanged.
    const TCase cases[] = {
        {"QPSQL", "", 5,
         "connect_timeout=5;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
         "tcp_user_timeout=5000"},
        {"QPSQL", "sslmode=require; connect_timeout=10", 5,
         "sslmode=require; "
         "connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
         "tcp_user_timeout=5000"},
        {"QPSQL",
         "keepalives=0;KEEPALIVES_IDLE=5;keepalives_interval=1;keepalives_count=1;connect_timeout=3;"
         "tcp_user_timeout=700",
         5,
         "keepalives=0;KEEPALIVES_IDLE=5;keepalives_interval=1;keepalives_count=1;connect_timeout=3;"
         "tcp_user_timeout=700"},
        {"QPSQL", "sslmode=require connect_timeout=2 keepalives=0", 2,
         "sslmode=require connect_timeout=2 keepalives=0;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
         "tcp_user_timeout=2000"},
        {"QPSQL", "", 0, "connect_timeout=5;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3"},
        {"QSQLITE", "", 5, ""},
        {"QSQLITE", "QSQLITE_BUSY_TIMEOUT=100", 5, "QSQLITE_BUSY_TIMEOUT=100"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TdtmDBGeral::EffectiveOptions(c.Driver, c.Options, c.Timeout), c.Expected)
            << c.Driver << " '" << c.Options << "' " << c.Timeout;
}

}  // namespace

namespace {

// A free TCP port on the loopback (the kernel's choice, released again for the server to take).
int FreeLoopbackPort() {
    // The socket is bound but never listens; binding to port 0 is enough to make the kernel pick a
    // number. On failure the result is 0, which SetUp rejects.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    socklen_t len = sizeof a;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) ::close(s);
    return port;
}

// A self-signed certificate for 127.0.0.1 and localhost, and its key, made with openssl in dir.
::testing::AssertionResult MakeCertificate(const QString& dir, const char* name) {
    const std::string base = (dir + "/" + name).toStdString();
    // -nodes leaves the key without a passphrase, so the server can start unattended. The address
    // entry in subjectAltName is what verify-full compares with 127.0.0.1. The quotes keep a path
    // with blanks in one piece.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
        " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        base + ".key' -out '" + base + ".crt' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "openssl failed: " << command;
    return ::testing::AssertionSuccess();
}

// A private server of the test that takes only TLS connections over TCP, with a certificate the test
// made; discarded at the end.
class TlsServerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the code would go on with a fixture half set up.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(FKeys.isValid() && FServer.isValid());
        ASSERT_TRUE(MakeCertificate(FKeys.path(), "server"));
        // This certificate is never given to the server. It has the same subject as the first but
        // another key, and serves as the wrong root in the verify-full test.
        ASSERT_TRUE(MakeCertificate(FKeys.path(), "outro"));
        FPort = FreeLoopbackPort();
        ASSERT_GT(FPort, 0);
        const char* ctl = std::getenv("EFV_PG_CTL");
        ASSERT_TRUE(ctl && *ctl) << "EFV_PG_CTL is not set (run through scripts/with-pg.sh)";
        const std::string command = std::string("'") + ctl + "' tls-start '" + FServer.path().toStdString() + "' " +
            std::to_string(FPort) + " '" + Key("server.crt") + "' '" + Key("server.key") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Set only after a successful start. TearDown relies on it twice: it discards only a
        // server that was started, and it may use EFV_PG_CTL without a null check because SetUp
        // has already tested it.
        FStarted = true;
    }
    void TearDown() override {
        if (FStarted) {
            const std::string command =
                std::string("'") + std::getenv("EFV_PG_CTL") + "' tls-discard '" + FServer.path().toStdString() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        // Called whether or not the private server was started, since the base part deletes the
        // data module.
        ServerTest::TearDown();
    }
    std::string Key(const char* file) const { return (FKeys.path() + "/" + file).toStdString(); }

    void ConfigureTls(const String& options) {
        dtmDBGeral->Configure("QPSQL", "efetivos", "127.0.0.1", FPort, "efv", options);
    }
    // Whether the session of the connection runs over TLS, as the server sees it.
    bool SessionUsesTls() {
        // The server is asked about this very session. A query that fails or gives no row also
        // counts as no TLS.
        QSqlQuery q(dtmDBGeral->adcGeral->Database());
        return q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && q.next() && q.value(0).toBool();
    }

    // Both folders are deleted with the fixture, which happens after TearDown, so the server is
    // discarded before its files disappear.
    QTemporaryDir FKeys, FServer;
    int FPort = 0;
    bool FStarted = false;
};

TEST_F(TlsServerTest, SslModeRequireConnectsOverTls) {
    ConfigureTls("sslmode=require");
    EXPECT_EQ(FailedDateCheck(), "");
    EXPECT_EQ(FQuery->RecordCount(), 105);
    EXPECT_TRUE(SessionUsesTls());
}

TEST_F(TlsServerTest, TheServersCertificateIsCheckedAgainstTheRootGiven) {
    // A self-signed certificate is its own issuer, so the server's certificate file can serve
    // directly as the trusted root.
    ConfigureTls("sslmode=verify-full;sslrootcert=" + Key("server.crt"));
    EXPECT_EQ(FailedDateCheck(), "") << "the certificate the server shows is the root given";
    EXPECT_TRUE(SessionUsesTls());

    // The first check left an open session. The failure expected here also shows that Configure
    // makes the next check connect with the new options; a check on the old session would succeed.
    ConfigureTls("sslmode=verify-full;sslrootcert=" + Key("outro.crt"));
    const String message = FailedDateCheck();
    EXPECT_TRUE(Contains(message, "Não foi possível conectar ao banco de dados")) << message;
    EXPECT_TRUE(Contains(message, "certificate")) << "the client library's reason: " << message;
}

TEST_F(TlsServerTest, AConnectionWithoutTlsIsRefusedWithTheServersReason) {
    // With disable the client never offers TLS, so the refusal comes from the server, and its text
    // has to reach the message.
    ConfigureTls("sslmode=disable");
    const String message = FailedDateCheck();
    EXPECT_TRUE(Contains(message, "Não foi possível conectar ao banco de dados")) << message;
    EXPECT_TRUE(Contains(message, "no encryption")) << "the server's reason: " << message;
}

}  // namespace
