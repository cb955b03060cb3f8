// A form definition read onto a form: panels, labels, edits, a speed button with its glyph and a page
// control; alignment, tab order, fonts, colours, references and handlers as the definition gives them;
// and errors in the controls' values.
#include "vcl/controls/Buttons.h"
#include "vcl/controls/ComCtrls.h"
#include "tests/controls/ControlsTestSupport.h"
#include "vcl/controls/ExtCtrls.h"
#include "vcl/classes/Reader.h"

#include <gmock/gmock.h>

#include <cstdio>

// The form class the definition below is read onto. Each field has the name of an object in that
// definition, and each method the name of a handler it mentions; the handlers write to Log, so a
// test can compare which of them ran, and in what order, with one list.
class TfrmCtlLeitura : public TForm {
    VCL_CLASS(TfrmCtlLeitura)
public:
    using TForm::TForm;
    // The fields stay null until the reader finds the object of the same name and sets them.
    TPanel* panTopo = nullptr;
    TLabel* lblNome = nullptr;
    TEdit* edtNome = nullptr;
    TEdit* edtCodigo = nullptr;
    TEdit* edtObs = nullptr;
    TPanel* panBase = nullptr;
    TSpeedButton* sbtOk = nullptr;
    TPageControl* pgcDados = nullptr;
    TTabSheet* tshUm = nullptr;
    TTabSheet* tshDois = nullptr;
    TLog Log;
    void FormCreate(TObject*) { Log.push_back("FormCreate"); }
    void FormClose(TObject*, TCloseAction& action) {
        Log.push_back("FormClose");
        // Refuses the closing, so the form must still be visible after Close.
        action = caNone;
    }
    void edtNomeExit(TObject* sender) { Log.push_back("edtNomeExit " + static_cast<TComponent*>(sender)->Name()); }
    void edtNomeKeyDown(TObject*, uint16_t& key, TShiftState) {
        Log.push_back("edtNomeKeyDown");
        // Only F9 is consumed. Other keys are logged and go on, so typing and Tab still work in
        // this edit.
        if (key == VK_F9) key = 0;
    }
    void sbtOkClick(TObject*) { Log.push_back("sbtOkClick"); }
};

// Ties names to members for the reader. The strings must match the definition's object names and
// the names given after OnClose, OnExit and the like, so a component renamed there has to be
// renamed here too.
VCL_PUBLISHED(TfrmCtlLeitura, TForm) {
    c.Field("panTopo", &TfrmCtlLeitura::panTopo);
    c.Field("lblNome", &TfrmCtlLeitura::lblNome);
    c.Field("edtNome", &TfrmCtlLeitura::edtNome);
    c.Field("edtCodigo", &TfrmCtlLeitura::edtCodigo);
    c.Field("edtObs", &TfrmCtlLeitura::edtObs);
    c.Field("panBase", &TfrmCtlLeitura::panBase);
    c.Field("sbtOk", &TfrmCtlLeitura::sbtOk);
    c.Field("pgcDados", &TfrmCtlLeitura::pgcDados);
    c.Field("tshUm", &TfrmCtlLeitura::tshUm);
    c.Field("tshDois", &TfrmCtlLeitura::tshDois);
    c.Handler("FormCreate", &TfrmCtlLeitura::FormCreate);
    c.Handler("FormClose", &TfrmCtlLeitura::FormClose);
    c.Handler("edtNomeExit", &TfrmCtlLeitura::edtNomeExit);
    c.Handler("edtNomeKeyDown", &TfrmCtlLeitura::edtNomeKeyDown);
    c.Handler("sbtOkClick", &TfrmCtlLeitura::sbtOkClick);
}

namespace {

// A 32 x 16 BMP (two 16 x 16 glyphs) as the definitions store it: its length, then its bytes.
String GlyphHex() {
    // A row of 32 pixels at 3 bytes each is 96 bytes, already a multiple of four as a BMP
    // requires, so no padding is added. The headers take 14 + 40 = 54 bytes, and 54 + 96 * 16
    // gives a size of 1590.
    const int width = 32, height = 16, row = width * 3, size = 54 + row * height;
    std::vector<uint8_t> d{'B', 'M'};
    // Writes the low byte first, the byte order of BMP headers.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        d.push_back(static_cast<uint8_t>(v));
        d.push_back(static_cast<uint8_t>(v >> 8));
    };
    u32(size);
    u32(0);
    // Where the pixels begin, right after both headers. The next value, 40, is the length of the
    // second header and starts it.
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    // One plane, then 24 bits for a pixel, which is what the 3 bytes in row stand for.
    u16(1);
    u16(24);
    // The last six header fields may all be 0 in an uncompressed image without a palette. Their 24
    // bytes complete the 54.
    for (int i = 0; i < 6; ++i) u32(0);
    // Everything after the headers becomes pixels of one grey; the tests look at the size of the
    // picture and not at its content.
    d.resize(size, 0xC0);
    String hex;
    // Two hex digits and the closing zero.
    char buf[3];
    // The length goes first, low byte first: 1590 is 0x0636 and is written as 36060000.
    for (int i = 0; i < 4; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>((size >> (8 * i)) & 0xFF));
        hex += buf;
    }
    for (size_t i = 0; i < d.size(); ++i) {
        // Breaks the line before every 32 bytes, the first ones included, so the length stands
        // alone on the opening line.
        if (i % 32 == 0) hex += "\n      ";
        std::snprintf(buf, sizeof buf, "%02X", d[i]);
        hex += buf;
    }
    return hex;
}

// Several entries come in an awkward order, which the tests depend on. ActiveControl, FocusControl
// and ActivePage name objects that are defined only further down, so they cannot be resolved on
// the spot. The TabOrder values are not in the order of the objects. edtCodigo is the active
// control and yet disabled. CharCase is upper while Text is given in lower case. Codes such as
// #231#227 stand for characters outside ASCII, here the çã of "ação".
String Definition() {
    return R"(object frmCtlLeitura: TfrmCtlLeitura
  Left = 394
  Top = 181
  Width = 400
  Height = 327
  Caption = 'Leitura de formul'#225'rio'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsNormal
  KeyPreview = False
  OldCreateOrder = False
  Position = poDesigned
  Scaled = False
  WindowState = wsNormal
  BorderIcons = [biSystemMenu, biMinimize]
  ActiveControl = edtCodigo
  OnClose = FormClose
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object panTopo: TPanel
    Left = 0
    Top = 0
    Width = 392
    Height = 65
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 1
    object lblNome: TLabel
      Left = 11
      Top = 13
      Width = 27
      Height = 13
      Caption = 'Nome'
      FocusControl = edtNome
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsBold]
      ParentFont = False
    end
    object edtObs: TEdit
      Left = 51
      Top = 36
      Width = 100
      Height = 21
      TabOrder = 2
    end
    object edtCodigo: TEdit
      Left = 200
      Top = 8
      Width = 55
      Height = 21
      Color = clScrollBar
      Enabled = False
      TabOrder = 1
    end
    object edtNome: TEdit
      Left = 51
      Top = 8
      Width = 121
      Height = 21
      CharCase = ecUpperCase
      Color = $00E0FFFF
      MaxLength = 10
      TabOrder = 0
      Text = 'a'#231#227'o'
      Hint = 'Nome do cliente'
      ShowHint = True
      OnExit = edtNomeExit
      OnKeyDown = edtNomeKeyDown
    end
  end
  object panBase: TPanel
    Left = 0
    Top = 65
    Width = 392
    Height = 235
    Align = alClient
    BevelInner = bvLowered
    BorderWidth = 1
    Caption = 'Base'
    TabOrder = 0
    object sbtOk: TSpeedButton
      Left = 8
      Top = 8
      Width = 23
      Height = 22
      Hint = 'Confirmar'
      Flat = True
      Glyph.Data = {)" +
        GlyphHex() + R"(}
      NumGlyphs = 2
      ParentShowHint = False
      ShowHint = True
      OnClick = sbtOkClick
    end
    object pgcDados: TPageControl
      Left = 8
      Top = 40
      Width = 300
      Height = 150
      ActivePage = tshDois
      MultiLine = True
      TabOrder = 0
      object tshUm: TTabSheet
        Caption = 'Um'
      end
      object tshDois: TTabSheet
        Caption = 'Dois'
        TabVisible = True
      end
    end
  end
end
)";
}

class ReaderFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TfrmCtlLeitura>(nullptr);
        // Reads onto a form that already exists. The resource name goes to both the parser and the
        // reader; the tests of bad values below expect to find it in the message.
        ReadComponent(ParseFormDefinition(Definition(), "TFRMCTLLEITURA"), Form.get(), "TFRMCTLLEITURA");
    }
    TScriptedDialogs Dialogs;
    TUserDriver User;
    // Declared last and so destroyed first, while the dialogs and the driver still exist.
    std::unique_ptr<TfrmCtlLeitura> Form;
};

TEST_F(ReaderFormTest, TheFormTakesItsSettings) {
    TfrmCtlLeitura& f = *Form;
    EXPECT_EQ(f.Name(), "frmCtlLeitura");
    EXPECT_EQ(f.Caption(), "Leitura de formulário");
    EXPECT_EQ(f.Left(), 394);
    // From the outer size in the definition: 400 - 8 = 392 for the width, and 327 - 8 - 19 = 300
    // for the height.
    EXPECT_EQ(f.ClientWidth(), 392);
    EXPECT_EQ(f.ClientHeight(), 300);
    EXPECT_FALSE(f.Scaled());
    EXPECT_EQ(f.BorderIcons(), (TBorderIcons{biSystemMenu, biMinimize}));
    EXPECT_EQ(f.ActiveControl(), f.edtCodigo);  // kept for the first showing
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.Log.empty());  // OnCreate is CreateForm's to run
    // Reading only binds the handler. This call is what runs it.
    f.DoCreate();
    EXPECT_EQ(f.Log, TLog{"FormCreate"});
}

TEST_F(ReaderFormTest, ControlsArePlacedAndAlignedInTheirParents) {
    TfrmCtlLeitura& f = *Form;
    EXPECT_EQ(f.panTopo->Parent(), &f);
    EXPECT_EQ(f.edtNome->Parent(), f.panTopo);
    EXPECT_EQ(f.sbtOk->Parent(), f.panBase);
    EXPECT_EQ(f.panTopo->Width(), 392);
    // The top panel takes 65 of the 300 pixels of client height, and the client panel gets the
    // other 235.
    EXPECT_EQ(f.panBase->Top(), 65);
    EXPECT_EQ(f.panBase->Height(), 235);
    EXPECT_EQ(f.pgcDados->PageCount(), 2);
    EXPECT_EQ(f.tshUm->PageControl(), f.pgcDados);
    EXPECT_EQ(f.tshDois->PageIndex(), 1);
    EXPECT_EQ(f.pgcDados->ActivePage(), f.tshDois);
    // Only the active page is visible, and ActivePage named the second one.
    EXPECT_FALSE(f.tshUm->Visible());
    EXPECT_TRUE(f.tshDois->Visible());
    EXPECT_TRUE(f.pgcDados->MultiLine());
    // The page control is 300 wide and keeps a margin of 4 on both sides of its pages.
    EXPECT_EQ(f.tshDois->Width(), 292);
    EXPECT_EQ(f.tshDois->Caption(), "Dois");
}

TEST_F(ReaderFormTest, TabOrdersGivenOutOfOrderEndInTheirPlaces) {
    TfrmCtlLeitura& f = *Form;
    // The definition gives the edits as edtObs, edtCodigo, edtNome, with the values 2, 1, 0. Each
    // parent counts for itself: both the panels on the form and the edits on panTopo start at 0.
    EXPECT_EQ(f.edtNome->TabOrder(), 0);
    EXPECT_EQ(f.edtCodigo->TabOrder(), 1);
    EXPECT_EQ(f.edtObs->TabOrder(), 2);
    EXPECT_EQ(f.panBase->TabOrder(), 0);
    EXPECT_EQ(f.panTopo->TabOrder(), 1);
}

TEST_F(ReaderFormTest, FontsColoursHintsAndTextComeFromTheDefinition) {
    TfrmCtlLeitura& f = *Form;
    EXPECT_TRUE(f.lblNome->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(f.lblNome->ParentFont());
    // The definition gives a height of -11 pixels; at 96 dpi that is 11 * 72 / 96 = 8.25 points,
    // rounded to 8.
    EXPECT_EQ(f.lblNome->Font()->Size(), 8);
    EXPECT_TRUE(f.edtNome->ParentFont());
    EXPECT_TRUE(f.edtNome->Font()->Style().Empty());
    EXPECT_EQ(f.edtNome->Color(), static_cast<TColor>(0x00E0FFFF));
    EXPECT_EQ(f.edtCodigo->Color(), clScrollBar);
    EXPECT_FALSE(f.edtCodigo->Enabled());
    EXPECT_EQ(f.edtNome->Text(), "AÇÃO");  // brought to its CharCase
    EXPECT_EQ(f.edtNome->MaxLength(), 10);
    EXPECT_EQ(f.edtNome->Hint(), "Nome do cliente");
    EXPECT_TRUE(f.edtNome->ShowHint());
    EXPECT_EQ(f.lblNome->FocusControl(), f.edtNome);
    EXPECT_EQ(f.panBase->Caption(), "Base");
    EXPECT_TRUE(f.sbtOk->Flat());
    EXPECT_EQ(f.sbtOk->NumGlyphs(), 2);
    // The width of the whole picture: NumGlyphs = 2 says that it holds two glyphs of 16 side by
    // side.
    EXPECT_EQ(f.sbtOk->Glyph()->Width(), 32);
    EXPECT_EQ(f.sbtOk->Glyph()->Height(), 16);
    EXPECT_FALSE(f.sbtOk->ParentShowHint());
    f.Font()->SetName("Tahoma");  // the edits follow the form; the label has its own font
    EXPECT_EQ(f.edtNome->Font()->Name(), "Tahoma");
    EXPECT_EQ(f.lblNome->Font()->Name(), "MS Sans Serif");
}

TEST_F(ReaderFormTest, HandlersAreBoundAndTheFormBehavesAsDefined) {
    TfrmCtlLeitura& f = *Form;
    // The definition disables this edit, and a disabled control cannot take the focus. It is
    // enabled before the showing, which is when ActiveControl takes effect.
    f.edtCodigo->SetEnabled(true);
    f.Show();
    EXPECT_TRUE(f.edtCodigo->Focused());  // the ActiveControl of the definition
    User.Focus(f.edtNome);
    User.Key(VK_F9);
    // The x passes the handler, is raised to upper case and is appended, giving "AÇÃOX", which is
    // within the limit of 10.
    User.Type("x");
    // A speed button takes no focus, so the click brings no edtNomeExit, and the edit is still the
    // focused one afterwards.
    User.Click(f.sbtOk);
    EXPECT_TRUE(f.edtNome->Focused());
    User.Tab();
    EXPECT_TRUE(f.edtCodigo->Focused());  // the next in tab order
    f.Close();  // FormClose keeps it
    EXPECT_TRUE(f.Visible());
    // The three key downs are F9, the x and Tab. The exit is logged only after the third, since
    // Tab is the first thing to move the focus away.
    EXPECT_EQ(
        f.Log,
        (TLog{"edtNomeKeyDown", "edtNomeKeyDown", "sbtOkClick", "edtNomeKeyDown", "edtNomeExit edtNome", "FormClose"}));
    EXPECT_EQ(f.edtNome->Text(), "AÇÃOX");
}

TEST(ReadTabOrder, ValuesMeanTheFinalPlacesWhateverOrderTheyComeIn) {
    // Applied one by one as they come, these would end d, a, c, b.
    TForm form(nullptr);
    // Applied at once, a and b would land on 0 and 1 for want of other controls, c would go
    // between them and d in front. Read as final places, the values 2, 3, 1, 0 give d, c, a, b.
    ReadComponent(ParseFormDefinition("object frmOrdem: TForm\n"
                                      "  object a: TEdit\n    TabOrder = 2\n  end\n"
                                      "  object b: TEdit\n    TabOrder = 3\n  end\n"
                                      "  object c: TEdit\n    TabOrder = 1\n  end\n"
                                      "  object d: TEdit\n    TabOrder = 0\n  end\n"
                                      "end\n",
                                      "TFRMORDEM"),
                  &form, "TFRMORDEM");
    std::vector<String> order;
    std::vector<TWinControl*> list;
    form.GetTabOrderList(list);
    for (TWinControl* c : list) order.push_back(c->Name());
    EXPECT_EQ(order, (std::vector<String>{"d", "c", "a", "b"}));
}

struct TBadValueCase {
    const char* Name;
    const char* Line;  // one property line put on an edit
    // A part of the message that must appear. Where it is the rejected name itself, the case
    // checks that the message says which value was wrong.
    const char* Message;
    friend void PrintTo(const TBadValueCase& c, std::ostream* os) { *os << c.Name; }
};

class BadValueTest : public ::testing::TestWithParam<TBadValueCase> {};

TEST_P(BadValueTest, IsReportedWithTheResourceAndTheLine) {
    const TBadValueCase& c = GetParam();
    TForm form(nullptr);
    String text = String("object frmRuim: TForm\n  object edt: TEdit\n    ") + c.Line + "\n  end\nend\n";
    // Caught by hand because the text of the message is checked as well. An exception of another
    // type is not caught here and fails the test.
    try {
        ReadComponent(ParseFormDefinition(text, "TFRMRUIM"), &form, "TFRMRUIM");
        ADD_FAILURE() << "the definition was accepted";
    } catch (const EReadError& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("TFRMRUIM, linha 3"));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr(c.Message));
    }
}

// "UnknownProperty" uses a property that panels and labels do have: what counts is what the class
// being read publishes, and an edit has Text instead. In "ColourAsText" the kind of value is
// wrong, a quoted string where a colour is expected.
INSTANTIATE_TEST_SUITE_P(Values, BadValueTest,
                         ::testing::Values(TBadValueCase{"UnknownColour", "Color = clNada", "cor desconhecida"},
                                           TBadValueCase{"ColourAsText", "Color = 'azul'", "uma cor"},
                                           TBadValueCase{"UnknownCharset", "Font.Charset = KLINGON_CHARSET",
                                                         "conjunto de caracteres"},
                                           TBadValueCase{"UnknownCursor", "Cursor = crNada", "cursor desconhecido"},
                                           TBadValueCase{"UnknownAlign", "Align = alMeio", "alMeio"},
                                           TBadValueCase{"UnknownProperty", "Caption = 'x'", "Caption"},
                                           TBadValueCase{"UnknownFontStyle", "Font.Style = [fsNegrito]", "fsNegrito"}),
                         [](const auto& info) { return String(info.param.Name); });

TEST(BadGlyph, DataThatIsNoBmpStopsTheReading) {
    TForm form(nullptr);
    // The data are only four bytes, no more than the length alone takes up in GlyphHex, so there
    // is no picture behind them.
    String text =
        "object frmRuim: TForm\n  object sbt: TSpeedButton\n    Glyph.Data = {\n      47494638}\n  end\nend\n";
    try {
        ReadComponent(ParseFormDefinition(text, "TFRMRUIM"), &form, "TFRMRUIM");
        ADD_FAILURE() << "the definition was accepted";
    } catch (const EReadError& e) {
        // The resource must be named here too, although the fault lies in the content of the
        // picture and not in the syntax of the definition.
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("TFRMRUIM"));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("bitmap BMP"));
    }
}

TEST(ControlsOnNonControls, AControlReadInsideADataModuleIsRefused) {
    TDataModule dm(nullptr);
    String text = "object dmRuim: TDataModule\n  object lbl: TLabel\n  end\nend\n";
    // A data module is no parent for a control, so the label has nowhere to go, and the reading
    // ends with the same error type as a bad value.
    EXPECT_THROW(ReadComponent(ParseFormDefinition(text, "TDMRUIM"), &dm, "TDMRUIM"), EReadError);
}

}  // namespace
