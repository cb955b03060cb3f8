// The text format of form definitions: every kind of value, the structure, and the errors with their lines.
#include "vcl/classes/Reader.h"

#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A value as compact text, so that a table can state what a definition must parse into.
String Dump(const TDfmValue& v) {
    // There is no default case; a Kind outside those listed falls through to the "?" at the end,
    // which matches no expected text in the table.
    switch (v.Kind) {
    case TDfmValue::vkInteger: return "int:" + std::to_string(v.Integer);
    case TDfmValue::vkFloat: {
        char buf[64];
        // 17 significant digits are enough to tell any two doubles apart, and %g drops trailing
        // zeros, so 1.5E3 still reads "float:1500".
        std::snprintf(buf, sizeof buf, "float:%.17g", v.Float);
        return buf;
    }
    // The quotes make empty texts and blanks visible: '' gives str:"". Quotes inside the text are
    // not escaped.
    case TDfmValue::vkString: return "str:\"" + v.Text + "\"";
    case TDfmValue::vkIdent: return "ident:" + v.Text;
    case TDfmValue::vkSet: {
        String s = "set:[";
        for (size_t i = 0; i < v.Set.size(); ++i) s += (i ? "," : "") + v.Set[i];
        return s + "]";
    }
    case TDfmValue::vkList: {
        String s = "list:(";
        // Calls itself for the elements, so lists, sets and collections may nest. A blank
        // separates elements here, a comma in a set.
        for (size_t i = 0; i < v.List.size(); ++i) s += (i ? " " : "") + Dump(v.List[i]);
        return s + ")";
    }
    case TDfmValue::vkCollection: {
        String s = "coll:<";
        for (const auto& item : v.Items) {
            s += "{";
            // An item is a list of named properties. A dotted name such as Title.Caption stays one
            // name, and an item without properties appears as {}.
            for (size_t i = 0; i < item.size(); ++i) s += (i ? " " : "") + item[i].Name + "=" + Dump(item[i].Value);
            s += "}";
        }
        return s + ">";
    }
    case TDfmValue::vkBinary: {
        String s = "bin:";
        // Room for two hexadecimal digits and the terminating zero.
        char buf[3];
        for (uint8_t b : v.Binary) {
            // Two upper-case digits a byte, so the case and the spacing of the source do not
            // matter: {0A0b} gives 0A0B.
            std::snprintf(buf, sizeof buf, "%02X", b);
            s += buf;
        }
        return s;
    }
    }
    return "?";
}

TDfmValue ParseOneValue(const String& valueText) {
    TDfmObject o = ParseFormDefinition("object x: TX\n  V = " + valueText + "\nend\n", "TESTE");
    EXPECT_EQ(o.Properties.size(), 1u);
    // at() throws when nothing was parsed; the EXPECT_EQ above records a failure but lets the
    // function go on.
    return o.Properties.at(0).Value;
}

struct TValueCase {
    const char* Text;
    const char* Expected;
};
void PrintTo(const TValueCase& c, std::ostream* os) { *os << c.Text; }

class ParserValueTest : public ::testing::TestWithParam<TValueCase> {};

TEST_P(ParserValueTest, Parses) { EXPECT_EQ(Dump(ParseOneValue(GetParam().Text)), GetParam().Expected); }

// Each entry pairs a value with its Dump. '#' takes a Unicode code point, decimal or, after '$',
// hexadecimal, and joins the quoted pieces next to it: 'Servi'#231'o' is one text. Elsewhere texts
// are joined by '+' alone, so ( 'a' + 'b' 'c' ) is a list of two elements. A sign applies to
// hexadecimal numbers too (-$10 is -16), and $80000018 stays positive, which needs more than 32
// signed bits. Keywords such as ITEM and END are read without case.
INSTANTIATE_TEST_SUITE_P(
    Values, ParserValueTest,
    ::testing::Values(
        // strings
        TValueCase{"'Efetivos'", "str:\"Efetivos\""}, TValueCase{"''", "str:\"\""},
        TValueCase{"'it''s'", "str:\"it's\""}, TValueCase{"''''", "str:\"'\""}, TValueCase{"#231", "str:\"ç\""},
        TValueCase{"'Servi'#231'o'", "str:\"Serviço\""}, TValueCase{"'Serviço'", "str:\"Serviço\""},
        TValueCase{"'a'#13#10'b'", "str:\"a\r\nb\""}, TValueCase{"#$E7", "str:\"ç\""}, TValueCase{"#8364", "str:\"€\""},
        TValueCase{"#128512", "str:\"😀\""}, TValueCase{"'Data ' +\n    'de hoje'", "str:\"Data de hoje\""},
        TValueCase{"\n    'a' + 'b' +\n    #231", "str:\"abç\""},
        // numbers
        TValueCase{"0", "int:0"}, TValueCase{"-12", "int:-12"}, TValueCase{"+7", "int:7"}, TValueCase{"$FF", "int:255"},
        TValueCase{"$80000018", "int:2147483672"}, TValueCase{"-$10", "int:-16"},
        TValueCase{"9223372036854775807", "int:9223372036854775807"}, TValueCase{"1.5", "float:1.5"},
        TValueCase{"-0.25", "float:-0.25"}, TValueCase{"1.5E3", "float:1500"}, TValueCase{"-2e-2", "float:-0.02"},
        TValueCase{"3E+2", "float:300"},
        // identifiers
        TValueCase{"True", "ident:True"}, TValueCase{"alTop", "ident:alTop"},
        TValueCase{"dtmDBGeral.adcGeral", "ident:dtmDBGeral.adcGeral"}, TValueCase{"_x1", "ident:_x1"},
        // sets
        TValueCase{"[]", "set:[]"}, TValueCase{"[fsBold]", "set:[fsBold]"},
        TValueCase{"[akLeft, akTop,\n akRight]", "set:[akLeft,akTop,akRight]"}, TValueCase{"[0, 2]", "set:[0,2]"},
        // lists
        TValueCase{"()", "list:()"}, TValueCase{"(\n  'um'\n  'dois')", "list:(str:\"um\" str:\"dois\")"},
        TValueCase{"( 'a' + 'b' 'c' )", "list:(str:\"ab\" str:\"c\")"},
        TValueCase{"(1 two 'x' [y])", "list:(int:1 ident:two str:\"x\" set:[y])"},
        TValueCase{"(\n  ''\n  ' ')", "list:(str:\"\" str:\" \")"},
        // collections
        TValueCase{"<>", "coll:<>"}, TValueCase{"<\n  item\n  end>", "coll:<{}>"},
        TValueCase{"<\n  item\n    FieldName = 'CDSERVFILI'\n    Width = 91\n  end\n  item\n    Title.Caption = "
                   "'Nome'\n    Inner = <item A = 1 end>\n  end>",
                   "coll:<{FieldName=str:\"CDSERVFILI\" Width=int:91}{Title.Caption=str:\"Nome\" "
                   "Inner=coll:<{A=int:1}>}>"},
        TValueCase{"< ITEM X = 1 END >", "coll:<{X=int:1}>"},
        // binary
        TValueCase{"{}", "bin:"}, TValueCase{"{0A0b}", "bin:0A0B"},
        TValueCase{"{\n      424D 3600\n      00FF}", "bin:424D360000FF"}),
    [](const auto& info) { return CaseName(info.index, info.param.Text); });

TEST(Parser, StructureNamesAndLines) {
    const char* text =
        "object frmX: TfrmX\n"  // 1
        "  Caption = 'X'\n"  // 2
        "  Font.Name =\n"  // 3
        "    'Arial'\n"  // 4
        "  object pan: TPanel\n"  // 5
        "    Align = alTop\n"  // 6
        "    INHERITED lbl: TLabel\n"  // 7
        "    End\n"  // 8
        "  end\n"  // 9
        "  inherited dts: TDataSource\n"  // 10
        "  end\n"  // 11
        "END\n";  // 12
    // The numbers beside the text are what the Line checks below refer to. It mixes the case of
    // INHERITED, End and END on purpose of the check that keywords ignore it.
    TDfmObject o = ParseFormDefinition(text, "TFRMX");
    EXPECT_FALSE(o.Inherited);
    EXPECT_EQ(o.Name, "frmX");
    EXPECT_EQ(o.ClassName, "TfrmX");
    EXPECT_EQ(o.Line, 1);
    // Only the object's own properties are counted; Align belongs to pan.
    ASSERT_EQ(o.Properties.size(), 2u);
    EXPECT_EQ(o.Properties[0].Name, "Caption");
    EXPECT_EQ(o.Properties[1].Name, "Font.Name");
    EXPECT_EQ(o.Properties[1].Line, 3);
    // A property's line is that of its name, a value's line that of the value itself. They differ
    // here because 'Arial' stands on the line after the '='.
    EXPECT_EQ(o.Properties[1].Value.Line, 4);
    // pan and dts. lbl is nested in pan and so appears among pan's children.
    ASSERT_EQ(o.Children.size(), 2u);
    const TDfmObject& pan = o.Children[0];
    EXPECT_EQ(pan.Name, "pan");
    EXPECT_EQ(pan.ClassName, "TPanel");
    EXPECT_EQ(pan.Line, 5);
    EXPECT_EQ(pan.Properties.at(0).Line, 6);
    ASSERT_EQ(pan.Children.size(), 1u);
    EXPECT_TRUE(pan.Children[0].Inherited);
    EXPECT_EQ(pan.Children[0].Line, 7);
    EXPECT_TRUE(o.Children[1].Inherited);
    EXPECT_EQ(o.Children[1].Line, 10);
}

TEST(Parser, LinesOfValuesInsideCollectionsAndLists) {
    const char* text =
        "object a: TA\n"  // 1
        "  Columns = <\n"  // 2
        "    item\n"  // 3
        "      Width = 5\n"  // 4
        "    end>\n"  // 5
        "  Lines = (\n"  // 6
        "    'x'\n"  // 7
        "    'y')\n"  // 8
        "end\n";
    TDfmObject o = ParseFormDefinition(text, "R");
    // The line of a collection is that of its opening '<', not of its first item.
    EXPECT_EQ(o.Properties.at(0).Value.Line, 2);
    EXPECT_EQ(o.Properties.at(0).Value.Items.at(0).at(0).Line, 4);
    EXPECT_EQ(o.Properties.at(0).Value.Items.at(0).at(0).Value.Line, 4);
    EXPECT_EQ(o.Properties.at(1).Value.List.at(1).Line, 8);
}

TEST(Parser, ByteOrderMarkAndWindowsLineBreaks) {
    // The three bytes in front are the UTF-8 byte order mark, which must be skipped before
    // 'object' is looked for. The last escape ends at the 'o' because that is no hexadecimal
    // digit.
    TDfmObject o = ParseFormDefinition("\xEF\xBB\xBFobject a: TA\r\n  C = 'x'\r\n  D = 1\r\nend\r\n", "R");
    EXPECT_EQ(o.Properties.at(1).Line, 3);
    EXPECT_EQ(o.Properties.at(0).Value.Text, "x");
}

struct TErrorCase {
    const char* Text;
    const char* Message;  // the whole message
};
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.Text; }

class ParserErrorTest : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ParserErrorTest, NamesResourceAndLine) {
    try {
        // The result is not needed, since a text in this table must raise. An exception of a type
        // other than EReadError is not caught here and fails the test as well.
        ParseFormDefinition(GetParam().Text, "TFRMTESTE");
        FAIL() << "parsed: " << GetParam().Text;
    } catch (const EReadError& e) {
        // The whole message is compared, so the resource name passed in, the line and the wording
        // are all fixed by the table.
        EXPECT_EQ(e.Message(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ParserErrorTest,
    ::testing::Values(
        TErrorCase{"", "TFRMTESTE, linha 1: a definição está vazia"},
        TErrorCase{"\n\n  Caption = 'x'", "TFRMTESTE, linha 3: 'object' ou 'inherited' era esperado, e não 'Caption'"},
        TErrorCase{"object a TA\nend", "TFRMTESTE, linha 1: ':' era esperado, e não 'TA'"},
        TErrorCase{"object a.b: TA\nend", "TFRMTESTE, linha 1: o nome do componente não pode conter '.': a.b"},
        TErrorCase{"object a: end", "TFRMTESTE, linha 1: o nome da classe era esperado, e não 'end'"},
        TErrorCase{"object a: TA\n  C = 'abc\nend", "TFRMTESTE, linha 2: texto sem o apóstrofo de fechamento"},
        TErrorCase{"object a: TA\n  C 'x'\nend", "TFRMTESTE, linha 2: '=' era esperado após C, e não um texto"},
        TErrorCase{"object a: TA\n  C = 1\n",
                   "TFRMTESTE, linha 3: fim do texto antes do 'end' de a (aberto na linha 1)"},
        TErrorCase{"object a: TA\n  object b: TB\n    C = 1\nend",
                   "TFRMTESTE, linha 4: fim do texto antes do 'end' de a (aberto na linha 1)"},
        TErrorCase{"object a: TA\n  C =\nend", "TFRMTESTE, linha 3: um valor era esperado para C, e não 'end'"},
        TErrorCase{"object a: TA\n  C = ?\nend", "TFRMTESTE, linha 2: caractere inesperado '?'"},
        TErrorCase{"object a: TA\n  C = 'a' +\n\n  1\nend",
                   "TFRMTESTE, linha 4: um texto era esperado após '+', e não um número"},
        TErrorCase{"object a: TA\n  C = [a b]\nend", "TFRMTESTE, linha 2: ',' ou ']' era esperado, e não 'b'"},
        TErrorCase{"object a: TA\n  C = [a,\n 'x']\nend",
                   "TFRMTESTE, linha 3: um elemento do conjunto era esperado, e não um texto"},
        TErrorCase{"object a: TA\n  L = (\n 'a'\nend", "TFRMTESTE, linha 4: um valor era esperado para L, e não 'end'"},
        TErrorCase{"object a: TA\n  L = ( 'a'",
                   "TFRMTESTE, linha 2: fim do texto antes do ')' da lista aberta na linha 2"},
        TErrorCase{"object a: TA\n  C = <\n    A = 1>\nend",
                   "TFRMTESTE, linha 3: 'item' ou '>' era esperado, e não 'A'"},
        TErrorCase{"object a: TA\n  C = <\n    item\n      A = 1\n",
                   "TFRMTESTE, linha 5: fim do texto antes do 'end' do item aberto na linha 3"},
        TErrorCase{"object a: TA\n  D = {\n    0A0\n  }\nend",
                   "TFRMTESTE, linha 4: dados binários com um número ímpar de dígitos"},
        TErrorCase{"object a: TA\n  D = {\n    0A 0G }\nend",
                   "TFRMTESTE, linha 3: caractere 'G' inválido em dados binários"},
        TErrorCase{"object a: TA\n  D = { 00\n",
                   "TFRMTESTE, linha 3: fim do texto antes do '}' dos dados binários abertos na linha 2"},
        TErrorCase{"object a: TA\n  N = $\nend", "TFRMTESTE, linha 2: dígitos hexadecimais eram esperados após '$'"},
        TErrorCase{"object a: TA\n  N = 12ab\nend", "TFRMTESTE, linha 2: número inválido: 12a"},
        TErrorCase{"object a: TA\n  N = 1.\nend", "TFRMTESTE, linha 2: número inválido: 1."},
        TErrorCase{"object a: TA\n  N = 99999999999999999999\nend",
                   "TFRMTESTE, linha 2: número fora dos limites: 99999999999999999999"},
        TErrorCase{"object a: TA\n  S = #1114112\nend",
                   "TFRMTESTE, linha 2: código de caractere grande demais após '#'"},
        TErrorCase{"object a: TA\n  S = #55296\nend", "TFRMTESTE, linha 2: código de caractere #55296 inválido"},
        TErrorCase{"object a: TA\n  S = 'x'#\nend", "TFRMTESTE, linha 2: um código de caractere era esperado após '#'"},
        TErrorCase{"object a: TA\n  C = a.\nend", "TFRMTESTE, linha 2: identificador incompleto 'a.'"},
        TErrorCase{"object a: TA\nend\nobject b: TB\nend", "TFRMTESTE, linha 3: texto após o 'end' final da definição"},
        TErrorCase{"object a: TA\n  = 1\nend",
                   "TFRMTESTE, linha 2: uma propriedade, 'object', 'inherited' ou 'end' era esperado, e não '='"},
        TErrorCase{"object a: TA\n  inline b: TB\n  end\nend",
                   "TFRMTESTE, linha 2: uma propriedade, 'object', 'inherited' ou 'end' era esperado, e não 'inline'"}),
    [](const auto& info) {
        // The first ": " is the one after the line number, so "TFRMTESTE, linha 1: a definição
        // está vazia" gives "a definição está vazia". Messages in the table must contain that
        // separator; without it, find returns npos and the sum wraps round to 1.
        const std::string message = info.param.Message;  // named after what is wrong, past "linha N: "
        return CaseName(info.index, message.substr(message.find(": ") + 2));
    });

}  // namespace
