// Twenty hosts at once on one database: twenty processes of this program, each the real screen
// (headless) over the counts table, post rows of keys of their own and, all at the same moment, rows
// of the same two keys. Every row whose post went through without a word is in the table once, with
// the value that host typed; of each key that every host typed, one host's row is there and each of
// the other nineteen was told "Serviço ja cadastrado".
//
// The parent test starts the processes (this program again, running only the hidden test OneHost)
// and lets them begin together; each writes what it saw to a file of its own.
#include "tests/efv02600/ScreenFixture.h"

#include "host/sup/ADOIBQuery.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

constexpr int Hosts = 20;
const char* const SServiceTaken = "Serviço ja cadastrado";
const char* const SharedDate = "08/01/2026";
const char* const SharedServices[] = {"00002", "00003"};

String Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Every error the screen shows, kept; a host among many is told things no script foresees.
class TRecordingDialogs : public TDialogs {
public:
    TRecordingDialogs() : FPrevious(Application->SetDialogs(this)) {}
    ~TRecordingDialogs() override { Application->SetDialogs(FPrevious); }
    void Error(const String& message) override { Errors.push_back(message); }
    void ErrorWithDetail(const String& message, const String& detail) override {
        Errors.push_back(message + " | " + detail);
    }
    bool Confirm(const String&) override { return false; }
    TQuestionAnswer Question(const String&) override { return qaCancel; }
    void Message(const String& message) override { Errors.push_back(message); }
    int Pick(const TPickList&) override { return -1; }
    std::vector<String> Errors;

private:
    TDialogs* FPrevious;
};

class ManyHostsTest : public TScreenTest {
protected:
    // A host among many: the database and the table that the parent names.
    void BeforeOpen() override {
        if (Env("EFV_MANY_TABLE").empty()) return;
        if (GetParam() == TTestEngine::Sqlite) dtmDBGeral->Configure("QSQLITE", Env("EFV_MANY_SQLITE"));
        dtmDBGeral->SetCountsStore(csDatabase);
        dtmDBGeral->prvEfetivos->SetTableName(Env("EFV_MANY_TABLE"));
    }

    // One row typed and posted; "ACK", "TOLD" (the key was taken) or "OTHER <what was shown>".
    String Post(TRecordingDialogs& dialogs, const String& service, int value) {
        dialogs.Errors.clear();
        User.Focus(Grid());
        User.Key(VK_INSERT);
        if (Rows()->State() != dsInsert) return "OTHER insert refused " + Joined(dialogs.Errors);
        User.Type(service);
        User.Tab();  // the service checked: taken already by a row in view, the user gives the row up
        if (dialogs.Errors.empty()) {
            User.Tab();
            User.Type(std::to_string(value));
            Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
        }
        if (Rows()->State() != dsBrowse) User.Key(VK_ESCAPE);
        if (dialogs.Errors.empty()) return "ACK";
        for (const String& e : dialogs.Errors)
            if (e.find(SServiceTaken) == String::npos) return "OTHER " + Joined(dialogs.Errors);
        return "TOLD";
    }
    static String Joined(const std::vector<String>& texts) {
        String out;
        for (const String& t : texts) out += "[" + t + "]";
        return out;
    }
};

// Run by the parent only (EFV_MANY_* set): one host's day.
TEST_P(ManyHostsTest, DISABLED_OneHost) {
    const String table = Env("EFV_MANY_TABLE");
    ASSERT_FALSE(table.empty()) << "run by ManyHostsTest.TwentyHostsLoseNoRowAndEachCollisionIsToldToTheLosers";
    const int index = std::atoi(Env("EFV_MANY_INDEX").c_str());
    std::ofstream out(Env("EFV_MANY_OUT"));
    TRecordingDialogs dialogs;
    // Keys of its own: its date and two services of it ("dd/mm/yyyy 00001 00004").
    std::istringstream own(Env("EFV_MANY_OWN"));
    String date, first, second;
    own >> date >> first >> second;
    ASSERT_TRUE(EnterDate(date)) << Joined(dialogs.Errors);
    for (const String& service : {first, second})
        out << Post(dialogs, service, index + 1) << " " << date << " " << service << " " << index + 1 << std::endl;
    // Then, all together, the shared keys.
    for (int waited = 0; !FileExists(Env("EFV_MANY_GO")); waited += 5) {
        ASSERT_LT(waited, 180000) << "the parent never said go";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(EnterDate(SharedDate)) << Joined(dialogs.Errors);
    for (const char* service : SharedServices)
        out << Post(dialogs, service, index + 1) << " " << SharedDate << " " << service << " " << index + 1
            << std::endl;
}

TEST_P(ManyHostsTest, TwentyHostsLoseNoRowAndEachCollisionIsToldToTheLosers) {
    CloseScreen();  // the parent only reads and writes the table
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const String table = FTable;
    // Every host a date of its own, and two of the services branch 001 withdrew on it.
    std::vector<std::pair<TDateTime, std::vector<String>>> dates;
    {
        TADOIBQuery q(nullptr);
        q.SetADOConnection(dtmDBGeral->adcGeral);
        q.SQL()->SetLines({"SELECT DISTINCT DTRETIRADA, CDSERVFILI FROM RETIRADA WHERE CDFILIAL = '001'",
                           "ORDER BY DTRETIRADA, CDSERVFILI"});
        auto* d = new TADOIBDateTimeField(&q);
        d->SetFieldName("DTRETIRADA");
        d->SetDataSet(&q);
        auto* s = new TADOIBStringField(&q);
        s->SetFieldName("CDSERVFILI");
        s->SetDataSet(&q);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const TDateTime when = d->AsDateTime();
            if (DateToStr(when) == SharedDate) continue;
            if (dates.empty() || dates.back().first != when) dates.push_back({when, {}});
            dates.back().second.push_back(s->AsString());
        }
    }
    std::vector<std::pair<TDateTime, std::vector<String>>> usable;
    for (auto& d : dates)
        if (d.second.size() >= 2) usable.push_back(d);
    ASSERT_GE(usable.size(), static_cast<size_t>(Hosts));

    const String go = dir.filePath("go").toStdString();
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < Hosts; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("EFV_MANY_TABLE", QString::fromStdString(table));
        env.insert("EFV_MANY_SQLITE", QString::fromStdString(Connection->SqlitePath()));
        env.insert("EFV_MANY_INDEX", QString::number(i));
        env.insert("EFV_MANY_OUT", dir.filePath(QString("host%1.txt").arg(i)));
        env.insert("EFV_MANY_GO", QString::fromStdString(go));
        env.insert(
            "EFV_MANY_OWN",
            QString::fromStdString(DateToStr(usable[i].first) + " " + usable[i].second[0] + " " + usable[i].second[1]));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        const String filter = "--gtest_filter=*ManyHostsTest.DISABLED_OneHost/" + ScreenParamName(GetParam());
        p->start(QString::fromStdString(ParamStr(0)),
                 {QString::fromStdString(filter), "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(p->waitForStarted());
        hosts.push_back(std::move(p));
    }
    // Every host has its own rows posted (two lines in its file) before all of them go at once.
    for (int i = 0; i < Hosts; ++i) {
        const String file = dir.filePath(QString("host%1.txt").arg(i)).toStdString();
        for (int waited = 0; waited < 120000; waited += 10) {
            std::ifstream in(file);
            int lines = 0;
            for (String line; std::getline(in, line);) ++lines;
            if (lines >= 2 || hosts[i]->state() == QProcess::NotRunning) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::ofstream(go).put('1');
    for (auto& p : hosts) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitCode(), 0) << "a host's test failed";
    }

    // What the hosts saw, against what the table holds.
    std::map<String, std::vector<int>> acked, told;  // "date service" -> the hosts
    for (int i = 0; i < Hosts; ++i) {
        std::ifstream in(dir.filePath(QString("host%1.txt").arg(i)).toStdString());
        int lines = 0;
        for (String word, date, service; in >> word >> date >> service;) {
            int value = 0;
            in >> value;
            ++lines;
            const String key = date + " " + service;
            if (word == "ACK")
                acked[key].push_back(value);
            else if (word == "TOLD")
                told[key].push_back(value);
            else
                ADD_FAILURE() << "host " << i << " was shown something else for " << key;
        }
        EXPECT_EQ(lines, 4) << "host " << i;
    }
    std::map<String, std::vector<double>> stored;
    for (const TCountRow& row : ReadStored()) stored[DateToStr(row.Data) + " " + row.Servico].push_back(row.Clientes);
    size_t ownKeys = 0;
    for (const auto& [key, values] : acked) {
        ASSERT_EQ(stored[key].size(), 1u) << key << ": in the table once";
        if (key.rfind(SharedDate, 0) == 0) continue;
        ++ownKeys;
        EXPECT_EQ(stored[key][0], values.at(0)) << key;
    }
    EXPECT_EQ(ownKeys, static_cast<size_t>(2 * Hosts)) << "every host's own rows went through";
    for (const char* service : SharedServices) {
        const String key = String(SharedDate) + " " + service;
        ASSERT_EQ(acked[key].size(), 1u) << key << ": one host's post went through";
        EXPECT_EQ(told[key].size(), static_cast<size_t>(Hosts - 1)) << key << ": every other host was told";
        ASSERT_EQ(stored[key].size(), 1u) << key;
        EXPECT_EQ(stored[key][0], acked[key][0]) << key << ": the row is the one acknowledged";
    }
    EXPECT_EQ(ReadStored().size(), static_cast<size_t>(2 * Hosts + 2));
}

INSTANTIATE_TEST_SUITE_P(Engines, ManyHostsTest,
                         ::testing::Values(TScreenParam(TTestEngine::Sqlite, csDatabase),
                                           TScreenParam(TTestEngine::Postgres, csDatabase)),
                         [](const auto& info) { return ScreenParamName(info.param); });

}  // namespace
