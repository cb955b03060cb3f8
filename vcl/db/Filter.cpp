// The filter expression: parser, binding to the fields, and evaluation on row records.
//
// GRAMMAR (keywords in any letter case; no limit on nesting, see TFilterProgram):
//
//   expr       := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' expr ')' | comparison
//   comparison := operand ( op operand | IS [NOT] NULL )
//   op         := '=' | '<>' | '<' | '>' | '<=' | '>='
//   operand    := field | 'text' | number
//   field      := a name of letters, digits and '_' not starting with a digit, or [any name]
//   text       := between single quotes, '' standing for one quote
//   number     := [-] digits [ '.' digits ] [ (E|e) [+|-] digits ]   (the point, whatever the locale)
//
// COMPARISONS. Each comparison is bound once to the kinds of its operands:
// - a text field with a text: the texts compared exactly, byte for byte (code point order), letter case
//   included; foCaseInsensitive compares without letter case (the Latin letters with accents too). A text
//   that ends with '*' compared with = or <> matches by its start (the part before the '*'), unless
//   foNoPartialCompare is set;
// - a number field (float, integer, boolean) with a number, or with a text that reads as a number
//   (StrToFloat, in the process's number format); with a field of another kind only if that is a number
//   or date field too;
// - a date or date-time field with a text: the text is read as a date in the process's short date format
//   (StrToDate), optionally followed by a time " hh:mm[:ss]", at the moment the filter is bound (when it
//   is set, or when the dataset opens if it had no fields then), and compared with the field's value
//   exactly: 'dd/mm/yyyy' equals the value of that day at midnight, which is what date fields without a
//   time hold; a value with a time of day on that day is greater. A number compares as a day count.
// - a comparison that involves a field without value is false; IS NULL is true exactly for those, and
//   NOT negates whatever it is given.
// Kinds that cannot be compared (a text field with a number), an unknown field and a literal that is no
// value of its field's kind are refused when the filter is bound, with the position of the offending
// name or literal.
#include "vcl/db/DBConsts.h"
#include "vcl/db/FilterExpr.h"
#include "vcl/rtl/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

enum TCmpOp { opEq, opNe, opLt, opGt, opLe, opGe };

enum TOperandKind { okField, okText, okNumber };

struct TOperand {
    TOperandKind Kind = okText;
    String Text;  // field name or text literal
    double Number = 0;  // number literal
    size_t Pos = 0;  // byte offset in the filter text
    // bound
    int Field = -1;
    TColumnKind Column = TColumnKind::Text;
    String BoundText;
    double BoundNumber = 0;
};

}  // namespace

// A comparison of the text, or IS [NOT] NULL: the leaves of the expression.
struct TFilterLeaf {
    enum TKind { nCompare, nIsNull, nIsNotNull } Kind = nCompare;
    TOperand A, B;
    TCmpOp Op = opEq;
    size_t Pos = 0;
    // bound
    bool Text = true;  // compares texts (else numbers)
    bool Fold = false;  // without letter case
    bool Partial = false;  // B (the literal) is a prefix
};

// The expression as a straight program over one truth value, made as the text is read:
//   iLeaf n         value := leaf n on the row
//   iJumpIfTrue t   when the value is true, go on at t (an OR whose right side is not needed)
//   iJumpIfFalse t  when the value is false, go on at t (the same for AND)
//   iNot            value := not value
// "a AND b" is "a; iJumpIfFalse end; b", "a OR b" is "a; iJumpIfTrue end; b", "NOT a" is "a; iNot". Every
// jump goes forward, and a jump that lands on a jump is sent on to where that one leads, so a long chain
// of ORs that is true at its first term ends in one jump. Parsing keeps its pending operators in a vector,
// binding walks the leaves in text order, evaluation is one pass, and freeing is freeing two vectors:
// nothing recurses, whatever the depth of the text.
struct TFilterInstr {
    enum TKind : uint8_t { iLeaf, iJumpIfTrue, iJumpIfFalse, iNot } Kind;
    uint32_t Arg;
};

struct TFilterProgram {
    std::vector<TFilterLeaf> Leaves;
    std::vector<TFilterInstr> Code;
};

namespace {

// 1-based character position of a byte offset, for messages.
int CharPos(const String& text, size_t offset) { return static_cast<int>(Utf8CharsBefore(text, offset)) + 1; }

[[noreturn]] void FilterError(const String& text, size_t offset, const String& what) {
    throw EDatabaseError(Format(SFilterErrorAt, {std::to_string(CharPos(text, offset)), what}));
}

enum TTokKind { tkEnd, tkName, tkText, tkNumber, tkOp, tkLParen, tkRParen, tkAnd, tkOr, tkNot, tkIs, tkNull };

struct TToken {
    TTokKind Kind = tkEnd;
    String Text;
    double Number = 0;
    TCmpOp Op = opEq;
    size_t Pos = 0;
};

bool NameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<uint8_t>(c) >= 0x80;
}
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

class TParser {
public:
    TParser(const String& text, TFilterProgram& out) : FText(text), FOut(out) { Advance(); }

    void ParseAll() {
        ParseExpression();
        ThreadJumps();
    }

private:
    const String& FText;
    TFilterProgram& FOut;
    size_t FAt = 0;
    TToken FTok;

    void Advance() {
        const String& s = FText;
        while (FAt < s.size() && static_cast<uint8_t>(s[FAt]) <= ' ') ++FAt;
        FTok = TToken();
        FTok.Pos = FAt;
        if (FAt >= s.size()) return;
        char c = s[FAt];
        if (c == '\'') {
            String value;
            size_t i = FAt + 1;
            for (;;) {
                if (i >= s.size()) FilterError(s, FAt, SFilterUnterminatedString);
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            FTok.Kind = tkText;
            FTok.Text = std::move(value);
            FAt = i;
            return;
        }
        if (c == '[') {
            size_t close = s.find(']', FAt + 1);
            if (close == String::npos) FilterError(s, FAt, SFilterUnterminatedName);
            FTok.Kind = tkName;
            FTok.Text = s.substr(FAt + 1, close - FAt - 1);
            if (Trim(FTok.Text).empty()) FilterError(s, FAt, SFilterEmptyName);
            FAt = close + 1;
            return;
        }
        bool negative = c == '-' && FAt + 1 < s.size() && (Digit(s[FAt + 1]) || s[FAt + 1] == '.');
        if (Digit(c) || negative || (c == '.' && FAt + 1 < s.size() && Digit(s[FAt + 1]))) {
            size_t i = FAt + (negative ? 1 : 0);
            size_t digits = 0;
            while (i < s.size() && Digit(s[i])) {
                ++i;
                ++digits;
            }
            if (i < s.size() && s[i] == '.') {
                ++i;
                while (i < s.size() && Digit(s[i])) {
                    ++i;
                    ++digits;
                }
            }
            if (digits == 0) FilterError(s, FAt, SFilterNumberNoDigits);
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                if (j >= s.size() || !Digit(s[j])) FilterError(s, i, SFilterExponentNoDigits);
                while (j < s.size() && Digit(s[j])) ++j;
                i = j;
            }
            if (i < s.size() && NameStart(s[i])) FilterError(s, FAt, SFilterMalformedNumber);
            FTok.Kind = tkNumber;
            FTok.Text = s.substr(FAt, i - FAt);
            // The point, whatever the process's locale.
            std::from_chars(FTok.Text.data(), FTok.Text.data() + FTok.Text.size(), FTok.Number);
            FAt = i;
            return;
        }
        if (NameStart(c)) {
            size_t i = FAt;
            while (i < s.size() && NameChar(s[i])) ++i;
            FTok.Text = s.substr(FAt, i - FAt);
            FAt = i;
            String upper = UpperCase(FTok.Text);
            FTok.Kind = upper == "AND" ? tkAnd
                : upper == "OR"        ? tkOr
                : upper == "NOT"       ? tkNot
                : upper == "IS"        ? tkIs
                : upper == "NULL"      ? tkNull
                                       : tkName;
            return;
        }
        auto op = [&](TCmpOp o, size_t len) {
            FTok.Kind = tkOp;
            FTok.Op = o;
            FTok.Text = s.substr(FAt, len);
            FAt += len;
        };
        char n = FAt + 1 < s.size() ? s[FAt + 1] : '\0';
        switch (c) {
        case '(':
            FTok.Kind = tkLParen;
            ++FAt;
            return;
        case ')':
            FTok.Kind = tkRParen;
            ++FAt;
            return;
        case '=': op(opEq, 1); return;
        case '<':
            if (n == '>')
                op(opNe, 2);
            else if (n == '=')
                op(opLe, 2);
            else
                op(opLt, 1);
            return;
        case '>':
            if (n == '=')
                op(opGe, 2);
            else
                op(opGt, 1);
            return;
        default: break;
        }
        FilterError(s, FAt, Format(SFilterUnexpectedChar, {s.substr(FAt, Utf8Next(s, FAt).Length)}));
    }

    // An operator read and not yet complete: NOT, AND, OR (with its jump), or an open parenthesis.
    struct TPending {
        TTokKind Kind;
        size_t Pos;
        size_t Jump;
    };

    static int Precedence(TTokKind kind) { return kind == tkNot ? 3 : kind == tkAnd ? 2 : kind == tkOr ? 1 : 0; }

    size_t Emit(TFilterInstr::TKind kind, size_t arg = 0) {
        FOut.Code.push_back({kind, static_cast<uint32_t>(arg)});
        return FOut.Code.size() - 1;
    }

    // Completes the pending operators above the innermost open parenthesis that bind at least as tightly
    // as `level` (0: all of them).
    void Complete(std::vector<TPending>& pending, int level) {
        while (!pending.empty() && pending.back().Kind != tkLParen && Precedence(pending.back().Kind) >= level) {
            const TPending& p = pending.back();
            if (p.Kind == tkNot)
                Emit(TFilterInstr::iNot);
            else
                FOut.Code[p.Jump].Arg = static_cast<uint32_t>(FOut.Code.size());  // the jump passes the right side
            pending.pop_back();
        }
    }

    // expr := term { OR term }, term := factor { AND factor }, factor := NOT factor | '(' expr ')' |
    // comparison, read by operator precedence with the pending operators in a vector.
    void ParseExpression() {
        std::vector<TPending> pending;
        bool operand = true;  // an operand is expected next
        for (;;) {
            if (operand) {
                if (FTok.Kind == tkNot || FTok.Kind == tkLParen) {
                    pending.push_back({FTok.Kind, FTok.Pos, 0});
                    Advance();
                    continue;
                }
                ParseComparison();
                operand = false;
                continue;
            }
            if (FTok.Kind == tkAnd || FTok.Kind == tkOr) {
                Complete(pending, Precedence(FTok.Kind));
                const size_t jump = Emit(FTok.Kind == tkAnd ? TFilterInstr::iJumpIfFalse : TFilterInstr::iJumpIfTrue);
                pending.push_back({FTok.Kind, FTok.Pos, jump});
                Advance();
                operand = true;
                continue;
            }
            Complete(pending, 0);
            if (!pending.empty()) {  // the innermost open parenthesis
                if (FTok.Kind != tkRParen)
                    FilterError(FText, FTok.Pos,
                                Format(SFilterParenExpected, {std::to_string(CharPos(FText, pending.back().Pos))}));
                pending.pop_back();
                Advance();
                continue;
            }
            if (FTok.Kind != tkEnd) FilterError(FText, FTok.Pos, SFilterTextAfterEnd);
            return;
        }
    }

    // A jump that lands on a jump of the same kind goes on to that one's target; one that lands on a jump
    // of the other kind, which is not taken there, to the instruction after it. Targets lie further on
    // and are threaded first.
    void ThreadJumps() {
        std::vector<TFilterInstr>& code = FOut.Code;
        for (size_t i = code.size(); i-- > 0;) {
            TFilterInstr& in = code[i];
            if (in.Kind != TFilterInstr::iJumpIfTrue && in.Kind != TFilterInstr::iJumpIfFalse) continue;
            if (in.Arg >= code.size()) continue;
            const TFilterInstr& at = code[in.Arg];
            if (at.Kind == in.Kind)
                in.Arg = at.Arg;
            else if (at.Kind == TFilterInstr::iJumpIfTrue || at.Kind == TFilterInstr::iJumpIfFalse)
                in.Arg = in.Arg + 1;
        }
    }

    TOperand ParseOperand() {
        TOperand o;
        o.Pos = FTok.Pos;
        switch (FTok.Kind) {
        case tkName:
            o.Kind = okField;
            o.Text = Trim(FTok.Text);
            break;
        case tkText:
            o.Kind = okText;
            o.Text = FTok.Text;
            break;
        case tkNumber:
            o.Kind = okNumber;
            o.Number = FTok.Number;
            o.Text = FTok.Text;
            break;
        case tkEnd: FilterError(FText, FTok.Pos, SFilterEndOperandExpected);
        default: FilterError(FText, FTok.Pos, Format(SFilterOperandExpected, {FTok.Text}));
        }
        Advance();
        return o;
    }

    void ParseComparison() {
        TFilterLeaf leaf;
        leaf.Pos = FTok.Pos;
        leaf.A = ParseOperand();
        if (FTok.Kind == tkIs) {
            Advance();
            bool negated = false;
            if (FTok.Kind == tkNot) {
                negated = true;
                Advance();
            }
            if (FTok.Kind != tkNull) FilterError(FText, FTok.Pos, SFilterNullExpected);
            Advance();
            if (leaf.A.Kind != okField) FilterError(FText, leaf.A.Pos, SFilterIsNullNeedsField);
            leaf.Kind = negated ? TFilterLeaf::nIsNotNull : TFilterLeaf::nIsNull;
        } else {
            if (FTok.Kind != tkOp) {
                if (FTok.Kind == tkEnd) FilterError(FText, FTok.Pos, SFilterEndOperatorExpected);
                FilterError(FText, FTok.Pos, SFilterOperatorExpected);
            }
            leaf.Op = FTok.Op;
            Advance();
            leaf.B = ParseOperand();
            leaf.Kind = TFilterLeaf::nCompare;
        }
        FOut.Leaves.push_back(std::move(leaf));
        Emit(TFilterInstr::iLeaf, FOut.Leaves.size() - 1);
    }
};

bool IsDateType(TFieldType t) { return t == ftDate || t == ftDateTime; }

// The kind of comparison an operand asks for: 0 text, 1 number, 2 date (a number compared by days).
int OperandClass(const TOperand& o, const std::vector<TField*>& fields) {
    if (o.Kind == okText) return 0;
    if (o.Kind == okNumber) return 1;
    TFieldType t = fields[o.Field]->DataType();
    if (t == ftString) return 0;
    return IsDateType(t) ? 2 : 1;
}

void ConvertLiteral(const String& filter, TOperand& literal, const TOperand& field, const std::vector<TField*>& fields,
                    bool toText) {
    if (toText) {
        literal.BoundText = literal.Text;
        return;
    }
    if (literal.Kind == okNumber) {
        literal.BoundNumber = literal.Number;
        return;
    }
    // A text compared with a number or date.
    TField* f = field.Kind == okField ? fields[field.Field] : nullptr;
    String fieldPart = f ? Format(SFilterForField, {f->FieldName()}) : String();
    if (f && IsDateType(f->DataType())) {
        TDateTime d;
        if (!TryTextToDateTime(literal.Text, d))
            FilterError(filter, literal.Pos, Format(SFilterNotDate, {literal.Text, fieldPart}));
        literal.BoundNumber = d.Value;
        return;
    }
    if (f && f->DataType() == ftBoolean) {
        if (SameText(Trim(literal.Text), "True")) {
            literal.BoundNumber = 1;
            return;
        }
        if (SameText(Trim(literal.Text), "False")) {
            literal.BoundNumber = 0;
            return;
        }
        FilterError(filter, literal.Pos, Format(SFilterNotBoolean, {literal.Text, fieldPart}));
    }
    double v = 0;
    if (!TryStrToFloat(literal.Text, v))
        FilterError(filter, literal.Pos, Format(SFilterNotNumber, {literal.Text, fieldPart}));
    literal.BoundNumber = v;
}

void BindLeaf(const String& filter, TFilterLeaf& n, const std::vector<TField*>& fields, TFilterOptions options,
              const String& dataSetName) {
    auto resolve = [&](TOperand& o) {
        if (o.Kind != okField) return;
        o.Field = -1;
        for (size_t i = 0; i < fields.size(); ++i)
            if (SameText(fields[i]->FieldName(), o.Text)) {
                o.Field = static_cast<int>(i);
                break;
            }
        if (o.Field < 0) FilterError(filter, o.Pos, Format(SFilterFieldNotFound, {o.Text, dataSetName}));
        TFieldType t = fields[o.Field]->DataType();
        o.Column = t == ftString ? TColumnKind::Text
            : t == ftInteger     ? TColumnKind::Int
            : t == ftBoolean     ? TColumnKind::Bool
                                 : TColumnKind::Double;
    };
    if (n.Kind != TFilterLeaf::nCompare) {
        resolve(n.A);
        return;
    }
    resolve(n.A);
    resolve(n.B);
    int ca = OperandClass(n.A, fields), cb = OperandClass(n.B, fields);
    bool aField = n.A.Kind == okField, bField = n.B.Kind == okField;
    // Decide the comparison's kind from the fields; literals follow.
    if (aField && bField) {
        if ((ca == 0) != (cb == 0))
            FilterError(filter, n.B.Pos, Format(SFilterFieldsIncomparable, {n.A.Text, n.B.Text}));
        n.Text = ca == 0;
    } else if (aField || bField) {
        TOperand& f = aField ? n.A : n.B;
        TOperand& lit = aField ? n.B : n.A;
        int cf = aField ? ca : cb;
        if (cf == 0 && lit.Kind == okNumber)
            FilterError(filter, lit.Pos, Format(SFilterTextWithNumber, {f.Text, lit.Text}));
        n.Text = cf == 0;
        ConvertLiteral(filter, lit, f, fields, n.Text);
    } else {
        n.Text = ca == 0 && cb == 0;
        if (!n.Text) {
            TOperand none;
            if (n.A.Kind == okText)
                ConvertLiteral(filter, n.A, none, fields, false);
            else
                n.A.BoundNumber = n.A.Number;
            if (n.B.Kind == okText)
                ConvertLiteral(filter, n.B, none, fields, false);
            else
                n.B.BoundNumber = n.B.Number;
        } else {
            n.A.BoundText = n.A.Text;
            n.B.BoundText = n.B.Text;
        }
    }
    n.Fold = n.Text && options.Contains(foCaseInsensitive);
    n.Partial = false;
    if (n.Text && (n.Op == opEq || n.Op == opNe) && !options.Contains(foNoPartialCompare)) {
        // A literal ending with '*' matches by its start; it is kept in B so evaluation reads it there.
        if (n.A.Kind == okText && n.B.Kind == okField) std::swap(n.A, n.B);
        if (n.B.Kind == okText && !n.B.BoundText.empty() && n.B.BoundText.back() == '*') {
            n.Partial = true;
            n.B.BoundText.pop_back();
        }
    }
    if (n.Fold) {
        if (n.A.Kind == okText) n.A.BoundText = FoldText(n.A.BoundText);
        if (n.B.Kind == okText) n.B.BoundText = FoldText(n.B.BoundText);
    }
}

bool Compare(int c, TCmpOp op) {
    switch (op) {
    case opEq: return c == 0;
    case opNe: return c != 0;
    case opLt: return c < 0;
    case opGt: return c > 0;
    case opLe: return c <= 0;
    case opGe: return c >= 0;
    }
    return false;
}

bool EvalLeaf(const TFilterLeaf& n, const TRowLayout& layout, const uint8_t* row) {
    switch (n.Kind) {
    case TFilterLeaf::nIsNull: return !layout.HasValue(row, n.A.Field);
    case TFilterLeaf::nIsNotNull: return layout.HasValue(row, n.A.Field);
    case TFilterLeaf::nCompare: break;
    }
    if (n.Text) {
        std::string_view a, b;
        if (n.A.Kind == okField) {
            if (!layout.HasValue(row, n.A.Field)) return false;
            a = layout.Text(row, n.A.Field);
        } else {
            a = n.A.BoundText;
        }
        if (n.B.Kind == okField) {
            if (!layout.HasValue(row, n.B.Field)) return false;
            b = layout.Text(row, n.B.Field);
        } else {
            b = n.B.BoundText;
        }
        if (n.Partial) {
            bool starts = n.Fold ? StartsWithFolded(a, b) : a.substr(0, b.size()) == b;
            return n.Op == opEq ? starts : !starts;
        }
        int c = n.Fold ? CompareFolded(a, b) : a.compare(b);
        return Compare(c, n.Op);
    }
    auto number = [&](const TOperand& o, double& v) {
        if (o.Kind != okField) {
            v = o.BoundNumber;
            return true;
        }
        if (!layout.HasValue(row, o.Field)) return false;
        switch (o.Column) {
        case TColumnKind::Double: v = layout.Double(row, o.Field); break;
        case TColumnKind::Int: v = static_cast<double>(layout.Int(row, o.Field)); break;
        case TColumnKind::Bool: v = layout.Bool(row, o.Field) ? 1 : 0; break;
        case TColumnKind::Text: return false;
        }
        return true;
    };
    double a = 0, b = 0;
    if (!number(n.A, a) || !number(n.B, b)) return false;
    if (std::isnan(a) || std::isnan(b)) return n.Op == opNe;
    return Compare(a < b ? -1 : a > b ? 1 : 0, n.Op);
}

}  // namespace

TFilterExpr::~TFilterExpr() = default;

std::unique_ptr<TFilterExpr> TFilterExpr::Parse(const String& text) {
    if (Trim(text).empty()) return nullptr;
    std::unique_ptr<TFilterExpr> expr(new TFilterExpr());
    expr->FText = text;
    expr->FProgram = std::make_unique<TFilterProgram>();
    TParser parser(expr->FText, *expr->FProgram);
    parser.ParseAll();
    return expr;
}

void TFilterExpr::Bind(const std::vector<TField*>& fields, TFilterOptions options, const String& dataSetName) {
    // In text order, so that the first fault of the text is the one reported.
    for (TFilterLeaf& leaf : FProgram->Leaves) BindLeaf(FText, leaf, fields, options, dataSetName);
}

bool TFilterExpr::Matches(const TRowLayout& layout, const uint8_t* row) const {
    const std::vector<TFilterInstr>& code = FProgram->Code;
    const size_t end = code.size();
    bool value = false;
    size_t at = 0;
    while (at < end) {
        const TFilterInstr in = code[at];
        switch (in.Kind) {
        case TFilterInstr::iLeaf:
            value = EvalLeaf(FProgram->Leaves[in.Arg], layout, row);
            ++at;
            break;
        case TFilterInstr::iJumpIfTrue: at = value ? in.Arg : at + 1; break;
        case TFilterInstr::iJumpIfFalse: at = value ? at + 1 : in.Arg; break;
        case TFilterInstr::iNot:
            value = !value;
            ++at;
            break;
        }
    }
    return value;
}

// ---- dates with a time of day ----------------------------------------------------------------------------

bool TryTextToDateTime(const String& text, TDateTime& result) {
    String t = Trim(text);
    size_t blank = t.find(' ');
    String datePart = blank == String::npos ? t : t.substr(0, blank);
    TDateTime day;
    if (!TryStrToDate(datePart, day)) return false;
    if (blank == String::npos) {
        result = day;
        return true;
    }
    String timePart = Trim(t.substr(blank + 1));
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        size_t start = i;
        while (i < timePart.size() && Digit(timePart[i])) ++i;
        if (i == start || i - start > 2) return false;
        parts[count++] = std::stoi(timePart.substr(start, i - start));
        if (i == timePart.size()) break;
        if (timePart[i] != ':') return false;
        ++i;
    }
    if (i != timePart.size() || count < 2) return false;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    double fraction = (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
    // Before 1899-12-30 the day count is negative and the time of day is added away from zero.
    result = TDateTime(day.Value < 0 ? day.Value - fraction : day.Value + fraction);
    return true;
}

String DateTimeText(TDateTime value) {
    String text = DateToStr(value);
    double fraction = std::fabs(value.Value - std::trunc(value.Value));
    if (fraction == 0) return text;
    long seconds = std::lround(fraction * 86400.0);
    if (seconds >= 86400) seconds = 86399;
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text + buf;
}
