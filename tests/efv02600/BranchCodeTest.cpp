// Hostile branch codes through the real screen: each one either is refused when the host reads its
// settings, or sees exactly its own rows of the date, whatever the other rows of the file hold (codes that
// it is a prefix of, or that match it as a pattern would), and its new rows carry it whole.
#include "tests/efv02600/ScreenFixture.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/Filial.h"
#include "host/app/HostSettings.h"

#include <QTemporaryDir>

#include <fstream>

namespace {

using TRows = std::vector<TCountRow>;

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);

TCountRow CountRow(const String& filial, TDateTime data, const String& servico) {
    return {filial, data, servico, "Servico " + servico, 1, 2, 3, 6};
}

String SqlText(const String& text) {
    String quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? String("''") : String(1, ch);
    return quoted + "'";
}

// The host's refusal of the code, "" when it takes it; an empty settings file of its own stands for the
// machine's.
String HostRefusal(const String& code) {
    static const QTemporaryDir dir;
    const String settings = dir.filePath("mdihost.ini").toStdString();
    std::ofstream{settings};
    try {
        ReadHostSettings({"--settings", settings, "--branch-code", code}, "/tmp");
    } catch (const ESettingsError& e) {
        return e.Message();
    }
    return "";
}

struct THostileCode {
    const char* Name;
    String Code;
    bool Refused;
    std::vector<String> Others;  // other branches' codes that this one must not take in
};

class BranchCodeTest : public TScreenTest {
protected:
    // The branch withdrew the service 00002 on the 8th.
    void AddBranch(const String& code) {
        Exec("INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES (" + SqlText(code) +
             ", '00002', 'Lavanderia')");
        Exec("INSERT INTO RETIRADA (CDFILIAL, CDSERVFILI, DTRETIRADA) VALUES (" + SqlText(code) +
             ", '00002', '2026-01-08T00:00:00.000')");
    }
    void Reopen() {
        CloseScreen();
        OpenScreen();
    }
};

TEST_P(BranchCodeTest, EachCodeSeesExactlyItsOwnRowsOrIsRefusedAtStart) {
    const THostileCode cases[] = {
        {"Quote", "0'1", false, {"0", "01", "0'", "0'1'"}},
        {"QuotesThatWouldCloseTheLiteral", "1' OR CDFILIAL<>'", false, {"1", "001"}},
        {"Star", "00*", false, {"001", "002", "00", "00*1"}},
        {"StarAlone", "*", false, {"001", "", "**"}},
        {"Percent", "0%", false, {"01", "0abc", "0%1"}},
        {"Underscore", "0_1", false, {"001", "0x1", "0_10"}},
        {"Backslash", "0\\1", false, {"01", "0\\", "0\\\\1"}},
        {"NonLatin1", "東京-01", false, {"東京", "東京-0", "東京-01x"}},
        {"LatinLetters", "São João", false, {"SÃO JOÃO", "São"}},
        {"TwentyCharacters", String(20, '9'), false, {String(19, '9')}},
        {"Nul",
         String("0\0"
                "1",
                3),
         true,
         {}},
        {"TwentyOneCharacters", String(21, '9'), true, {}},
        {"TwoHundredCharacters", String(200, '9'), true, {}},
        {"InvalidUtf8", "0\xff\xfe", true, {}},
        {"ControlCharacter", "0\n1", true, {}},
    };
    for (const THostileCode& c : cases) {
        SCOPED_TRACE(c.Name);
        const String refusal = HostRefusal(c.Code);
        if (c.Refused) {
            EXPECT_NE(refusal.find("Código de filial inválido em --branch-code"), String::npos) << refusal;
            continue;
        }
        ASSERT_EQ(refusal, "");
        AddBranch(c.Code);
        SetFilialContext(c.Code, "Filial hostil");
        Reopen();
        TRows stored = {CountRow(c.Code, Jan8, "00003"), CountRow(c.Code, Jan5, "00003")};
        for (const String& other : c.Others) stored.push_back(CountRow(other, Jan8, "00005"));
        WriteCountsFile(stored);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        EXPECT_EQ(RowsInView(), (TRows{stored[0]}));

        // A new row of the branch carries the code whole and stays in view.
        ASSERT_TRUE(User.Focus(Grid()));
        User.Key(VK_END, TShiftState{ssCtrl});
        User.Key(VK_DOWN);
        ASSERT_EQ(Rows()->State(), dsInsert);
        User.Type("2");
        User.Tab();
        Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
        ASSERT_EQ(Rows()->State(), dsBrowse);
        const TRows inView = RowsInView();
        ASSERT_EQ(inView.size(), 2u);
        EXPECT_EQ(inView[0], stored[0]);
        EXPECT_EQ(inView[1].Filial, c.Code);
        EXPECT_EQ(inView[1].Servico, "00002");
        EXPECT_EQ(ReadCountsFile().size(), stored.size() + 1) << "every other row is still in the file";
    }
}

// Only on SQLite, whose database belongs to the test alone.
INSTANTIATE_TEST_SUITE_P(Engines, BranchCodeTest, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
