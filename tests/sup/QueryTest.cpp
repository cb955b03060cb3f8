// TADOIBQuery against both engines: the screen's two statements, bound parameters (a quote in a branch
// code is data, never SQL), exact dates both ways, the statement prepared once, fields and errors.
#include "host/sup/ADOIBQuery.h"
#include "tests/sup/SupDb.h"
#include "vcl/rtl/Utf8.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

namespace {

// Runs the query component against SQLite and PostgreSQL through one connection and the two
// statements of the screen. SetUp configures the connection for the engine under test and builds
// both queries on it; Dates and Services then close, bind, open and read them, so a test can chain
// the two by feeding a date read by the first into the second. Parameters have to be set while the
// query is closed and before Open. Components belong to FRoot, so the tests free nothing
// themselves.
class QueryTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    void SetUp() override {
        FConnection = new TADOConnection(&FRoot);
        FConnection->SetName("adcGeral");
        // A failed ASSERT only returns from this function. A derived SetUp that calls this one has
        // to ask HasFatalFailure before it uses the queries, which would still be null.
        ASSERT_TRUE(ConfigureTestConnection(*FConnection, GetParam()));

        FDates = NewScreenDateQuery(&FRoot, FConnection);
        FServ = NewScreenServiceQuery(&FRoot, FConnection);
    }

    // The query comes back closed, with its text set and its parameters not yet given values;
    // FRoot owns it, so a caller may drop the pointer.
    TADOIBQuery* NewQuery(const char* name, const std::vector<String>& sql) {
        auto* q = new TADOIBQuery(&FRoot);
        q->SetName(name);
        q->SetADOConnection(FConnection);
        q->SQL()->SetLines(sql);
        return q;
    }

    // Closes first because the query may still be open from an earlier call with another branch.
    // It is left open after the last row, and the Locate and prepare-count tests go on working
    // with that open result.
    std::vector<TDateTime> Dates(const String& branch) {
        FDates->Close();
        FDates->ParamByName("P_CDFILIAL").SetAsString(branch);
        FDates->Open();
        std::vector<TDateTime> out;
        for (FDates->First(); !FDates->Eof(); FDates->Next())
            out.push_back(FDates->FieldByName("DTRETIRADA")->AsDateTime());
        return out;
    }

    // The service codes withdrawn by the branch on the date, one per withdrawal.
    std::vector<String> Services(const String& branch, TDateTime date) {
        FServ->Close();
        FServ->ParamByName("P_CDFILIAL").SetAsString(branch);
        FServ->ParamByName("P_DTRETIRADA").SetAsDateTime(date);
        FServ->Open();
        std::vector<String> out;
        for (FServ->First(); !FServ->Eof(); FServ->Next()) {
            // A mismatch is recorded without stopping the loop, so the caller still gets the full
            // list and its own count check also runs.
            EXPECT_EQ(FServ->FieldByName("DTRETIRADA")->AsDateTime(), date) << "a row of another date";
            out.push_back(FServ->FieldByName("CDSERVFILI")->AsString());
        }
        return out;
    }

    TComponent FRoot{nullptr};  // owns everything, destroyed last-created first
    TADOConnection* FConnection = nullptr;
    TADOIBQuery* FDates = nullptr;
    TADOIBQuery* FServ = nullptr;
};

TEST_P(QueryTest, DateQueryListsEachDateOnceEarliestFirstAtMidnight) {
    const std::vector<TDateTime> dates = Dates("001");
    // The count agrees with one date for each Monday and Thursday of 2026: 52 Mondays and 53
    // Thursdays make 105. January 1 and December 31 are both Thursdays.
    ASSERT_EQ(dates.size(), 105u);
    EXPECT_EQ(dates.front(), EncodeDate(2026, 1, 1));
    EXPECT_EQ(dates.back(), EncodeDate(2026, 12, 31));
    for (size_t i = 0; i < dates.size(); ++i) {
        // A TDateTime is a count of days whose fraction is the time of day, so a value equal to
        // its own integral part is a midnight. The comparison is exact on purpose: a tiny rounding
        // error would make later equality searches miss.
        EXPECT_EQ(dates[i].Value, std::trunc(dates[i].Value)) << "not a midnight: " << dates[i].Value;
        if (i) {
            // Strictly less proves two things at once, the ascending order and that no date comes
            // twice.
            EXPECT_LT(dates[i - 1], dates[i]);
        }
    }
    EXPECT_TRUE(Dates("003").empty());  // a branch without withdrawals
}

TEST_P(QueryTest, EveryDateReadBackFindsItsServices) {
    const std::vector<TDateTime> dates = Dates("002");
    ASSERT_FALSE(dates.empty());
    // Each value goes from the result of one query straight into a parameter of the other, which
    // selects by equality. A conversion that lost even a fraction of a second in either direction
    // would return no rows here.
    for (TDateTime d : dates) EXPECT_GE(Services("002", d).size(), 3u) << DateToStr(d);
}

TEST_P(QueryTest, BoundDateFindsEveryWithdrawalOfThatDateOnly) {
    const std::vector<String> services = Services("001", EncodeDate(2026, 1, 5));
    EXPECT_EQ(services.size(), 6u);
    EXPECT_EQ(std::count(services.begin(), services.end(), "00003"), 2);  // withdrawn twice that day
    // Adding 0.5 to the day number gives 12:00 of the same day. The empty result shows that the
    // time of day takes part in the comparison and that the parameter is not cut to a date.
    EXPECT_TRUE(Services("001", TDateTime(EncodeDate(2026, 1, 5).Value + 0.5)).empty());  // noon is another value
    EXPECT_TRUE(Services("001", EncodeDate(2026, 1, 6)).empty());  // a Tuesday
}

TEST_P(QueryTest, DatesRoundTripInEveryLocalTimeZone) {
    // The zones reach from UTC-11 to UTC+14. If a local-time conversion slipped in on one side
    // only, midnight would move by hours and often to a neighbouring day, so the first date or the
    // count of services would change.
    for (const char* zone : {"UTC", "America/Sao_Paulo", "Asia/Tokyo", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        TScopedTimeZone tz(zone);
        // Closing has to follow the change of zone and precede the next read. Opening the query in
        // Dates connects again, so the new session starts under the zone of this pass.
        FConnection->Close();  // the session takes the process's zone when it connects
        const std::vector<TDateTime> dates = Dates("001");
        ASSERT_EQ(dates.size(), 105u);
        EXPECT_EQ(dates.front(), EncodeDate(2026, 1, 1));
        EXPECT_EQ(Services("001", dates[1]).size(), 6u);  // 2026-01-05, read back and bound again
    }
}

TEST_P(QueryTest, LocateFindsTheExactDateOnly) {
    // Called for its side effect: it leaves the date query open on branch 001, and Locate searches
    // that result.
    Dates("001");
    EXPECT_TRUE(FDates->Locate("DTRETIRADA", Variant(EncodeDate(2026, 1, 8)), TLocateOptions{}));
    EXPECT_EQ(FDates->FieldByName("DTRETIRADA")->AsDateTime(), EncodeDate(2026, 1, 8));
    // January 6 has no withdrawals and 0.25 is 06:00 on a day that has some. Both must miss, so
    // Locate neither goes to the nearest date nor ignores the time.
    EXPECT_FALSE(FDates->Locate("DTRETIRADA", Variant(EncodeDate(2026, 1, 6)), TLocateOptions{}));
    EXPECT_FALSE(
        FDates->Locate("DTRETIRADA", Variant(TDateTime(EncodeDate(2026, 1, 8).Value + 0.25)), TLocateOptions{}));
}

// A branch code holding a quote and SQL is a value like any other: it matches no branch, and the
// statement and the tables are as they were.
TEST_P(QueryTest, QuoteInABranchCodeIsDataNotSql) {
    // The values try an always-true condition, a second statement that deletes, a lone quote that
    // would break the syntax, and a backslash before the quote, which matters where backslash is
    // an escape character.
    for (const char* evil : {"001' OR '1'='1", "001'; DELETE FROM RETIRADA; --", "'", "001\\' OR 1=1 --"}) {
        SCOPED_TRACE(evil);
        EXPECT_TRUE(Dates(evil).empty());
        EXPECT_TRUE(Services(evil, EncodeDate(2026, 1, 5)).empty());
    }
    // Read after the loop because an empty result alone would not reveal a DELETE that had run.
    // The full counts show that the rows are still there and that both queries still work.
    EXPECT_EQ(Dates("001").size(), 105u);
    EXPECT_EQ(Services("001", EncodeDate(2026, 1, 5)).size(), 6u);
}

TEST_P(QueryTest, StatementIsPreparedOnceAcrossCloseAndOpen) {
    Dates("001");
    // Another parameter value is no new statement: two branches and one plain reopening, three
    // openings in all, still count as one preparation.
    Dates("002");
    FDates->Close();
    FDates->Open();
    EXPECT_EQ(FDates->PrepareCount(), 1);

    FDates->Close();
    // Replaces one line of the text, turning the order around. The new text has to be prepared,
    // hence 2, and the last date of the year now comes first.
    FDates->SQL()->SetStrings(3, " ORDER BY RET.DTRETIRADA DESC");
    EXPECT_EQ(FDates->ParamByName("P_CDFILIAL").AsString(), "002");  // a new text keeps the value
    FDates->Open();
    EXPECT_EQ(FDates->PrepareCount(), 2);
    EXPECT_EQ(FDates->FieldByName("DTRETIRADA")->AsDateTime(), EncodeDate(2026, 12, 31));

    FConnection->Close();  // a new session needs its own statement
    FDates->Close();
    FDates->Open();
    // The text has not changed since the second preparation, so the count goes to 3 because of the
    // new session alone. A prepared statement belongs to the session that made it and cannot
    // outlive it.
    EXPECT_EQ(FDates->PrepareCount(), 3);
}

TEST_P(QueryTest, TextFieldsTakeTheColumnsDeclaredLengthAndCutNothing) {
    // SERVICO.NMSERVICO is VARCHAR(60) and CDSERVFILI VARCHAR(20) in both schemas.
    Services("001", EncodeDate(2026, 1, 5));
    // The sizes come from the table's declaration and not from the rows read: the longest name
    // checked below has 37 characters, yet Size is 60.
    EXPECT_EQ(FServ->FieldByName("NMSERVICO")->Size(), 60);
    EXPECT_EQ(FServ->FieldByName("CDSERVFILI")->Size(), 20);
    ASSERT_TRUE(FServ->Locate("CDSERVFILI", Variant("00002"), TLocateOptions{}));
    EXPECT_EQ(FServ->FieldByName("NMSERVICO")->AsString(), "Manutenção preventiva de equipamentos");
    EXPECT_EQ(FServ->FieldByName("NMSERVICO")->DisplayWidth(), 60) << "a field without a display width shows its size";
}

TEST_P(QueryTest, AGivenSizeIsKeptAndCutsLongerValues) {
    auto* name = dynamic_cast<TADOIBStringField*>(FServ->FieldByName("NMSERVICO"));
    ASSERT_NE(name, nullptr);
    // Set before the query opens, and Open must not replace it with the declared 60.
    name->SetGivenSize(20);
    Services("001", EncodeDate(2026, 1, 5));
    EXPECT_EQ(name->Size(), 20);
    ASSERT_TRUE(FServ->Locate("CDSERVFILI", Variant("00002"), TLocateOptions{}));
    // "Manutenção" is 10 characters, the blank 1 and "preventiv" 9, which makes 20 characters in
    // 22 bytes. Cutting by bytes would lose two more letters and could split an accented one.
    EXPECT_EQ(name->AsString(), "Manutenção preventiv");  // 20 characters, two of them two bytes each
}

TEST_P(QueryTest, AColumnWithoutADeclaredLengthTakesTheLongestValue) {
    // A renamed column and a computed one: no table column to read a length from.
    TADOIBQuery* q = NewQuery("qryNomes",
                              {"SELECT CDSERVFILI AS CODIGO, NMSERVICO || ' (' || CDFILIAL || ')' AS ROTULO",
                               "FROM SERVICO WHERE CDFILIAL = :P_CDFILIAL ORDER BY CDSERVFILI"});
    // The fields are attached before Open, so these persistent fields receive the measured size,
    // and not ones made from the result.
    for (const char* n : {"CODIGO", "ROTULO"}) {
        auto* f = new TADOIBStringField(&FRoot);
        f->SetFieldName(n);
        f->SetDataSet(q);
    }
    q->ParamByName("P_CDFILIAL").SetAsString("001");
    q->Open();
    ASSERT_TRUE(q->Locate("CODIGO", Variant("00002"), TLocateOptions{}));
    // The text has 37 characters of name and 6 of " (001)", 43 in all. With the default size of 20
    // it would come out cut, so the size must be settled before values are cut to it.
    EXPECT_EQ(q->FieldByName("ROTULO")->AsString(), "Manutenção preventiva de equipamentos (001)");
    // Measured here independently, in characters as Size counts them; byte lengths would be too
    // high for names with accents.
    size_t longest = 0;
    for (q->First(); !q->Eof(); q->Next())
        longest = std::max(longest, Utf8Length(q->FieldByName("ROTULO")->AsString()));
    EXPECT_EQ(q->FieldByName("ROTULO")->Size(), static_cast<int>(longest));
    EXPECT_EQ(q->FieldByName("CODIGO")->Size(), 20) << "PostgreSQL: varchar(20); SQLite: short values, the default";
    q->Close();
    // Closed and opened for a branch without rows: nothing to measure, the default size.
    q->ParamByName("P_CDFILIAL").SetAsString("999");
    // The query was sized for longer text a moment ago. Going back to 20 shows that a measured
    // size belongs to one opening and is not carried into the next.
    q->Open();
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_EQ(q->FieldByName("ROTULO")->Size(), 20);
}

TEST_P(QueryTest, WithoutPersistentFieldsTheResultBringsItsOwn) {
    TADOIBQuery* q = NewQuery(
        "qryLivre", {"SELECT CDSERVFILI, NMSERVICO FROM SERVICO WHERE CDFILIAL = :P_CDFILIAL", "ORDER BY CDSERVFILI"});
    q->ParamByName("P_CDFILIAL").SetAsString("002");
    q->Open();
    ASSERT_EQ(q->FieldCount(), 2);
    // Letter case is ignored because PostgreSQL folds unquoted names to lower case, while SQLite
    // reports them as the statement writes them.
    EXPECT_TRUE(SameText(q->Fields(0)->FieldName(), "CDSERVFILI"));
    EXPECT_EQ(q->RecordCount(), 8);
    EXPECT_EQ(q->FieldByName("NMSERVICO")->AsString(), "Limpeza geral");
    EXPECT_TRUE(q->Locate("CDSERVFILI", Variant("00005"), TLocateOptions{}));
    EXPECT_EQ(q->FieldByName("NMSERVICO")->AsString(), "Distribuição de cestas básicas");  // longer than 20: kept
    q->Close();
    // Fields that Open made from the result go away with it. Pointers taken from Fields or
    // FieldByName on such a query must not be used after Close.
    EXPECT_EQ(q->FieldCount(), 0);
}

TEST_P(QueryTest, DatabaseErrorNamesTheQueryAndLeavesItClosed) {
    TADOIBQuery* q = NewQuery("qryErrada", {"SELECT X FROM TABELA_QUE_NAO_EXISTE WHERE A = :P_A"});
    try {
        q->Open();
        FAIL() << "opened a query over a missing table";
    } catch (const EDatabaseError& e) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix. The
        // size check after it demands that something follows the prefix, namely the cause.
        EXPECT_EQ(e.Message().rfind("Erro ao abrir a consulta qryErrada: ", 0), 0u) << e.Message();
        EXPECT_GT(e.Message().size(), String("Erro ao abrir a consulta qryErrada: ").size());
    }
    // Active must be false after the exception, so that the caller can correct the query and open
    // it again without closing it first.
    EXPECT_FALSE(q->Active());
}

TEST_P(QueryTest, PersistentFieldWithoutItsColumnIsAnError) {
    // Adds to the date query a field whose column its result lacks. The mismatch has to surface at
    // Open, naming the field, instead of leaving a field that is silently empty.
    auto* f = new TADOIBStringField(&FRoot);
    f->SetFieldName("NMFILIAL");
    f->SetDataSet(FDates);
    FDates->ParamByName("P_CDFILIAL").SetAsString("001");
    try {
        FDates->Open();
        FAIL() << "opened with a field the result does not have";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("NMFILIAL"), String::npos) << e.Message();
    }
    EXPECT_FALSE(FDates->Active());
}

TEST_P(QueryTest, MissingConnectionOrDatabaseIsAClearError) {
    TADOIBQuery* q = NewQuery("qrySemConexao", ScreenDateSql());
    // NewQuery has already attached the shared connection, so it is taken away again; the
    // statement itself is a good one, and the missing connection is the only cause of the error.
    q->SetADOConnection(nullptr);
    EXPECT_THROW(q->Open(), EDatabaseError);

    // The rest is about a path to a database file, which has no counterpart on a PostgreSQL
    // server.
    if (GetParam() != TTestEngine::Sqlite) return;
    TADOConnection missing(nullptr);
    missing.SetDriver("QSQLITE");
    missing.SetDatabaseName("/nonexistent/efetivos.db");
    try {
        missing.Open();
        FAIL() << "a missing SQLite file was opened (and would have been created)";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("/nonexistent/efetivos.db"), String::npos) << e.Message();
    }
    EXPECT_FALSE(missing.Connected());
}

// Gives each test of the suite one run per engine, with the engine's name at the end of the test
// name. GoogleTest also applies this to tests of the suite defined further down, so those need no
// instantiation of their own.
INSTANTIATE_TEST_SUITE_P(Engines, QueryTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres),
                         [](const auto& info) { return std::string(TestEngineName(info.param)); });

// ---- values read straight through the engine's client, against QtSql's reading -------------------------

// A table of every kind of value that the fields take (NULLs, dates at midnight and with a time,
// numerics with decimals, text with non-ASCII letters and empty text), read by the same query twice:
// through the engine's own client library and through QtSql. Both must give the same values, field
// types and sizes; a few values are also checked against what they must be.
class QueryConversionTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        // An ASSERT that fails in the base SetUp returns to this line as if nothing had happened.
        // Going on would use a connection that was not configured.
        if (HasFatalFailure()) return;
        const bool pg = GetParam() == TTestEngine::Postgres;
        // Works on the component's own session, because a temporary table in PostgreSQL is visible
        // only to the session that made it. For the same reason these tests must not close
        // FConnection between SetUp and their last read.
        QSqlQuery q(FConnection->Database());
        ASSERT_TRUE(q.exec(pg ? "CREATE TEMP TABLE CONVERSAO (ID integer, TX varchar(30), DT timestamp, DA date,"
                                " NU numeric(10,3), FL double precision, IT bigint, BO boolean)"
                              : "CREATE TABLE CONVERSAO (ID INTEGER, TX VARCHAR(30), DT DATETIME, DA DATE,"
                                " NU NUMERIC(10,3), FL DOUBLE, IT INTEGER, BO BOOLEAN)"))
            << q.lastError().text().toStdString();
        // Row 2 is NULL but for its key. Row 4 holds a time before day zero, day zero itself
        // (1899-12-30) and 9007199254740993, which is 2^53 + 1: a reader that passes integers
        // through a double would turn it into ...992. Row 5 has microseconds and a text that is a
        // number. Row 6 has an escaped quote and a date between blanks, which SQLite keeps as text
        // and PostgreSQL parses.
        const char* rows[] = {
            "(1, 'Manutenção çãõ ñ €', '2026-01-05T00:00:00.000', '2026-01-05', 12.345, 0.1, 42, TRUE)",
            "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "(3, '', '2026-01-05T13:45:30.250', '2026-02-28', -0.5, 1e10, -7, FALSE)",
            "(4, 'x', '1899-12-29T18:00:00.000', '1899-12-30', 1000000.125, -2.5, 9007199254740993, TRUE)",
            "(5, '12', '2026-01-05T10:00:00.123456', '2024-02-29', 0, 0, 0, FALSE)",
            "(6, 'a''b', ' 2026-01-05 ', NULL, 3, 3, 3, NULL)",
        };
        for (const char* row : rows)
            ASSERT_TRUE(q.exec(QString::fromUtf8("INSERT INTO CONVERSAO VALUES ") + QString::fromUtf8(row)))
                << row << ": " << q.lastError().text().toStdString();
    }

    // A query over the connection with the given fields (none: the result's own), reading directly or not.
    TADOIBQuery* Query(const String& sql, bool direct, const std::vector<std::pair<TFieldType, String>>& fields) {
        // The counter keeps the names apart, since Compare makes two queries per call and some
        // tests call it twice. Inside the loop below, "name" is the field's name and hides this
        // one.
        const String name = (direct ? "qryDireta" : "qryQtSql") + std::to_string(++FQueries);
        TADOIBQuery* q = NewQuery(name.c_str(), {sql});
        q->SetDirectAccess(direct);
        for (const auto& [type, name] : fields) {
            TField* f = nullptr;
            // The field's class decides the type a value is converted to, so a test can read a
            // column as another kind by naming a different type here. Types without a case of
            // their own, ftString among them, become text fields.
            switch (type) {
            case ftInteger: f = new TIntegerField(&FRoot); break;
            case ftFloat: f = new TFloatField(&FRoot); break;
            case ftBoolean: f = new TBooleanField(&FRoot); break;
            case ftDateTime: f = new TADOIBDateTimeField(&FRoot); break;
            default: f = new TADOIBStringField(&FRoot); break;
            }
            f->SetFieldName(name);
            f->SetDataSet(q);
        }
        return q;
    }

    // Opens the same statement both ways and expects the same fields and values; the direct one stays
    // open for the caller's checks.
    TADOIBQuery* Compare(const String& sql, const std::vector<std::pair<TFieldType, String>>& fields = {}) {
        TADOIBQuery* direct = Query(sql, true, fields);
        TADOIBQuery* qtsql = Query(sql, false, fields);
        direct->Open();
        qtsql->Open();
        // Without these two checks a silent fall back to QtSql would compare QtSql with itself,
        // and the tests built on Compare would pass without proving anything.
        EXPECT_TRUE(direct->ReadsDirectly()) << "the engine's client was not used";
        EXPECT_FALSE(qtsql->ReadsDirectly());
        EXPECT_EQ(direct->RecordCount(), qtsql->RecordCount());
        EXPECT_EQ(direct->FieldCount(), qtsql->FieldCount());
        // The loops below index both queries with one number and step them together, which holds
        // only for equal shapes. The difference is already reported, so the caller just gets the
        // open query back.
        if (direct->RecordCount() != qtsql->RecordCount() || direct->FieldCount() != qtsql->FieldCount()) return direct;
        for (int f = 0; f < direct->FieldCount(); ++f) {
            TField* a = direct->Fields(f);
            TField* b = qtsql->Fields(f);
            EXPECT_TRUE(SameText(a->FieldName(), b->FieldName())) << a->FieldName() << " / " << b->FieldName();
            EXPECT_EQ(a->DataType(), b->DataType()) << a->FieldName();
            EXPECT_EQ(a->Size(), b->Size()) << a->FieldName();
        }
        direct->First();
        // Only the QtSql query is asked for Eof; the direct one moves along in step, which the
        // equal record counts allow.
        for (qtsql->First(); !qtsql->Eof(); qtsql->Next(), direct->Next())
            for (int f = 0; f < direct->FieldCount(); ++f) {
                const Variant a = direct->Fields(f)->Value();
                const Variant b = qtsql->Fields(f)->Value();
                // The types are compared as well as the values, so the same number delivered once
                // as an integer and once as a double counts as a difference.
                EXPECT_TRUE(a.VarType() == b.VarType() && a == b)
                    << "row " << qtsql->RecNo() << ", " << qtsql->Fields(f)->FieldName() << ": direct '"
                    << (a.IsNull() ? "NULL" : a.AsString()) << "', QtSql '" << (b.IsNull() ? "NULL" : b.AsString())
                    << "'";
            }
        // Back to the first row, because the loop has left the query at its end and callers check
        // row by row from the start.
        direct->First();
        return direct;
    }

    int FQueries = 0;
};

TEST_P(QueryConversionTest, FieldsOfEveryKindReadTheSameAsThroughQtSql) {
    TADOIBQuery* q = Compare("SELECT ID, TX, DT, DA, NU, FL, IT, BO FROM CONVERSAO ORDER BY ID",
                             {{ftInteger, "ID"},
                              {ftString, "TX"},
                              {ftDateTime, "DT"},
                              {ftDateTime, "DA"},
                              {ftFloat, "NU"},
                              {ftFloat, "FL"},
                              {ftInteger, "IT"},
                              {ftBoolean, "BO"}});
    ASSERT_EQ(q->RecordCount(), 6);
    EXPECT_EQ(q->FieldByName("TX")->AsString(), "Manutenção çãõ ñ €");
    EXPECT_EQ(q->FieldByName("TX")->Size(), 30);
    // Compared exactly, unlike the DOUBLE_EQ checks on the numerics, because dates are searched by
    // equality.
    EXPECT_EQ(q->FieldByName("DT")->AsDateTime(), EncodeDate(2026, 1, 5)) << "a midnight is an integral day";
    EXPECT_EQ(q->FieldByName("DA")->AsDateTime(), EncodeDate(2026, 1, 5));
    EXPECT_DOUBLE_EQ(q->FieldByName("NU")->AsFloat(), 12.345);
    EXPECT_EQ(q->FieldByName("IT")->AsInteger(), 42);
    q->Next();
    for (const char* name : {"TX", "DT", "DA", "NU", "FL", "IT", "BO"})
        EXPECT_TRUE(q->FieldByName(name)->IsNull()) << name;
    q->Next();
    EXPECT_EQ(q->FieldByName("TX")->AsString(), "");
    EXPECT_FALSE(q->FieldByName("TX")->IsNull()) << "empty text is no NULL";
    // 13:45:30.25 is 49530.25 seconds, about 0.57327 of a day. The expected value is computed with
    // a single division, and the reader must arrive at the very same double.
    EXPECT_EQ(q->FieldByName("DT")->AsDateTime(),
              TDateTime(EncodeDate(2026, 1, 5).Value + (13 * 3600 + 45 * 60 + 30.25) / 86400.0));
    EXPECT_DOUBLE_EQ(q->FieldByName("NU")->AsFloat(), -0.5);
    q->Next();
    // Before day zero the whole part is negative but the fraction still counts forward from
    // midnight: December 29 is day -1 and 18:00 is 0.75, written together as -1.75. Plain
    // arithmetic would give -0.25, which is 06:00 of day zero.
    EXPECT_EQ(q->FieldByName("DT")->AsDateTime(), TDateTime(-1.75)) << "18:00 of the day before the base date";
    EXPECT_EQ(q->FieldByName("DA")->AsDateTime(), TDateTime(0.0));
    EXPECT_DOUBLE_EQ(q->FieldByName("NU")->AsFloat(), 1000000.125);
}

TEST_P(QueryConversionTest, ValuesReadAsAnotherKindConvertTheSameAsThroughQtSql) {
    // Each alias pairs a column with a field of another kind, such as a date read as text or a
    // text read as a date. No fixed results are expected, as they may differ between the engines;
    // what counts is that both ways of reading agree within one engine.
    Compare(
        "SELECT ID, DT AS DT_TX, DA AS DA_TX, NU AS NU_TX, FL AS FL_TX, IT AS IT_TX, IT AS IT_FL, FL AS FL_IN,"
        " TX AS TX_DT, TX AS TX_IN, NU AS NU_IN FROM CONVERSAO ORDER BY ID",
        {{ftInteger, "ID"},
         {ftString, "DT_TX"},
         {ftString, "DA_TX"},
         {ftString, "NU_TX"},
         {ftString, "FL_TX"},
         {ftString, "IT_TX"},
         {ftFloat, "IT_FL"},
         {ftInteger, "FL_IN"},
         {ftDateTime, "TX_DT"},
         {ftInteger, "TX_IN"},
         {ftInteger, "NU_IN"}});
}

TEST_P(QueryConversionTest, FieldsMadeFromTheResultAreTheSameAsThroughQtSql) {
    // With no fields given, both queries make their own, so this compares the choice of field type
    // and size for each column as well as the values.
    TADOIBQuery* q = Compare("SELECT * FROM CONVERSAO ORDER BY ID");
    ASSERT_EQ(q->FieldCount(), 8);
    EXPECT_EQ(q->FieldByName("NU")->DataType(), ftFloat);
    EXPECT_EQ(q->FieldByName("IT")->DataType(), ftInteger);
    // Computed columns have no declaration in a table to take a type or length from. The six rows
    // differ in TX and NU, so each forms its own group and N is 1 throughout.
    Compare("SELECT TX || '!' AS ROTULO, NU * 2 AS DOBRO, COUNT(*) AS N FROM CONVERSAO GROUP BY TX, NU ORDER BY 1");
}

TEST_P(QueryConversionTest, AnEmptyResultIsTheSameAsThroughQtSql) {
    // No rows means no values to derive anything from, yet Compare still checks the field names,
    // types and sizes of both queries.
    TADOIBQuery* q = Compare("SELECT ID, TX, DT FROM CONVERSAO WHERE ID < 0",
                             {{ftInteger, "ID"}, {ftString, "TX"}, {ftDateTime, "DT"}});
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_TRUE(q->Eof());
    Compare("SELECT * FROM CONVERSAO WHERE ID < 0");
}

// A bound date-time finds the same rows both ways, at midnight and with a time of day.
TEST_P(QueryConversionTest, BoundParametersSelectTheSameRows) {
    for (TDateTime when :
         {EncodeDate(2026, 1, 5), TDateTime(EncodeDate(2026, 1, 5).Value + (13 * 3600 + 45 * 60 + 30.25) / 86400.0)}) {
        for (bool direct : {true, false}) {
            // Midnight finds row 1 and 13:45:30.25 finds row 3. Row 6 is shut out by its ID
            // because PostgreSQL reads its date as the same midnight, while SQLite keeps the
            // blanks and would not match. Row 2 drops out by itself, as a comparison with NULL is
            // never true.
            TADOIBQuery* q = Query("SELECT ID FROM CONVERSAO WHERE DT = :P_DT AND TX <> :P_TX AND ID < 6", direct,
                                   {{ftInteger, "ID"}});
            q->ParamByName("P_DT").SetAsDateTime(when);
            // A text with non-ASCII letters that equals no stored one: it filters nothing out, but
            // it has to travel as a second parameter next to the date.
            q->ParamByName("P_TX").SetAsString("çãõ");
            q->Open();
            ASSERT_EQ(q->RecordCount(), 1) << (direct ? "direct" : "QtSql") << " " << when.Value;
            EXPECT_EQ(q->FieldByName("ID")->AsInteger(), when == EncodeDate(2026, 1, 5) ? 1 : 3);
        }
    }
}

// A derived fixture is a suite of its own for GoogleTest and does not take over the instantiation
// of QueryTest.
INSTANTIATE_TEST_SUITE_P(Engines, QueryConversionTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres),
                         [](const auto& info) { return std::string(TestEngineName(info.param)); });

// The engine's own client also reports a wrong statement, with its own words, and the query stays closed.
TEST_P(QueryTest, AWrongStatementThroughTheEnginesClientIsAnError) {
    // Both ways of reading have to fail alike. The connection check after each pass matters
    // because the next pass, and a user's next query, go through the same session.
    for (bool direct : {true, false}) {
        TADOIBQuery* q = NewQuery(direct ? "qryDireta" : "qryQtSql", {"SELECT NAO_EXISTE FROM SERVICO"});
        q->SetDirectAccess(direct);
        try {
            q->Open();
            ADD_FAILURE() << "opened a query over a missing column";
        } catch (const EDatabaseError& e) {
            // Lower-cased before the search because PostgreSQL folds the unquoted name to lower
            // case in its message, while SQLite repeats it as written.
            EXPECT_NE(Utf8LowerCase(e.Message()).find("nao_existe"), String::npos) << e.Message();
        }
        EXPECT_FALSE(q->Active());
        EXPECT_TRUE(FConnection->Connected()) << "a wrong statement is no lost connection";
    }
}

// ---- without a database ------------------------------------------------------------------------------

TEST_P(QueryTest, ATextParameterHoldingNulIsRefusedBeforeItReachesTheDriver) {
    // libpq would take "001" and return branch 001's dates; SQLite would bind the whole text.
    const String withNul("001\0x", 5);
    // The text is five characters, "001", NUL and "x". It is tried with a declared text type and
    // with no type at all, so the check must hold whether or not the parameter's type was
    // declared.
    for (TFieldType type : {ftString, ftUnknown}) {
        FDates->Close();
        FDates->ParamByName("P_CDFILIAL").SetDataType(type);
        FDates->ParamByName("P_CDFILIAL").SetValue(Variant(withNul));
        try {
            FDates->Open();
            ADD_FAILURE() << "a text holding NUL was bound";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(),
                      "O valor do parâmetro 'P_CDFILIAL' da consulta qryDataEfe contém um caractere "
                      "nulo e não pode ser enviado ao banco de dados");
        }
        EXPECT_FALSE(FDates->Active());
        // Zero holds on the second pass too, so neither attempt got as far as preparing the
        // statement.
        EXPECT_EQ(FDates->PrepareCount(), 0) << "refused before the driver saw the statement";
    }
    // Dates sets the parameter anew and opens the same query object, which shows that two refused
    // openings left nothing behind that blocks it.
    EXPECT_EQ(Dates("001").size(), 105u) << "the same query with a sound value";
}

// ---- the write path: ExecSQL with bound parameters, transactions on TIBTransaction ------------------

class QueryWriteTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        if (HasFatalFailure()) return;
        // A table of this session's own on the shared server; SQLite's file is the test's alone.
        const bool pg = GetParam() == TTestEngine::Postgres;
        // The table is created on the session that the inserts and reads will use. Closing
        // FConnection would drop it on PostgreSQL.
        QSqlQuery q(FConnection->Database());
        ASSERT_TRUE(
            q.exec(pg ? "CREATE TEMP TABLE ESCRITA (CD varchar(5) PRIMARY KEY, DT timestamp, QT double precision)"
                      : "CREATE TABLE ESCRITA (CD VARCHAR(5) PRIMARY KEY, DT DATETIME, QT DOUBLE)"))
            << q.lastError().text().toStdString();
        FTransaction = new TIBTransaction(&FRoot);
        FTransaction->SetName("ibtTeste");
        FTransaction->SetADOConnection(FConnection);
        FInsert = NewQuery("qryInsere", {"INSERT INTO ESCRITA (CD, DT, QT)", "VALUES (:CD, :DT, :QT)"});
        // Query and transaction are attached to the same connection, so the writes fall inside
        // whatever FTransaction has started.
        FInsert->SetTransaction(FTransaction);
        FInsert->ParamByName("CD").SetDataType(ftString);
        FInsert->ParamByName("DT").SetDataType(ftDateTime);
        FInsert->ParamByName("QT").SetDataType(ftFloat);
    }
    // Returns the number of rows the statement touched, 1 for a successful insert. The one FInsert
    // is used again and again with new values, and a failure comes as an exception and not as 0.
    int Insert(const String& code, TDateTime date, double count) {
        FInsert->ParamByName("CD").SetAsString(code);
        FInsert->ParamByName("DT").SetAsDateTime(date);
        FInsert->ParamByName("QT").SetAsFloat(count);
        return FInsert->ExecSQL();
    }
    // The rows of the table as "CD DT QT" (the date as its day number), in key order.
    std::vector<String> Rows() {
        // A new query for each call, under its own number, so an earlier read cannot lend its rows
        // or its prepared statement to this one.
        TADOIBQuery* q =
            NewQuery(("qryLe" + std::to_string(++FReads)).c_str(), {"SELECT CD, DT, QT FROM ESCRITA ORDER BY CD"});
        auto add = [&](TField* f, const char* name) {
            f->SetFieldName(name);
            f->SetDataSet(q);
        };
        // Attached before Open, so the columns are read as text, date and number in both engines
        // whatever type each of them reports.
        add(new TADOIBStringField(&FRoot), "CD");
        add(new TADOIBDateTimeField(&FRoot), "DT");
        add(new TFloatField(&FRoot), "QT");
        q->Open();
        std::vector<String> rows;
        for (; !q->Eof(); q->Next())
            rows.push_back(Row(q->FieldByName("CD")->AsString(), q->FieldByName("DT")->AsDateTime(),
                               q->FieldByName("QT")->AsFloat()));
        q->Close();
        return rows;
    }
    // Builds expected and actual rows with the same formatting, so they can be compared as text:
    // 2026-01-05 with 1.5 becomes "00001 46027 1.5". The stream keeps six significant digits,
    // enough for the whole days and small counts used here.
    static String Row(const String& code, TDateTime date, double count) {
        std::ostringstream out;
        out << code << " " << date.Value << " " << count;
        return out.str();
    }

    TIBTransaction* FTransaction = nullptr;
    TADOIBQuery* FInsert = nullptr;
    int FReads = 0;
};

TEST_P(QueryWriteTest, ExecSqlBindsEveryKindAndCountsTheRowsItTouched) {
    EXPECT_EQ(Insert("00001", EncodeDate(2026, 1, 5), 1.5), 1);
    EXPECT_EQ(Insert("a'b", EncodeDate(2026, 1, 8), 2), 1) << "a quote is data";
    EXPECT_EQ(Rows(),
              (std::vector<String>{Row("00001", EncodeDate(2026, 1, 5), 1.5), Row("a'b", EncodeDate(2026, 1, 8), 2)}));
    TADOIBQuery* dated = NewQuery("qryDatada", {"SELECT CD FROM ESCRITA WHERE DT = :DT"});
    dated->ParamByName("DT").SetAsDateTime(EncodeDate(2026, 1, 5));
    dated->Open();
    EXPECT_EQ(dated->RecordCount(), 1) << "a date written by ExecSQL compares equal to the same date bound";

    TADOIBQuery* update = NewQuery("qryMuda", {"UPDATE ESCRITA SET QT = QT + :MAIS"});
    update->ParamByName("MAIS").SetAsFloat(1);
    // Both rows are touched: 1.5 becomes 2.5 and 2 becomes 3. The second row is deleted
    // afterwards, so only 2.5 shows in the final check.
    EXPECT_EQ(update->ExecSQL(), 2);
    TADOIBQuery* remove = NewQuery("qryTira", {"DELETE FROM ESCRITA WHERE CD = :CD"});
    remove->ParamByName("CD").SetAsString("nada");
    // Deleting a key that does not exist is no error; it shows only in the count of 0.
    EXPECT_EQ(remove->ExecSQL(), 0);
    remove->ParamByName("CD").SetAsString("a'b");
    EXPECT_EQ(remove->ExecSQL(), 1);
    EXPECT_EQ(Rows(), (std::vector<String>{Row("00001", EncodeDate(2026, 1, 5), 2.5)}));
    EXPECT_EQ(remove->PrepareCount(), 1) << "prepared once for both runs";
}

TEST_P(QueryWriteTest, AKeyTakenIsAKeyViolationAndAWrongStatementAnError) {
    Insert("00001", EncodeDate(2026, 1, 5), 1);
    try {
        // Same key, other date and count: the final check of the rows finds the first values, so
        // the refused insert has changed nothing.
        Insert("00001", EncodeDate(2026, 1, 8), 2);
        ADD_FAILURE() << "the same key twice";
    } catch (const EKeyViolation& e) {
        EXPECT_EQ(e.Message().rfind("Erro ao executar o comando qryInsere: ", 0), 0u) << e.Message();
    }
    TADOIBQuery* wrong = NewQuery("qryErrado", {"UPDATE NAO_EXISTE SET X = 1"});
    try {
        wrong->ExecSQL();
        ADD_FAILURE() << "a missing table";
    } catch (const EKeyViolation&) {
        ADD_FAILURE() << "a missing table is no key violation";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("qryErrado"), String::npos) << e.Message();
        EXPECT_NE(e.Message().find("NAO_EXISTE"), String::npos) << "the driver names the table: " << e.Message();
    }
    EXPECT_EQ(Rows(), (std::vector<String>{Row("00001", EncodeDate(2026, 1, 5), 1)}));
}

TEST_P(QueryWriteTest, ATransactionKeepsItsWritesUntilCommitAndRollbackDropsThem) {
    FTransaction->StartTransaction();
    EXPECT_TRUE(FTransaction->InTransaction());
    // The refused second start must leave the running transaction as it was: the two inserts that
    // follow still belong to it and go with the rollback.
    EXPECT_THROW(FTransaction->StartTransaction(), EDatabaseError) << "one at a time";
    Insert("00001", EncodeDate(2026, 1, 5), 1);
    Insert("00002", EncodeDate(2026, 1, 5), 2);
    FTransaction->Rollback();
    EXPECT_FALSE(FTransaction->InTransaction());
    EXPECT_EQ(Rows(), std::vector<String>{});

    FTransaction->StartTransaction();
    Insert("00003", EncodeDate(2026, 1, 8), 3);
    // The first insert of "00003" succeeded, but in PostgreSQL a failed statement blocks the whole
    // transaction until it is rolled back. The rollback therefore drops the good row too, and the
    // same key can be inserted again in the next transaction.
    EXPECT_THROW(Insert("00003", EncodeDate(2026, 1, 8), 3), EKeyViolation);
    FTransaction->Rollback();  // a failed statement leaves the transaction to be rolled back
    FTransaction->StartTransaction();
    Insert("00003", EncodeDate(2026, 1, 8), 3);
    FTransaction->Commit();
    EXPECT_FALSE(FTransaction->InTransaction());
    // Commit has ended the transaction, so a second Commit is a misuse and is reported instead of
    // ignored.
    EXPECT_THROW(FTransaction->Commit(), EDatabaseError) << "nothing to commit";
    EXPECT_EQ(Rows(), (std::vector<String>{Row("00003", EncodeDate(2026, 1, 8), 3)}));
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryWriteTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

// On SQLite's file a transaction's rows are seen by another connection only once committed, and a
// second writer waits for the first at most the lock part of the bound.
TEST(QueryTransactionTest, AnotherConnectionSeesTheRowsOnlyAtCommitAndASecondWriterWaitsBounded) {
    TComponent root(nullptr);
    auto* first = new TADOConnection(&root);
    String path;
    // The path of the test's database comes back through the last argument; the second connection
    // needs it to open the same file.
    ASSERT_TRUE(ConfigureTestConnection(*first, TTestEngine::Sqlite, &path));
    first->SetCommandTimeout(2);
    auto* second = new TADOConnection(&root);
    ConfigureSqliteConnection(*second, path);
    second->SetCommandTimeout(2);
    auto* t1 = new TIBTransaction(&root);
    t1->SetADOConnection(first);
    auto* t2 = new TIBTransaction(&root);
    t2->SetADOConnection(second);
    // Counts the branches as one connection sees them. The query is deleted at once and not left
    // to root, so no statement of this connection stays around while the other one wants to write.
    auto count = [&](TADOConnection* c) {
        auto* q = new TADOIBQuery(&root);
        q->SetADOConnection(c);
        q->SQL()->SetLines({"SELECT COUNT(*) AS N FROM FILIAL"});
        q->Open();
        const int n = static_cast<int>(q->FieldByName("N")->AsInteger());
        delete q;
        return n;
    };
    const int before = count(second);
    t1->StartTransaction();
    auto* insert = new TADOIBQuery(&root);
    insert->SetADOConnection(first);
    insert->SQL()->SetLines({"INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (:C, :N)"});
    insert->ParamByName("C").SetAsString("900");
    insert->ParamByName("N").SetAsString("Filial Teste");
    EXPECT_EQ(insert->ExecSQL(), 1);
    EXPECT_EQ(count(first), before + 1) << "the writer sees its row";

    const auto start = std::chrono::steady_clock::now();
    // The second transaction has written nothing yet, so the refusal at its start shows that the
    // write lock is taken there and not at the first write.
    EXPECT_THROW(t2->StartTransaction(), EDatabaseUnavailable) << "the write lock is the first's";
    // The bound is 2 seconds and the lock part of it 3/5, that is 1.2, so the refusal should come
    // with time to spare.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    t1->Commit();
    EXPECT_EQ(count(second), before + 1) << "seen once committed";
    // The start that was refused must not leave t2 marked as running; once the first has
    // committed, the same object can start and end normally.
    t2->StartTransaction();
    t2->Rollback();
}

// SQLite's own file (PostgreSQL's shared server: pgserver_tests, which run alone). BEGIN EXCLUSIVE in
// another connection keeps every reader out of the demo database (a rollback journal).
TEST(QueryLockTest, ALockHeldByAnotherConnectionEndsTheReadWithinItsBoundAsALockWait) {
    constexpr int Bound = 2;
    TComponent root(nullptr);
    auto* connection = new TADOConnection(&root);
    String path;
    ASSERT_TRUE(ConfigureTestConnection(*connection, TTestEngine::Sqlite, &path));
    connection->SetCommandTimeout(Bound);
    TADOIBQuery* dates = NewScreenDateQuery(&root, connection);
    // Each call closes, binds and opens again, because only a fresh Open goes to the file and can
    // meet the lock.
    auto read = [&] {
        dates->Close();
        dates->ParamByName("P_CDFILIAL").SetAsString("001");
        dates->Open();
        return dates->RecordCount();
    };
    // Shows that the read works before the lock exists. The query stays open afterwards and BEGIN
    // EXCLUSIVE still succeeds below, so an open result must not hold a read lock on the file.
    ASSERT_EQ(read(), 105);
    TTestConnection other(TTestEngine::Sqlite, path);
    ASSERT_TRUE(other.IsOpen());
    QSqlQuery lock(other.Database());
    ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE")) << lock.lastError().text().toStdString();

    const auto start = std::chrono::steady_clock::now();
    try {
        read();
        ADD_FAILURE() << "read through a lock";
    } catch (const EDatabaseUnavailable& e) {
        // The 1.2 seconds of the text are 3/5 of Bound, written with a decimal comma. Changing
        // Bound changes the expected message and the time limits below.
        EXPECT_EQ(e.Message(),
                  "Os dados estão bloqueados por outra sessão do banco de dados há mais de 1,2 segundos "
                  "e a operação foi cancelada. Tente de novo em instantes; se continuar, verifique quem "
                  "está usando o banco.");
        EXPECT_TRUE(e.Detail().find("locked") != String::npos) << "SQLite's own text is the detail: " << e.Detail();
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower limit lies a little under the expected 1.2 seconds to allow for coarse timing,
    // while still proving that the read waited and did not fail at once.
    EXPECT_GE(waited, 1.0) << "the lock was waited for 3/5 of the bound";
    EXPECT_LT(waited, Bound + 0.5);
    // The second failure in a row has a type of its own, so a caller can tell a continuing outage
    // from a new one and need not repeat the message.
    EXPECT_THROW(read(), EDatabaseStillUnavailable) << "told once";

    ASSERT_TRUE(lock.exec("ROLLBACK"));
    // The earlier failures must not stick: the same query on the same connection recovers without
    // being rebuilt.
    EXPECT_EQ(read(), 105) << "read again once the lock is gone";
}

TEST(QueryParamsTest, TextChangesKeepTheParametersItStillNames) {
    TADOIBQuery q(nullptr);
    q.SQL()->SetLines({"SELECT * FROM T WHERE A = :P_A AND B = :P_B"});
    ASSERT_EQ(q.Params()->Count(), 2);
    q.ParamByName("P_A").SetAsString("x");
    q.ParamByName("p_b").SetAsDateTime(EncodeDate(2026, 1, 5));  // names ignore letter case

    // P_B stays and moves from second to first place, keeping its type and date. P_A now stands
    // between quotes and is plain text, so its parameter goes, and P_D is new. Parameters are thus
    // matched by name and not by position.
    q.SQL()->SetLines({"SELECT * FROM T WHERE B = :P_B AND C = ':P_A' AND D = :P_D"});
    ASSERT_EQ(q.Params()->Count(), 2);
    EXPECT_EQ(q.Params()->Items(0)->Name(), "P_B");
    EXPECT_EQ(q.ParamByName("P_B").DataType(), ftDateTime);
    EXPECT_EQ(q.ParamByName("P_B").AsDateTime(), EncodeDate(2026, 1, 5));
    // A parameter that has never been given a value may report itself as null or hold an empty
    // Variant; either is accepted.
    EXPECT_TRUE(q.ParamByName("P_D").IsNull() || q.ParamByName("P_D").Value().IsEmpty());
    EXPECT_EQ(q.Params()->FindParam("P_A"), nullptr);  // only named inside a literal now
    EXPECT_EQ(q.PreparedText(), "");  // nothing prepared without a connection
}

TEST(QueryParamsTest, UnknownParameterNamesItAndTheQuery) {
    TADOIBQuery q(nullptr);
    q.SetName("qryServ");
    // Setting the text is enough to build the parameter list; no connection is needed. The name
    // asked for is missing from it, and the error has to give both that name and the query's, as a
    // screen may hold several queries.
    q.SQL()->SetLines({"SELECT 1 WHERE :P_CDFILIAL = 1"});
    try {
        q.ParamByName("P_DTRETIRADA");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("P_DTRETIRADA"), String::npos);
        EXPECT_NE(e.Message().find("qryServ"), String::npos);
    }
}

TEST(QueryParamsTest, WithoutParamCheckTheTextIsNotParsed) {
    TADOIBQuery q(nullptr);
    q.SetParamCheck(false);
    // The double colon is PostgreSQL's cast, which a search for parameters could take for a name.
    // With the check off nothing is collected, not even :P_A.
    q.SQL()->SetLines({"SELECT x::text WHERE a = :P_A"});
    EXPECT_EQ(q.Params()->Count(), 0);
}

TEST(QueryParamsTest, QueryIsItsOwnDataset) {
    TADOIBQuery q(nullptr);
    // Both sides are cast to the same base class, so the addresses compare as the same kind of
    // pointer. Code that asks for the inner query gets this very object and must not free it
    // separately.
    EXPECT_EQ(static_cast<TDataSet*>(q.Query()), static_cast<TDataSet*>(&q));
}

}  // namespace
