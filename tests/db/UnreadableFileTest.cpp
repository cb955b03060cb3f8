// A file that LoadFromFile refused is never silently replaced: the next SaveToFile to its path keeps it
// aside under a name that says so, reports where (to its OnKeptAside handler, else to Application's
// default, which tells the user), and forgets it; only the file as it was refused is kept aside.
#include "tests/db/DBFixtures.h"

#include "vcl/controls/Forms.h"
#include "tests/support/FaultInjection.h"
#include "tests/support/ScriptedDialogs.h"

#include <regex>

namespace {

class UnreadableFile : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TScriptedDialogs Dialogs;  // messages recorded (Allow in SetUp), any other dialog a failure
    TEfetivos E;
    String Path = Dir.File("EFETIVOS.cds");

    void SetUp() override {
        Dialogs.Allow(TScriptedDialogs::dkMessage);
        E.Cds->CreateDataSet();
        E.Row("01", EncodeDate(2024, 3, 5), "00001", "Limpeza", 1, 2, 3);
        E.Row("02", EncodeDate(2024, 3, 6), "00002", "Ação", 4, 5, 6);
    }

    // Writes the bytes at Path and has E refuse them.
    void Refuse(const std::string& bytes) {
        WriteBytes(Path, bytes);
        EXPECT_THROW(E.Cds->LoadFromFile(Path), EDataPacketError);
    }

    std::vector<String> Aside() const {
        std::vector<String> names;
        for (const String& name : Dir.Names())
            if (name.rfind("EFETIVOS.cds.ilegivel-", 0) == 0) names.push_back(name);
        return names;
    }

    // The rows of a file, as a fresh dataset loads them.
    std::vector<String> RowsOf(const String& path) const {
        TEfetivos other("cdsOutro");
        other.Cds->LoadFromFile(path);
        return Dump(other.Cds);
    }

    std::string SoundFileBytes() const {
        TTempDir scratch;
        TEfetivos other("cdsOutro");
        other.Cds->CreateDataSet();
        other.Row("09", EncodeDate(2025, 1, 1), "00009", "Outro", 9);
        other.Cds->SaveToFile(scratch.File("x.cds"));
        return ReadBytes(scratch.File("x.cds"));
    }
};

TEST_F(UnreadableFile, TheNextSaveKeepsTheRefusedFileAsideAndSaysWhere) {
    const std::string sound = SoundFileBytes();
    // A file of another structure: one text field only.
    std::string foreign;
    {
        TTempDir scratch;
        TComponent owner(nullptr);
        auto* other = new TClientDataSet(&owner);
        auto* field = new TStringField(&owner);
        field->SetFieldName("OUTRO");
        field->SetDataSet(other);
        other->CreateDataSet();
        other->SaveToFile(scratch.File("y.cds"));
        foreign = ReadBytes(scratch.File("y.cds"));
    }
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"garbage", std::string(500, '\x7f')},
        {"truncated", sound.substr(0, sound.size() - 3)},
        {"empty", std::string()},
        {"another structure", foreign},
    };
    const std::vector<String> rows = Dump(E.Cds);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const String& name : Aside()) std::filesystem::remove(Dir.File(name));
        Dialogs.ClearShown();
        Refuse(c.Bytes);

        E.Cds->SaveToFile(Path);
        const std::vector<String> aside = Aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(EFETIVOS\.cds\.ilegivel-\d{8}-\d{6})"))) << aside[0];
        EXPECT_EQ(ReadBytes(Dir.File(aside[0])), c.Bytes);
        EXPECT_EQ(RowsOf(Path), rows);
        ASSERT_EQ(Dialogs.Messages().size(), 1u);
        EXPECT_NE(Dialogs.Messages()[0].find("'" + Path + "'"), String::npos) << Dialogs.Messages()[0];
        EXPECT_NE(Dialogs.Messages()[0].find("'" + Dir.File(aside[0]) + "'"), String::npos) << Dialogs.Messages()[0];

        // Forgotten once kept aside: the next save just writes.
        E.Cds->SaveToFile(Path);
        EXPECT_EQ(Aside().size(), 1u);
        EXPECT_EQ(Dialogs.Messages().size(), 1u);
    }
}

TEST_F(UnreadableFile, OnlyTheFileAsItWasRefusedIsKeptAside) {
    const std::string sound = SoundFileBytes();
    const struct {
        const char* Name;
        std::function<void()> AfterRefusal;
    } cases[] = {
        {"removed", [&] { std::filesystem::remove(Path); }},
        {"replaced by another file",
         [&] {
             WriteBytes(Dir.File("new"), sound);
             std::filesystem::rename(Dir.File("new"), Path);
         }},
        {"loaded again once mended",
         [&] {
             WriteBytes(Path, sound);
             E.Cds->LoadFromFile(Path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Refuse("not a data packet");
        c.AfterRefusal();
        E.Cds->SaveToFile(Path);
        EXPECT_TRUE(Aside().empty());
        EXPECT_TRUE(Dialogs.Messages().empty());
        EXPECT_EQ(RowsOf(Path), Dump(E.Cds));
    }

    // A file that is not there at the load is nothing to keep.
    std::filesystem::remove(Path);
    EXPECT_THROW(E.Cds->LoadFromFile(Path), EFileError);
    E.Cds->SaveToFile(Path);
    EXPECT_TRUE(Aside().empty());
    EXPECT_TRUE(Dialogs.Messages().empty());
}

TEST_F(UnreadableFile, ASaveElsewhereLeavesTheRefusedFileForTheSaveToItsPath) {
    Refuse("not a data packet");
    E.Cds->SaveToFile(Dir.File("OUTRO.cds"));
    EXPECT_TRUE(Aside().empty());
    EXPECT_EQ(ReadBytes(Path), "not a data packet");

    E.Cds->SaveToFile(Dir.File(".") + "/EFETIVOS.cds");  // the same file, written another way
    EXPECT_EQ(Aside().size(), 1u);
    EXPECT_EQ(Dialogs.Messages().size(), 1u);
}

TEST_F(UnreadableFile, AHandlerOfTheReportTakesItAndTheDatasetShowsNothing) {
    std::vector<std::pair<String, String>> reported;
    E.Cds->OnKeptAside = [&](TClientDataSet* sender, const String& file, const String& aside) {
        EXPECT_EQ(sender, E.Cds);
        // Told after the save gave up the lock: another writer could save meanwhile.
        TFileLock other(Path);
        reported.emplace_back(file, aside);
    };
    Refuse("not a data packet");
    E.Cds->SaveToFile(Path);
    ASSERT_EQ(Aside().size(), 1u);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, Path);
    EXPECT_EQ(reported[0].second, Dir.File(Aside()[0]));
    EXPECT_TRUE(Dialogs.Messages().empty());
    EXPECT_EQ(TClientDataSet::KeptAsideText(Path, reported[0].second),
              "O arquivo '" + Path + "' não pôde ser lido; para não perdê-lo, ele foi guardado como '" +
                  reported[0].second + "' antes de ser gravado de novo.");

    // Also when the save that kept it aside then fails: the refused file is safe aside all the same.
    Refuse("not a data packet either");
    {
        const TFaultArm failing = TFaultArm::Call(Dir.Path().string(), "rename", EIO, TemporaryFilesOf("EFETIVOS.cds"));
        EXPECT_THROW(E.Cds->SaveToFile(Path), EFileError);
    }
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(ReadBytes(reported[1].second), "not a data packet either");
    EXPECT_TRUE(Dialogs.Messages().empty());
}

TEST_F(UnreadableFile, FilesKeptAsideInTheSameSecondGetNamesOfTheirOwn) {
    Refuse("first");
    E.Cds->SaveToFile(Path);
    Refuse("second");
    E.Cds->SaveToFile(Path);
    Refuse("third");
    E.Cds->SaveToFile(Path);
    const std::vector<String> aside = Aside();
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> kept;
    for (const String& name : aside) kept.push_back(ReadBytes(Dir.File(name)));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(Dialogs.Messages().size(), 3u);
}

}  // namespace
