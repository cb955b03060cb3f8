// Fields: text cut to Size characters, numbers and dates in the process's formats, no value read as 0
// or "", writing only while editing, FocusControl, and persistent fields read from a form definition.
#include "tests/db/DBFixtures.h"

#include "vcl/classes/Reader.h"
#include "vcl/classes/TypInfo.h"

namespace {

// One row of the cut table. Size counts characters while Text holds UTF-8 bytes, so the two counts
// differ as soon as an accented letter appears. Name becomes the suffix of the generated test's
// name, so it must be unique and a valid identifier part.
struct TCutCase {
    const char* Name;
    String Text;
    int Size;
    String Expected;
};

class StringFieldCut : public ::testing::TestWithParam<TCutCase> {};

// The value is checked twice, before and after Post, because the cut has to happen on assignment:
// the user must see the shortened text while still editing, not only once the row is stored.
TEST_P(StringFieldCut, KeepsTheFirstSizeCharactersWhole) {
    const TCutCase& c = GetParam();
    TEfetivos e;
    e.F("NMSERVICO")->SetSize(c.Size);
    e.Cds->CreateDataSet();
    e.Cds->Append();
    e.F("NMSERVICO")->SetAsString(c.Text);
    EXPECT_EQ(e.F("NMSERVICO")->AsString(), c.Expected) << "while editing";
    e.Cds->Post();
    EXPECT_EQ(e.F("NMSERVICO")->AsString(), c.Expected) << "as stored";
}

// Sizes are in characters: "ááááá" is 5 characters in 10 bytes, and Size 3 keeps 3 characters,
// which are 6 bytes. The literal holding \x80 is split before "efg" because a hex escape takes
// every hex digit that follows it, and "e" and "f" are hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringFieldCut,
    ::testing::Values(TCutCase{"Short", "Limpeza", 20, "Limpeza"},
                      TCutCase{"Exactly20", "12345678901234567890", 20, "12345678901234567890"},
                      TCutCase{"Ascii21", "123456789012345678901", 20, "12345678901234567890"},
                      // "ç" (2 bytes) is the 20th character: it stays whole, what follows goes.
                      TCutCase{"CedillaAt20",
                               "Manutenção preventiv"
                               "ç"
                               "xyz",
                               20, "Manutenção preventiv"},
                      TCutCase{"CedillaIs20th",
                               "1234567890123456789ç"
                               "d",
                               20, "1234567890123456789ç"},
                      // 19 ASCII then a 2-byte character: 21 bytes but 20 characters, nothing cut.
                      TCutCase{"TwentyCharsMoreBytes", "1234567890123456789é", 20, "1234567890123456789é"},
                      // The 21st character is multi-byte: it goes entirely.
                      TCutCase{"MultiByte21st", "12345678901234567890ção", 20, "12345678901234567890"},
                      TCutCase{"FourByteAt5",
                               "abcd\xF0\x9F\x98\x80"
                               "efg",
                               5, "abcd\xF0\x9F\x98\x80"},
                      TCutCase{"AllMultiByte", "ááááá", 3, "ááá"}),
    [](const auto& info) { return String(info.param.Name); });

// The display width follows Size (20, then 5) only until it is set explicitly; from then on the
// explicit 15 is what is returned.
TEST(StringField, DefaultsToSizeTwentyAndItsDisplayWidth) {
    TStringField f(nullptr);
    EXPECT_EQ(f.Size(), 20);
    EXPECT_EQ(f.DisplayWidth(), 20);
    f.SetSize(5);
    EXPECT_EQ(f.DisplayWidth(), 5);
    f.SetDisplayWidth(15);
    EXPECT_EQ(f.DisplayWidth(), 15);
}

// Without a label of its own a field shows its FieldName, so the label is empty only while both
// are unset.
TEST(Field, DefaultDisplayWidthsOfNumbersAndDates) {
    TFloatField num(nullptr);
    TDateTimeField date(nullptr);
    EXPECT_EQ(num.DisplayWidth(), 10);
    EXPECT_EQ(date.DisplayWidth(), 10);
    EXPECT_EQ(num.DisplayLabel(), "");
    num.SetFieldName("QTCLIEEFET");
    EXPECT_EQ(num.DisplayLabel(), "QTCLIEEFET");
    num.SetDisplayLabel("Clientes");
    EXPECT_EQ(num.DisplayLabel(), "Clientes");
}

// Leaves an appended row open for every test, so the tests can write to fields without calling
// Edit. Formats is declared before E, so the decimal comma is in force before the dataset exists
// and until after it is destroyed.
class FloatFieldTest : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TEfetivos E;
    void SetUp() override {
        E.Cds->CreateDataSet();
        E.Cds->Append();
    }
};

TEST_F(FloatFieldTest, ReadsAndWritesTextInTheLocalesFormat) {
    TField* f = E.F("QTCLIEEFET");
    f->SetAsString("1,5");
    EXPECT_EQ(f->AsFloat(), 1.5);
    EXPECT_EQ(f->AsString(), "1,5");
    // Surrounding blanks are ignored and an exponent is accepted: 2,25e1 is 2.25 times 10, hence
    // 22.5.
    f->SetText(" 2,25e1 ");
    EXPECT_EQ(f->AsFloat(), 22.5);
    // Empty text clears the field to null; it is neither a conversion error nor a zero.
    f->SetAsString("");
    EXPECT_TRUE(f->IsNull());
}

// Reading a null as 0 or as empty text must not turn it into a stored value, so IsNull is checked
// again after Post.
TEST_F(FloatFieldTest, WithoutValueReadsZeroAndEmptyText) {
    TField* f = E.F("QTDOAEFET");
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsFloat(), 0.0);
    EXPECT_EQ(f->AsString(), "");
    E.Cds->Post();
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsFloat(), 0.0);
}

// A failed conversion must leave the earlier 3 untouched. The message has to carry the label
// "Clientes", although the field is looked up here as QTCLIEEFET.
TEST_F(FloatFieldTest, BadTextRaisesNamingTheTextAndTheFieldAndKeepsTheValue) {
    TField* f = E.F("QTCLIEEFET");
    f->SetAsFloat(3);
    // Declaring the element as String converts each literal, which the concatenation with the
    // quotes below needs. "1.5" is bad here because the decimal separator is the comma: the point
    // is neither accepted in its place nor skipped as a thousands mark.
    for (const String bad : {"abc", "1.5", "1,2,3", "--1"}) {
        String message = MessageOf<EConvertError>([&] { f->SetAsString(bad); });
        EXPECT_NE(message.find("'" + bad + "'"), String::npos) << message;
        EXPECT_NE(message.find("Clientes"), String::npos) << message;
        EXPECT_EQ(f->AsFloat(), 3.0) << bad;
    }
}

TEST(FloatField, ValidCharactersFollowTheDecimalSeparator) {
    TFloatField f(nullptr);
    {
        TFormatScope formats("dd/mm/yyyy", '/', ',');
        // A range-for over a string literal also visits its terminating zero, hence the ch == 0
        // escape in both loops.
        for (Char ch : U"0123456789,+-Ee") EXPECT_TRUE(ch == 0 || f.IsValidChar(ch)) << static_cast<int>(ch);
        // The blank is refused as a typed character even though SetText tolerates blanks around a
        // number.
        for (Char ch : U".a xç/") EXPECT_TRUE(ch == 0 || !f.IsValidChar(ch)) << static_cast<int>(ch);
    }
    {
        TFormatScope formats("mm/dd/yyyy", '/', '.');
        EXPECT_TRUE(f.IsValidChar(U'.'));
        EXPECT_FALSE(f.IsValidChar(U','));
    }
}

TEST(DateTimeField, TextInTheShortDateFormatWithOptionalTime) {
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    TEfetivos e;
    e.Cds->CreateDataSet();
    e.Cds->Append();
    TField* f = e.F("DTEFETPLAN");
    f->SetAsString("05/03/2024");
    EXPECT_EQ(f->AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(f->AsString(), "05/03/2024");
    f->SetAsString("05/03/2024 13:30");
    // The time is the fraction of a day: 13:30 is 13.5 hours out of 24, or 0.5625, added to the
    // whole-day value. The text shows a time, with seconds, only when there is such a fraction, as
    // the plain date above shows.
    EXPECT_EQ(f->AsDateTime().Value, EncodeDate(2024, 3, 5).Value + 13.5 / 24);
    EXPECT_EQ(f->AsString(), "05/03/2024 13:30:00");
    // The text has the right shape but names a day that does not exist, so the calendar must be
    // checked as well as the format.
    String message = MessageOf<EConvertError>([&] { f->SetAsString("31/02/2024"); });
    EXPECT_NE(message.find("'31/02/2024'"), String::npos) << message;
    EXPECT_NE(message.find("DTEFETPLAN"), String::npos) << message;
    f->SetAsString("");
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsDateTime(), TDateTime(0));
}

// Two separate guards are tested: first the dataset is not in an editing state, then it is, but
// the field is read-only. In both cases the stored text must survive the refused write.
TEST(Field, WritingOutsideEditOrInsertAndReadOnlyFieldsRaise) {
    TEfetivos e;
    e.Cds->CreateDataSet();
    e.Row("01", EncodeDate(2024, 1, 1), "00001", "Limpeza", 1);
    String message = MessageOf<EDatabaseError>([&] { e.F("NMSERVICO")->SetAsString("x"); });
    EXPECT_NE(message.find("NMSERVICO"), String::npos) << message;
    EXPECT_NE(message.find("cdsEfetivos"), String::npos) << message;
    EXPECT_EQ(e.F("NMSERVICO")->AsString(), "Limpeza");
    e.F("NMSERVICO")->SetReadOnly(true);
    e.Cds->Edit();
    EXPECT_THROW(e.F("NMSERVICO")->SetAsString("x"), EDatabaseError);
    EXPECT_EQ(e.F("NMSERVICO")->AsString(), "Limpeza");
}

// Lookup ignores case. FindField answers null for an unknown name, while FieldByName raises, so
// its result needs no null check. The message is compared whole, so changing its wording breaks
// this test.
TEST(Field, FieldByNameNamesTheFieldAndTheDataSet) {
    TEfetivos e;
    EXPECT_EQ(e.Cds->FieldByName("cdservfili"), e.Cds->Fields(2));
    EXPECT_EQ(e.Cds->FindField("XPTO"), nullptr);
    String message = MessageOf<EDatabaseError>([&] { e.Cds->FieldByName("XPTO"); });
    EXPECT_EQ(message, "Campo 'XPTO' não encontrado em 'cdsEfetivos'");
}

TEST(Field, OnChangeRunsBeforeTheLinksHearTheChange) {
    TEfetivos e;
    TEventLog log;
    log.Attach(e.Cds, e.Owner.get());
    e.Cds->CreateDataSet();
    e.F("QTCLIEEFET")->OnChange = [&](TObject*) { log.Log.push_back("OnChange"); };
    e.Cds->Append();
    // Drops what Append logged, so that the comparison below sees only the events of the one
    // assignment.
    log.Take();
    e.F("QTCLIEEFET")->SetAsFloat(2);
    EXPECT_EQ(log.Take(),
              (std::vector<String>{"OnChange", "link.RecordChanged(QTCLIEEFET)", "DataChange(QTCLIEEFET)"}));
    EXPECT_TRUE(e.Cds->Modified());
}

// The links are asked in order across both data sources: a declines, b takes the focus, and c is
// never asked although it shares its source with b.
TEST(Field, FocusControlAsksEachLinkUntilOneTakesIt) {
    TEfetivos e;
    std::vector<String> log;
    auto* s1 = new TDataSource(e.Owner.get());
    auto* s2 = new TDataSource(e.Owner.get());
    s1->SetDataSet(e.Cds);
    s2->SetDataSet(e.Cds);
    // The log is declared before the links that write to it and therefore outlives them; the links
    // in turn go before e, whose owner holds the data sources.
    TRecordingLink a(log, "a"), b(log, "b"), c(log, "c");
    a.SetDataSource(s1);
    b.SetDataSource(s2);
    c.SetDataSource(s2);
    b.TakesFocus = true;
    log.clear();
    e.F("CDSERVFILI")->FocusControl();
    EXPECT_EQ(log, (std::vector<String>{"a.FocusField(CDSERVFILI)", "b.FocusField(CDSERVFILI)"}));
}

// ---- persistent fields and events read from a form definition ------------------------------------------

class TDbTestRoot : public TComponent {
    VCL_CLASS(TDbTestRoot)
public:
    explicit TDbTestRoot(TComponent* owner) : TComponent(owner) {}
    // The pointers start null and are filled while the definition is read, each by the object that
    // bears its name.
    TClientDataSet* cdsX = nullptr;
    TDataSet* tblY = nullptr;
    TDataSource* dtsX = nullptr;
    TStringField* cdsXCDFILIAL = nullptr;
    TParams* Parameters() const { return &FParams; }
    void cdsXBeforePost(TDataSet*) { ++Posts; }
    int Posts = 0;

private:
    // Mutable because Parameters() is const yet hands out a pointer through which the collection
    // is filled and changed.
    mutable TParams FParams;
};

}  // namespace

// These names are the ones the definition text uses, so they must match it: objects for the
// fields, Parameters for the collection, and cdsXBeforePost for the event. The objects cdsXQT and
// tblYNOME have no entry here and are reached through their datasets instead.
VCL_PUBLISHED(TDbTestRoot, TComponent) {
    c.Field("cdsX", &TDbTestRoot::cdsX);
    c.Field("tblY", &TDbTestRoot::tblY);
    c.Field("dtsX", &TDbTestRoot::dtsX);
    c.Field("cdsXCDFILIAL", &TDbTestRoot::cdsXCDFILIAL);
    c.Object("Parameters", &TDbTestRoot::Parameters);
    c.Handler("cdsXBeforePost", &TDbTestRoot::cdsXBeforePost);
}

namespace {

// Inside a quoted value a doubled quote stands for one, so the filter reads CDFILIAL = '01'.
// Active = True of tblY comes before its field on purpose: the dataset cannot open at the point
// where that property is read.
const char* const Definition = R"(object DbTestRoot: TDbTestRoot
  Parameters = <
    item
      Name = 'P_CDFILIAL'
      DataType = ftString
      ParamType = ptUnknown
    end
    item
      Name = 'P_DTRETIRADA'
      DataType = ftDateTime
      ParamType = ptInput
    end>
  object cdsX: TClientDataSet
    Filter = 'CDFILIAL = ''01'''
    Filtered = True
    FilterOptions = [foCaseInsensitive]
    BeforePost = cdsXBeforePost
    object cdsXCDFILIAL: TStringField
      FieldName = 'CDFILIAL'
      Size = 4
      Visible = False
    end
    object cdsXQT: TFloatField
      DisplayLabel = 'Clientes'
      DisplayWidth = 12
      FieldName = 'QTCLIEEFET'
      Required = True
      DisplayFormat = '0.00'
    end
  end
  object tblY: TDataSet
    Active = True
    object tblYNOME: TStringField
      FieldName = 'NOME'
      ReadOnly = True
      EditMask = '>aaa'
    end
  end
  object dtsX: TDataSource
    DataSet = cdsX
    AutoEdit = False
  end
end
)";

TEST(FormDefinition, FieldsInsideADataSetJoinItInOrderWithTheirSettings) {
    TDbTestRoot root(nullptr);
    ReadComponent(ParseFormDefinition(Definition, "TDBTESTROOT"), &root, "TDBTESTROOT");
    // The ASSERT forms end the test here if the object was not made; going on would dereference a
    // null pointer.
    ASSERT_NE(root.cdsX, nullptr);
    ASSERT_EQ(root.cdsX->FieldCount(), 2);
    // The published pointer and the dataset's own list must refer to the same field object, not to
    // two copies.
    EXPECT_EQ(root.cdsX->Fields(0), root.cdsXCDFILIAL);
    TField* id = root.cdsX->Fields(0);
    TField* qt = root.cdsX->Fields(1);
    EXPECT_EQ(id->FieldName(), "CDFILIAL");
    EXPECT_EQ(id->Size(), 4);
    EXPECT_FALSE(id->Visible());
    EXPECT_EQ(id->Index(), 0);
    EXPECT_EQ(qt->DisplayLabel(), "Clientes");
    EXPECT_EQ(qt->DisplayWidth(), 12);
    EXPECT_TRUE(qt->Required());
    EXPECT_EQ(qt->DisplayFormat(), "0.00");
    EXPECT_EQ(qt->Index(), 1);
    EXPECT_EQ(root.cdsX->Filter(), "CDFILIAL = '01'");
    EXPECT_TRUE(root.cdsX->Filtered());
    EXPECT_TRUE(root.cdsX->FilterOptions().Contains(foCaseInsensitive));
    EXPECT_FALSE(root.cdsX->Active());
    EXPECT_EQ(root.dtsX->DataSet(), root.cdsX);
    EXPECT_FALSE(root.dtsX->AutoEdit());

    // Active = True of a dataset is applied once the definition is read, with its fields in place.
    ASSERT_NE(root.tblY, nullptr);
    EXPECT_TRUE(root.tblY->Active());
    EXPECT_TRUE(root.tblY->FieldByName("NOME")->ReadOnly());
    EXPECT_EQ(root.tblY->FieldByName("NOME")->EditMask(), ">aaa");

    root.cdsX->CreateDataSet();
    root.cdsX->Append();
    root.cdsX->FieldByName("CDFILIAL")->SetAsString("01");
    root.cdsX->FieldByName("QTCLIEEFET")->SetAsFloat(1);
    root.cdsX->Post();
    EXPECT_EQ(root.Posts, 1);
    // The second row leaves QTCLIEEFET null, so Post raises. The dataset stays in dsInsert, which
    // keeps the row open for correction instead of losing it.
    root.cdsX->Append();
    root.cdsX->FieldByName("CDFILIAL")->SetAsString("02");
    EXPECT_THROW(root.cdsX->Post(), EDatabaseError) << "QTCLIEEFET is required";
    EXPECT_EQ(root.cdsX->State(), dsInsert);
}

TEST(FormDefinition, ParametersCollection) {
    TDbTestRoot root(nullptr);
    ReadComponent(ParseFormDefinition(Definition, "TDBTESTROOT"), &root, "TDBTESTROOT");
    TParams& params = *root.Parameters();
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.ParamByName("p_cdfilial").DataType(), ftString);
    EXPECT_EQ(params.ParamByName("P_DTRETIRADA").ParamType(), ptInput);
    params.ParamByName("P_CDFILIAL").SetAsString("01");
    // A second lookup reads the value back, which shows that ParamByName returns the stored
    // parameter itself and not a copy.
    EXPECT_EQ(params.ParamByName("P_CDFILIAL").AsString(), "01");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { params.ParamByName("P_X"); }), "Parâmetro 'P_X' não encontrado");
    EXPECT_EQ(params.FindParam("P_X"), nullptr);
    // The new parameter joins the collection at once: looking it up by name gives the very object
    // that was returned.
    TParam* created = params.CreateParam(ftFloat, "P_QT", ptInput);
    EXPECT_EQ(&params.ParamByName("P_QT"), created);
}

}  // namespace
