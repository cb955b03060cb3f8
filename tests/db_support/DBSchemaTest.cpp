// The shared database on both engines: the schema and the demo data load, the screen's two queries run
// with bound parameters, and a date-time read from the date query, bound back as a parameter, finds
// that date's withdrawals (the date round trip), in any local time zone.

#include "tests/db_support/DBTestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The date query exactly as the screen holds it, its lines joined with line breaks.
const QString DateQuerySql =
    QStringList{
        "SELECT  DISTINCT RET.DTRETIRADA",
        " FROM RETIRADA RET",
        "WHERE CDFILIAL       =  :P_CDFILIAL",
        " ORDER BY RET.DTRETIRADA",
        "",
        " ",
        " ",
    }
        .join('\n');

// The service query with its branch condition qualified: both tables have a CDFILIAL column, and
// SQLite and PostgreSQL both refuse the unqualified name as ambiguous.
const QString ServiceQuerySql =
    QStringList{
        "SELECT   RET.DTRETIRADA, RET.CDSERVFILI, SERV.NMSERVICO",
        " FROM RETIRADA RET, SERVICO SERV",
        "WHERE RET.CDFILIAL        =  :P_CDFILIAL",
        "  AND RET.CDFILIAL         = SERV.CDFILIAL",
        "  AND RET.CDSERVFILI    = SERV.CDSERVFILI",
        "  AND RET.DTRETIRADA = :P_DTRETIRADA",
    }
        .join('\n');

QDateTime Midnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

class DbSchemaTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    void SetUp() override { Open(); }

    void Open() {
        FConn.reset();
        FConn = std::make_unique<TTestConnection>(GetParam());
        ASSERT_TRUE(FConn->IsOpen());
    }

    int Count(const QString& sql) {
        QSqlQuery q(FConn->Database());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::vector<QDateTime> Dates(const QString& branch) {
        QSqlQuery q(FConn->Database());
        EXPECT_TRUE(q.prepare(DateQuerySql)) << q.lastError().text().toStdString();
        q.bindValue(":P_CDFILIAL", branch);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        std::vector<QDateTime> out;
        while (q.next()) out.push_back(q.value(0).toDateTime());
        return out;
    }

    // Service codes (in code order) withdrawn by the branch at the bound date-time, with their names.
    std::multimap<QString, QString> Services(const QString& branch, const QDateTime& when) {
        QSqlQuery q(FConn->Database());
        EXPECT_TRUE(q.prepare(ServiceQuerySql)) << q.lastError().text().toStdString();
        q.bindValue(":P_CDFILIAL", branch);
        q.bindValue(":P_DTRETIRADA", when);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        std::multimap<QString, QString> out;
        while (q.next()) {
            EXPECT_EQ(q.value(0).toDateTime(), when) << "row of another date-time";
            out.emplace(q.value(1).toString(), q.value(2).toString());
        }
        return out;
    }

    std::unique_ptr<TTestConnection> FConn;
};

TEST_P(DbSchemaTest, DemoDataLoads) {
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FILIAL"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SERVICO"), 24);
    EXPECT_GT(Count("SELECT COUNT(*) FROM RETIRADA WHERE CDFILIAL = '001'"), 300);
    EXPECT_GT(Count("SELECT COUNT(*) FROM RETIRADA WHERE CDFILIAL = '002'"), 300);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RETIRADA WHERE CDFILIAL = '003'"), 0);
    // Every withdrawal names a service of its branch, so the service query's join drops none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RETIRADA RET WHERE NOT EXISTS (SELECT 1 FROM SERVICO SERV"
                    " WHERE SERV.CDFILIAL = RET.CDFILIAL AND SERV.CDSERVFILI = RET.CDSERVFILI)"),
              0);
}

TEST_P(DbSchemaTest, TextsComeBackAsStoredInUtf8) {
    QSqlQuery q(FConn->Database());
    ASSERT_TRUE(q.prepare("SELECT NMSERVICO FROM SERVICO WHERE CDFILIAL = :F AND CDSERVFILI = :S"));
    q.bindValue(":F", QString("001"));
    q.bindValue(":S", QString("00002"));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    // Longer than the screen's 20 characters, with non-ASCII letters: stored whole.
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8("Manutenção preventiva de equipamentos"));
}

TEST_P(DbSchemaTest, DateQueryListsTheBranchDatesInOrderAtMidnight) {
    const std::vector<QDateTime> dates = Dates("001");
    ASSERT_EQ(dates.size(), 105u);  // the Mondays and Thursdays of 2026
    EXPECT_EQ(dates.front(), Midnight(2026, 1, 1));
    EXPECT_EQ(dates.back(), Midnight(2026, 12, 31));
    for (size_t i = 0; i < dates.size(); ++i) {
        ASSERT_TRUE(dates[i].isValid()) << "row " << i;
        EXPECT_EQ(dates[i].time(), QTime(0, 0)) << dates[i].toString(Qt::ISODate).toStdString();
        const int dow = dates[i].date().dayOfWeek();
        EXPECT_TRUE(dow == Qt::Monday || dow == Qt::Thursday) << dates[i].toString(Qt::ISODate).toStdString();
        if (i > 0) {
            EXPECT_LT(dates[i - 1], dates[i]) << "not distinct and ascending at row " << i;
        }
    }
    EXPECT_TRUE(Dates("003").empty());
    EXPECT_TRUE(Dates("999").empty());
}

TEST_P(DbSchemaTest, BoundDateTimeFindsTheWithdrawalsOfThatDate) {
    const auto services = Services("001", Midnight(2026, 1, 5));
    // One row per withdrawal: 00003 was withdrawn twice that day.
    EXPECT_EQ(services.size(), 6u);
    EXPECT_EQ(services.count("00003"), 2u);
    ASSERT_EQ(services.count("00002"), 1u);
    EXPECT_EQ(services.find("00002")->second, QString::fromUtf8("Manutenção preventiva de equipamentos"));
    // The other branch's withdrawals of the same date stay out.
    EXPECT_EQ(Services("002", Midnight(2026, 1, 5)).size(), 5u);
}

TEST_P(DbSchemaTest, BoundDateTimeMatchesOnlyTheExactValue) {
    struct TCase {
        const char* What;
        QDateTime When;
    };
    const TCase cases[] = {
        {"a day without withdrawals", Midnight(2026, 1, 6)},
        {"noon of a withdrawal date", QDateTime(QDate(2026, 1, 5), QTime(12, 0))},
        {"one millisecond after midnight", QDateTime(QDate(2026, 1, 5), QTime(0, 0, 0, 1))},
        {"the day before", Midnight(2026, 1, 4)},
        {"the same day a year earlier", Midnight(2025, 1, 5)},
    };
    for (const TCase& c : cases) EXPECT_TRUE(Services("001", c.When).empty()) << c.What;
}

TEST_P(DbSchemaTest, EveryDateReadBackFindsItsWithdrawals) {
    const std::vector<QDateTime> dates = Dates("002");
    ASSERT_FALSE(dates.empty());
    for (const QDateTime& d : dates) EXPECT_GE(Services("002", d).size(), 3u) << d.toString(Qt::ISODate).toStdString();
}

// The client's local zone must not move dates: a local midnight bound as a parameter still finds the
// rows stored for that date, and dates read back keep their day and midnight.
TEST_P(DbSchemaTest, DateRoundTripHoldsInEveryLocalTimeZone) {
    for (const char* zone :
         {"UTC", "America/Sao_Paulo", "America/Manaus", "Asia/Tokyo", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        TScopedTimeZone tz(zone);
        Open();  // the session time zone follows the process's when the connection opens
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<QDateTime> dates = Dates("001");
        ASSERT_EQ(dates.size(), 105u);
        EXPECT_EQ(dates.front(), Midnight(2026, 1, 1));
        EXPECT_EQ(dates.front().date(), QDate(2026, 1, 1));
        EXPECT_EQ(dates.front().time(), QTime(0, 0));
        EXPECT_EQ(Services("001", Midnight(2026, 1, 5)).size(), 6u);
        EXPECT_EQ(Services("001", dates[1]).size(), Services("001", Midnight(2026, 1, 5)).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbSchemaTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres),
                         [](const auto& info) { return std::string(TestEngineName(info.param)); });

// The statements of a .sql file run in order; an error names the file and the statement's line.
TEST(ExecSqlFileTest, ReportsTheFailingStatementWithItsLine) {
    TTestConnection conn(TTestEngine::Sqlite);
    ASSERT_TRUE(conn.IsOpen());
    const std::string path = conn.SqlitePath() + ".sql";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "-- a comment; with a semicolon\n"
            "CREATE TABLE T (A TEXT);\n"
            "INSERT INTO T VALUES ('x;y'), ('it''s');\n"
            "\n"
            "INSERT INTO NOPE VALUES (1);\n"
            "INSERT INTO T VALUES ('never');\n",
            f);
        std::fclose(f);
    }
    const ::testing::AssertionResult r = ExecSqlFile(conn.Database(), path);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find(path + ":5:"), std::string::npos) << r.message();
    QSqlQuery q(conn.Database());
    ASSERT_TRUE(q.exec("SELECT A FROM T ORDER BY A"));
    QStringList values;
    while (q.next()) values << q.value(0).toString();
    EXPECT_EQ(values, (QStringList{"it's", "x;y"}));
}

TEST(ExecSqlFileTest, MissingFileIsAnError) {
    TTestConnection conn(TTestEngine::Sqlite);
    ASSERT_TRUE(conn.IsOpen());
    const ::testing::AssertionResult r = ExecSqlFile(conn.Database(), SourcePath("db/no-such-file.sql"));
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("no-such-file.sql"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
