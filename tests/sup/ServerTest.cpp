// The shared database as a server in the field treats it: the data module's connection options reaching
// the session, a server that restarts or stops under an open connection, a server that accepts and
// never answers, a libpq service file. Runs against the throwaway server (scripts/with-pg.sh); the
// server is stopped and started through the command that EFV_PG_CTL names (scripts/pg.sh).
#include "host/sup/ADOIBQuery.h"
#include "host/ger/DBGeral.h"
#include "tests/sup/SupDb.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Drives the data module against a live PostgreSQL server and looks at the message of a failed
// date check, the row count of a good one, and the connection's generation and connected state. A
// test configures the data module first; opening the query or calling Connect then makes the
// connection. ServerTest works on the shared server and brings it back up after a test that
// stopped it, TlsServerTest adds a private TLS server on top of that fixture, and TSilentListener
// plays a server that stays mute. ConnectOptionsTest checks the option string alone, with no
// server.
bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

// The data module with the date query of the screen over its connection.
class ServerTest : public ::testing::Test {
protected:
    // The connection is left unconfigured here, because the tests differ in host, port and
    // options; a test calls Configure before its first check.
    void SetUp() override {
        ASSERT_TRUE(ReadPgTestSettings(FPg));
        Application->CreateForm(dtmDBGeral);
        ASSERT_NE(dtmDBGeral, nullptr);
        FQuery = NewScreenDateQuery(dtmDBGeral, dtmDBGeral->adcGeral);
    }
    // Runs after a failed ASSERT as well, so a test that breaks off between stop and start still
    // gets the server started again.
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
        // The query may still be open from the check before; closing it makes Open run the
        // statement again instead of keeping the old rows.
        FQuery->Close();
        FQuery->ParamByName("P_CDFILIAL").SetAsString("002");
        FQuery->Open();
        return FQuery->RecordCount();
    }

    // The message of the date check's failure; "" when it did not fail.
    String FailedDateCheck() {
        // Only database errors become text. Another kind of exception leaves this method and fails
        // the test.
        try {
            DateCheck();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return "";
    }

    TPgTestSettings FPg;
    TADOIBQuery* FQuery = nullptr;
    bool FStopped = false;  // the server has to be started again after the test
};

TEST_F(ServerTest, ARestartBetweenTwoChecksCostsNothing) {
    ConfigureTestServer();
    ASSERT_EQ(DateCheck(), 105);
    // The count is taken before the restart, so the comparison below shows exactly one reopen, not
    // merely that some session exists.
    const unsigned generation = dtmDBGeral->adcGeral->Generation();
    ASSERT_TRUE(TestServerCtl("restart"));
    EXPECT_EQ(FailedDateCheck(), "") << "the lost session is reopened and the statement run again";
    EXPECT_EQ(FQuery->RecordCount(), 105);
    EXPECT_EQ(dtmDBGeral->adcGeral->Generation(), generation + 1) << "one reopen";
    EXPECT_EQ(DateCheck(), 105) << "and the new session serves the next check as usual";
}

TEST_F(ServerTest, AServerStoppedForGoodIsOneClearMessageAndTheNextActionTriesAgain) {
    ConfigureTestServer();
    ASSERT_EQ(DateCheck(), 105);
    ASSERT_TRUE(TestServerCtl("stop"));
    // Set right after the stop and cleared only after a successful start, so TearDown knows the
    // server's state wherever the test ends.
    FStopped = true;
    const String message = FailedDateCheck();
    EXPECT_TRUE(Contains(message, "A conexão com o banco de dados foi perdida e não pôde ser refeita")) << message;
    EXPECT_TRUE(Contains(message, "\n")) << "the server's text follows on its own line: " << message;
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected());

    // The first failure left no connection behind, so this check is a fresh attempt to connect and
    // gets the other message: could not connect, rather than connection lost.
    const String again = FailedDateCheck();
    EXPECT_TRUE(Contains(again, "Não foi possível conectar ao banco de dados")) << again;

    ASSERT_TRUE(TestServerCtl("start"));
    FStopped = false;
    EXPECT_EQ(FailedDateCheck(), "") << "usable again once the server is back";
    EXPECT_EQ(FQuery->RecordCount(), 105);
}

TEST_F(ServerTest, AMissingTableIsNoLostConnection) {
    ConfigureTestServer();
    ASSERT_EQ(DateCheck(), 105);
    const unsigned generation = dtmDBGeral->adcGeral->Generation();
    FQuery->Close();
    // The server answers this statement with an error while the session stays alive. The unchanged
    // generation shows that such an error is told apart from a lost session.
    FQuery->SQL()->SetLines({"SELECT DTRETIRADA FROM NAO_EXISTE WHERE CDFILIAL = :P_CDFILIAL"});
    FQuery->ParamByName("P_CDFILIAL").SetAsString("002");
    EXPECT_THROW(FQuery->Open(), EDatabaseError);
    EXPECT_EQ(dtmDBGeral->adcGeral->Generation(), generation) << "a wrong statement does not reconnect";
    EXPECT_TRUE(dtmDBGeral->adcGeral->Connected());
}

TEST_F(ServerTest, OptionsFromTheSettingsReachTheSession) {
    ConfigureTestServer("application_name=efv-mdihost-teste");
    ASSERT_EQ(DateCheck(), 105);
    // Runs on the data module's own connection, so pg_backend_pid() picks the row of the very
    // session under test. The date check above has to come first, because it opens that session.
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
        // The inner block closes the stream, so the file is complete on disk before the client
        // library reads it.
        std::ofstream out(file);
        out << "[efv_teste]\nhost=" << FPg.Host << "\nport=" << FPg.Port << "\ndbname=" << FPg.Database
            << "\nuser=" << FPg.User << "\n";
    }
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell a variable that was unset from one that was set but empty.
    const char* old = std::getenv("PGSERVICEFILE");
    const std::string kept = old ? old : "";
    setenv("PGSERVICEFILE", file.c_str(), 1);
    // Database, host, port and user are all left blank, so the session can come only from the
    // service entry.
    dtmDBGeral->Configure("QPSQL", "", "", 0, "", "service=efv_teste");
    const String failure = FailedDateCheck();
    // The environment belongs to the whole process, so it is put back before the expectations. The
    // service file is looked up while connecting, hence not before the check; FailedDateCheck
    // returns database errors as text, so they do not skip this step.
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
    // Port 0 lets the kernel choose a free port, and getsockname reads the choice back. If a
    // socket call fails, FPort stays 0 and no thread is started, which the test sees through
    // Port().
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
                // The accepted socket is kept open. Closing it would end the connection for the
                // client at once, and the test needs silence, not a hang-up.
                FAccepted.push_back(c);
            }
        });
    }
    // The order matters: the flag is set, shutdown wakes the thread blocked in accept, and join
    // waits for it. Only then may FAccepted be read here and the listening descriptor be closed,
    // since the thread uses both.
    ~TSilentListener() {
        FStop = true;
        if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
        if (FThread.joinable()) FThread.join();
        for (int c : FAccepted) ::close(c);
        if (FSocket >= 0) ::close(FSocket);
    }
    int Port() const { return FPort; }

private:
    // Stays -1 or another negative value when no socket was made, and the destructor then skips
    // shutdown and close.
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
        // The TCP connect succeeds, so the wait is for the server's first reply. The limit of 2
        // seconds has to cover that phase too.
        dtmDBGeral->Connect();
        FAIL() << "connected to a listener that never answers";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(Contains(e.Message(), "Não foi possível conectar ao banco de dados")) << e.Message();
        EXPECT_TRUE(Contains(e.Message(), "timeout")) << "the client library's reason: " << e.Message();
    }
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected());
}

TEST(ConnectOptionsTest, APostgresConnectionGetsATimeoutAndKeepAlivesUnlessTheOptionsSetThem) {
    struct TCase {
        const char* Driver;
        const char* Options;
        const char* Expected;
    };
    // An option is added only when its name is not there yet. Names match in any case
    // (KEEPALIVES_IDLE counts), as whole names (keepalives=0 still gets keepalives_idle), and with
    // blanks or semicolons between them. The caller's text stays in front unchanged, and an SQLite
    // connection gets nothing added.
    const TCase cases[] = {
        {"QPSQL", "", "connect_timeout=5;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3"},
        {"QPSQL", "sslmode=require; connect_timeout=10",
         "sslmode=require; "
         "connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3"},
        {"QPSQL", "keepalives=0;KEEPALIVES_IDLE=5;keepalives_interval=1;keepalives_count=1;connect_timeout=3",
         "keepalives=0;KEEPALIVES_IDLE=5;keepalives_interval=1;keepalives_count=1;connect_timeout=3"},
        {"QPSQL", "sslmode=require connect_timeout=2 keepalives=0",
         "sslmode=require connect_timeout=2 keepalives=0;keepalives_idle=30;keepalives_interval=10;keepalives_count=3"},
        {"QSQLITE", "", ""},
        {"QSQLITE", "QSQLITE_BUSY_TIMEOUT=100", "QSQLITE_BUSY_TIMEOUT=100"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TdtmDBGeral::EffectiveOptions(c.Driver, c.Options), c.Expected)
            << c.Driver << " '" << c.Options << "'";
}

}  // namespace

namespace {

// A free TCP port on the loopback (the kernel's choice, released again for the server to take).
int FreeLoopbackPort() {
    // Returns 0 when a socket call fails; the caller asserts a port above 0.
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
    // Leaves name.key and name.crt in dir. The key has no passphrase, so the server can start
    // unattended, and the IP entry in the certificate is what lets verify-full accept the host
    // 127.0.0.1.
    const std::string base = (dir + "/" + name).toStdString();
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
        // A failed ASSERT in the base method returns only from that method, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(FKeys.isValid() && FServer.isValid());
        ASSERT_TRUE(MakeCertificate(FKeys.path(), "server"));
        // Has the same names as the server's certificate but another key, so a test can offer a
        // root that did not sign it.
        ASSERT_TRUE(MakeCertificate(FKeys.path(), "outro"));
        FPort = FreeLoopbackPort();
        ASSERT_GT(FPort, 0);
        const char* ctl = std::getenv("EFV_PG_CTL");
        ASSERT_TRUE(ctl && *ctl) << "EFV_PG_CTL is not set (run through scripts/with-pg.sh)";
        const std::string command = std::string("'") + ctl + "' tls-start '" + FServer.path().toStdString() + "' " +
            std::to_string(FPort) + " '" + Key("server.crt") + "' '" + Key("server.key") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Set only once the server runs. TearDown relies on it, and it also implies that
        // EFV_PG_CTL was set.
        FStarted = true;
    }
    void TearDown() override {
        if (FStarted) {
            const std::string command =
                std::string("'") + std::getenv("EFV_PG_CTL") + "' tls-discard '" + FServer.path().toStdString() + "'";
            // The private server is discarded before the base fixture's TearDown and before the
            // temporary directories go, since its data lies in FServer.
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        ServerTest::TearDown();
    }
    std::string Key(const char* file) const { return (FKeys.path() + "/" + file).toStdString(); }

    void ConfigureTls(const String& options) {
        dtmDBGeral->Configure("QPSQL", "efetivos", "127.0.0.1", FPort, "efv", options);
    }
    // Whether the session of the connection runs over TLS, as the server sees it.
    bool SessionUsesTls() {
        // A query that fails or gives no row also counts as no TLS.
        QSqlQuery q(dtmDBGeral->adcGeral->Database());
        return q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && q.next() && q.value(0).toBool();
    }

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
    // A self-signed certificate is its own root, so the server's certificate file serves as the
    // trusted one.
    ConfigureTls("sslmode=verify-full;sslrootcert=" + Key("server.crt"));
    EXPECT_EQ(FailedDateCheck(), "") << "the certificate the server shows is the root given";
    EXPECT_TRUE(SessionUsesTls());

    // The data module still holds the good session from above. The failure that follows shows that
    // a new Configure leads to a new connection with the new options.
    ConfigureTls("sslmode=verify-full;sslrootcert=" + Key("outro.crt"));
    const String message = FailedDateCheck();
    EXPECT_TRUE(Contains(message, "Não foi possível conectar ao banco de dados")) << message;
    EXPECT_TRUE(Contains(message, "certificate")) << "the client library's reason: " << message;
}

TEST_F(TlsServerTest, AConnectionWithoutTlsIsRefusedWithTheServersReason) {
    // The refusal comes from the server's access rules, not from the client, so its text has to
    // travel through into the message.
    ConfigureTls("sslmode=disable");
    const String message = FailedDateCheck();
    EXPECT_TRUE(Contains(message, "Não foi possível conectar ao banco de dados")) << message;
    EXPECT_TRUE(Contains(message, "no encryption")) << "the server's reason: " << message;
}

}  // namespace
