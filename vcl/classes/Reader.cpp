// The form-definition parser and reader.
//
// Parsing. The text is UTF-8; blanks and line breaks separate tokens and are otherwise insignificant, so
// a value may start on the line after its '=' and a joined string may run over several lines:
//
//     definition := object
//     object     := ("object" | "inherited") Name ":" ClassName { property | object } "end"
//     property   := Name[.Name...] "=" value
//     value      := string { "+" string }      'it''s' #231 'x'#13#10'y' (pieces without blanks between)
//                 | integer | float            -12  $FF  1.5  -1.5E3
//                 | ident                      True  alTop  dtmDBGeral.adcGeral
//                 | "[" [ ident { "," ident } ] "]"
//                 | "(" { value } ")"
//                 | "<" { "item" { property } "end" } ">"
//                 | "{" hex digits, blanks and line breaks "}"
//
// Keywords (object, inherited, end, item) are compared without letter case. Every error names the
// resource and the line: "TFRMX, linha 12: ...".
//
// Reading. A TReader is the TReaderContext of one definition onto one root. Messages of the errors it
// raises while a property is applied carry the path of what was being set ("dbgPadrao.Columns[2].Width:
// ..."), so a user can find it in the definition. Component references are kept as fixups and resolved
// after the whole definition is read, so a reference may name a component defined further down, or one
// of another form or data module (dtmDBGeral.adcGeral) registered as a global component.
#include "vcl/classes/Reader.h"

#include "vcl/classes/VclConsts.h"

#include "vcl/rtl/Utf8.h"

#include "vcl/rtl/Modules.h"

#include <algorithm>
#include <charconv>
#include <mutex>

// ---- parsing ---------------------------------------------------------------------------------------------

namespace {

// tkEnd comes first because a token that was never filled in must read as the end of the text.
enum TTokenKind { tkEnd, tkIdent, tkString, tkInteger, tkFloat, tkSymbol };

// Kind tells which of the other members counts: Text for identifiers, strings and symbols, Integer
// or Float for numbers. Line is where the token starts, so a message about it points there even
// when the parser has already moved on.
struct TToken {
    TTokenKind Kind = tkEnd;
    String Text;  // identifier, decoded string, or the symbol
    int64_t Integer = 0;
    double Float = 0.0;
    int Line = 1;
};

// Plain ranges keep these tests to ASCII and independent of the locale, and they also work for
// bytes above 0x7F, which may be negative as char. An accented letter is therefore no identifier
// letter and can only occur inside a string.
bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsHexDigit(char ch) { return IsDigit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'); }
// The caller must have checked IsHexDigit first; any other character falls through to the last
// line and yields a meaningless number.
int HexValue(char ch) {
    if (IsDigit(ch)) return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return ch - 'A' + 10;
}

// A character for a message: printable ASCII as it is, anything else as its code.
String Shown(char ch) {
    // Without the cast a byte of a multi-byte character could come out negative. The byte 0xC3 is
    // shown as code 195; a blank and DEL also go by code, since they would be invisible between
    // quotes.
    auto u = static_cast<unsigned char>(ch);
    if (u > ' ' && u < 0x7F) return Format(SDfmQuoted, {String(1, ch)});
    return Format(SDfmCharCode, {std::to_string(u)});
}

// A recursive-descent parser with one token of lookahead. Each Parse method starts with the first
// token of its construct in FToken and leaves the first token after it there, so the methods can
// be chained without peeking at the text.
class TParser {
public:
    // The text is only viewed, so it must stay alive while the parser runs; the resource name is
    // copied for the messages.
    TParser(std::string_view text, const String& resourceName) : FText(text), FResource(resourceName) {
        if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;  // a byte-order mark is no part of the text
    }

    TDfmObject ParseDefinition() {
        Next();
        // Blank text gets its own message here instead of the one about a missing object start.
        if (FToken.Kind == tkEnd) Error(FToken.Line, SDfmEmpty);
        TDfmObject root = ParseObject();
        if (FToken.Kind != tkEnd) Error(FToken.Line, SDfmTextAfterEnd);
        return root;
    }

private:
    std::string_view FText;
    String FResource;
    size_t FPos = 0;
    int FLine = 1;
    // FPos already stands just behind this token. ReadBinary relies on that when it goes on from
    // the '{' character by character.
    TToken FToken;

    [[noreturn]] void Error(int line, const String& message) const {
        throw EReadError(Format(SReadErrorAt, {FResource, std::to_string(line), message}));
    }

    // Past the end this gives '\0', which is no letter, digit, quote or dot, so the scanning loops
    // stop there without a bounds check of their own.
    char Peek(size_t ahead = 0) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0'; }
    bool AtEnd() const { return FPos >= FText.size(); }

    // The kind is tested too, so a quoted 'end' stays a string and does not close an object.
    bool IsKeyword(const char* word) const { return FToken.Kind == tkIdent && SameText(FToken.Text, word); }
    bool IsSymbol(char symbol) const {
        return FToken.Kind == tkSymbol && FToken.Text.size() == 1 && FToken.Text[0] == symbol;
    }
    // These words cannot serve as component, class or property names or as identifier values.
    // "inline" is reserved although ParseObject does not accept it, so such a block stops with an
    // error instead of being taken for a property.
    bool IsReserved() const {
        return IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline") || IsKeyword("end") ||
            IsKeyword("item");
    }

    String Describe() const {
        switch (FToken.Kind) {
        case tkEnd: return SDfmTokenEnd;
        case tkIdent: return Format(SDfmQuoted, {FToken.Text});
        case tkString: return SDfmKindString;
        case tkInteger:
        case tkFloat: return SDfmNumber;
        case tkSymbol: return Format(SDfmQuoted, {FToken.Text});
        }
        return "?";
    }

    void SkipBlanks() {
        while (!AtEnd()) {
            char ch = Peek();
            if (ch == '\n') {
                // Line feeds alone are counted and '\r' is an ordinary blank, so a CR LF pair
                // advances the line by one.
                ++FLine;
            } else if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\f' && ch != '\v') {
                return;
            }
            ++FPos;
        }
    }

    void Next() {
        SkipBlanks();
        // The old token is replaced as a whole, so no text or number of the previous one survives.
        // Its line is taken after the blanks are skipped, and at the end of the text the default
        // kind, tkEnd, stays.
        FToken = TToken{};
        FToken.Line = FLine;
        if (AtEnd()) return;
        char ch = Peek();
        if (IsLetter(ch)) {
            ReadIdent();
        } else if (IsDigit(ch) || ch == '$' || ((ch == '-' || ch == '+') && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
            ReadNumber();
        } else if (ch == '\'' || ch == '#') {
            ReadString();
        } else if (String("=:[](),<>{}+").find(ch) != String::npos) {
            FToken.Kind = tkSymbol;
            FToken.Text = String(1, ch);
            ++FPos;
        } else {
            Error(FLine, Format(SDfmUnexpectedChar, {Shown(ch)}));
        }
    }

    // Dots are part of the identifier, so Font.Name arrives as one token. Every dot must be
    // followed by a letter, which rules out "Font." and "a..b" and spares SplitDotted empty parts.
    void ReadIdent() {
        size_t start = FPos;
        while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '.')) {
            if (Peek() == '.' && !IsLetter(Peek(1)))
                Error(FLine, Format(SDfmIncompleteIdent, {String(FText.substr(start, FPos + 1 - start))}));
            ++FPos;
        }
        FToken.Kind = tkIdent;
        FToken.Text = String(FText.substr(start, FPos - start));
    }

    void ReadNumber() {
        size_t start = FPos;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++FPos;
        }
        // Hexadecimal digits are gathered unsigned and then converted, so $FF gives 255, -$10
        // gives -16 and sixteen F digits give -1.
        if (Peek() == '$') {
            ++FPos;
            size_t digits = FPos;
            uint64_t value = 0;
            while (IsHexDigit(Peek())) {
                // Tested before the multiplication: if one of the top four bits is already set,
                // another digit would push it out and silently change the value.
                if (value >> 60) Error(FLine, SDfmHexTooLarge);
                value = value * 16 + static_cast<uint64_t>(HexValue(Peek()));
                ++FPos;
            }
            if (FPos == digits) Error(FLine, SDfmHexDigitsExpected);
            FToken.Kind = tkInteger;
            FToken.Integer = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        } else {
            bool isFloat = false;
            while (IsDigit(Peek())) ++FPos;
            // The dot is taken only with a digit behind it. In "1." it stays unread and the check
            // at the end of the method refuses the number.
            if (Peek() == '.' && IsDigit(Peek(1))) {
                isFloat = true;
                ++FPos;
                while (IsDigit(Peek())) ++FPos;
            }
            // An exponent counts only when complete, as in 1E3 or 1.5E-3. The jump by two passes
            // the 'E' together with the sign or first digit; the loop takes the rest.
            if ((Peek() == 'E' || Peek() == 'e') &&
                (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
                isFloat = true;
                FPos += 2;
                while (IsDigit(Peek())) ++FPos;
            }
            // from_chars takes no leading '+'.
            size_t from = FText[start] == '+' ? start + 1 : start;
            // A minus sign stays in the range given to from_chars, so the smallest 64-bit integer
            // can be read, which would not fit if its digits were converted first and negated
            // afterwards.
            const char* first = FText.data() + from;
            const char* last = FText.data() + FPos;
            std::from_chars_result result{};
            if (isFloat) {
                FToken.Kind = tkFloat;
                result = std::from_chars(first, last, FToken.Float);
            } else {
                FToken.Kind = tkInteger;
                result = std::from_chars(first, last, FToken.Integer);
            }
            // The number must fit its type and be used up to the last character;
            // 9223372036854775808, one more than the largest 64-bit integer, ends here.
            if (result.ec != std::errc() || result.ptr != last)
                Error(FLine, Format(SDfmNumberOutOfRange, {String(FText.substr(start, FPos - start))}));
        }
        // A number has to end at a character that cannot continue it. Otherwise 12abc would be
        // split into a number and an identifier and cause a confusing error later.
        if (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '.')
            Error(FLine, Format(SDfmInvalidNumber, {String(FText.substr(start, FPos + 1 - start))}));
    }

    // One string token: quoted pieces and #NNN codes with nothing between them.
    void ReadString() {
        FToken.Kind = tkString;
        String& text = FToken.Text;
        // The loop joins pieces that touch: 'x'#13#10'y' becomes one token of four characters. A
        // blank ends the token, and then only a '+' can continue the string.
        while (Peek() == '\'' || Peek() == '#') {
            if (Peek() == '\'') {
                ++FPos;
                for (;;) {
                    // A quoted piece must close on its own line, so a forgotten quote is reported
                    // where it happened and does not swallow the rest of the definition.
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r') Error(FLine, SDfmUnterminatedString);
                    char ch = Peek();
                    ++FPos;
                    if (ch == '\'') {
                        // A quote followed by another one stands for a single quote in the text:
                        // 'it''s' yields it's. Any other quote closes the piece.
                        if (Peek() != '\'') break;
                        ++FPos;
                    }
                    text += ch;
                }
            } else {
                ++FPos;
                uint64_t code = 0;
                size_t digits = FPos;
                bool hex = Peek() == '$';
                // The start of the digits moves past the '$', so that "#$" with nothing behind it
                // is still caught as a missing code. #$41 and #65 both give "A".
                if (hex) digits = ++FPos;
                while (hex ? IsHexDigit(Peek()) : IsDigit(Peek())) {
                    code = hex ? code * 16 + static_cast<uint64_t>(HexValue(Peek()))
                               : code * 10 + static_cast<uint64_t>(Peek() - '0');
                    // Checked after each digit against the highest Unicode code point, so code
                    // stays small and cannot overflow however many digits follow.
                    if (code > 0x10FFFF) Error(FLine, SDfmCharCodeTooLarge);
                    ++FPos;
                }
                if (FPos == digits) Error(FLine, SDfmCharCodeExpected);
                // These are the surrogates, which are no characters of their own and have no valid
                // UTF-8 form.
                if (code >= 0xD800 && code <= 0xDFFF) Error(FLine, Format(SDfmInvalidCharCode, {std::to_string(code)}));
                Utf8Append(text, static_cast<Char>(code));
            }
        }
    }

    // Takes a component or class name and moves on to the next token. A dotted identifier is one
    // token here, so it has to be refused explicitly: a component name with a dot could never be
    // found again by a dotted reference.
    String ExpectName(const char* what) {
        if (FToken.Kind != tkIdent || IsReserved()) Error(FToken.Line, Format(SDfmExpected, {what, Describe()}));
        if (FToken.Text.find('.') != String::npos) Error(FToken.Line, Format(SDfmNameWithDot, {what, FToken.Text}));
        String name = FToken.Text;
        Next();
        return name;
    }

    void Expect(char symbol) {
        if (!IsSymbol(symbol))
            Error(FToken.Line, Format(SDfmExpected, {Format(SDfmQuoted, {String(1, symbol)}), Describe()}));
        Next();
    }

    TDfmObject ParseObject() {
        TDfmObject object;
        // Kept from the opening keyword, since a missing "end" is noticed only at the end of the
        // text, where the current line would say little about the object left open.
        object.Line = FToken.Line;
        if (IsKeyword("inherited")) {
            object.Inherited = true;
        } else if (!IsKeyword("object")) {
            Error(FToken.Line, Format(SDfmExpected, {SDfmWhatObjectStart, Describe()}));
        }
        Next();
        object.Name = ExpectName(SDfmWhatComponentName);
        Expect(':');
        object.ClassName = ExpectName(SDfmWhatClassName);
        for (;;) {
            if (FToken.Kind == tkEnd)
                Error(FToken.Line, Format(SDfmEndBeforeObjectEnd, {object.Name, std::to_string(object.Line)}));
            if (IsKeyword("end")) {
                Next();
                return object;
            }
            if (IsKeyword("object") || IsKeyword("inherited")) {
                // Properties and nested objects go into separate lists, each in the order of the
                // text. How the two were mixed is lost, which does not matter to the reader, as it
                // applies the properties first.
                object.Children.push_back(ParseObject());
            } else if (FToken.Kind == tkIdent && !IsReserved()) {
                object.Properties.push_back(ParseProperty());
            } else {
                Error(FToken.Line, Format(SDfmExpected, {SDfmWhatObjectBody, Describe()}));
            }
        }
    }

    TDfmProperty ParseProperty() {
        TDfmProperty property;
        property.Line = FToken.Line;
        // Both callers have checked that the token is an identifier and no keyword. The name may
        // be dotted; it is split when the property is applied.
        property.Name = FToken.Text;
        Next();
        if (!IsSymbol('=')) Error(FToken.Line, Format(SDfmEqualsExpected, {property.Name, Describe()}));
        Next();
        property.Value = ParseValue(property.Name);
        return property;
    }

    // The first token alone decides the kind of value. propertyName serves only the messages and
    // is handed down to list elements, which have no name of their own.
    TDfmValue ParseValue(const String& propertyName) {
        TDfmValue value;
        value.Line = FToken.Line;
        if (FToken.Kind == tkString) {
            value.Kind = TDfmValue::vkString;
            value.Text = FToken.Text;
            Next();
            // Pieces joined by '+' become one text with nothing added between them, so 'ab' + 'cd'
            // gives abcd; a line break in the value has to be written as a code.
            while (IsSymbol('+')) {
                Next();
                if (FToken.Kind != tkString) Error(FToken.Line, Format(SDfmStringAfterPlus, {Describe()}));
                value.Text += FToken.Text;
                Next();
            }
        } else if (FToken.Kind == tkInteger) {
            value.Kind = TDfmValue::vkInteger;
            value.Integer = FToken.Integer;
            Next();
        } else if (FToken.Kind == tkFloat) {
            value.Kind = TDfmValue::vkFloat;
            value.Float = FToken.Float;
            Next();
        } else if (FToken.Kind == tkIdent && !IsReserved()) {
            value.Kind = TDfmValue::vkIdent;
            value.Text = FToken.Text;
            Next();
        } else if (IsSymbol('[')) {
            value.Kind = TDfmValue::vkSet;
            Next();
            // An empty set is settled here, because the loop demands an element first. For the
            // same reason a trailing comma, as in [a,], is an error.
            if (!IsSymbol(']')) {
                for (;;) {
                    if (FToken.Kind == tkIdent && !IsReserved()) {
                        value.Set.push_back(FToken.Text);
                    } else if (FToken.Kind == tkInteger) {
                        // Elements are kept as text whatever their form, so the number 5 is stored
                        // as "5" beside the identifiers.
                        value.Set.push_back(std::to_string(FToken.Integer));
                    } else {
                        Error(FToken.Line, Format(SDfmExpected, {SDfmWhatSetElement, Describe()}));
                    }
                    Next();
                    if (IsSymbol(']')) break;
                    if (!IsSymbol(',')) Error(FToken.Line, Format(SDfmExpected, {SDfmWhatSetSeparator, Describe()}));
                    Next();
                }
            }
            Next();
        } else if (IsSymbol('(')) {
            value.Kind = TDfmValue::vkList;
            Next();
            while (!IsSymbol(')')) {
                // Needed inside the loop: at the end of the text ParseValue would complain about a
                // missing value instead of naming the line where the list was opened.
                if (FToken.Kind == tkEnd)
                    Error(FToken.Line, Format(SDfmEndBeforeListEnd, {std::to_string(value.Line)}));
                value.List.push_back(ParseValue(propertyName));
            }
            Next();
        } else if (IsSymbol('<')) {
            value.Kind = TDfmValue::vkCollection;
            Next();
            while (!IsSymbol('>')) {
                if (!IsKeyword("item")) Error(FToken.Line, Format(SDfmExpected, {SDfmWhatItem, Describe()}));
                int itemLine = FToken.Line;
                Next();
                // The reference stays valid while the item is filled, since this vector grows
                // again only with the next item; a collection nested in the item is stored in that
                // property's own value.
                std::vector<TDfmProperty>& item = value.Items.emplace_back();
                while (!IsKeyword("end")) {
                    if (FToken.Kind == tkEnd)
                        Error(FToken.Line, Format(SDfmEndBeforeItemEnd, {std::to_string(itemLine)}));
                    if (FToken.Kind != tkIdent || IsReserved())
                        Error(FToken.Line, Format(SDfmExpected, {SDfmWhatItemBody, Describe()}));
                    item.push_back(ParseProperty());
                }
                Next();
            }
            Next();
        } else if (IsSymbol('{')) {
            value.Kind = TDfmValue::vkBinary;
            // The digits must be read as raw characters, because as tokens something like 0A would
            // be refused as an invalid number. ReadBinary consumes the '}' itself, so the Next
            // that follows fetches the token after it.
            ReadBinary(value);
            Next();
        } else {
            Error(FToken.Line, Format(SDfmValueExpected, {propertyName, Describe()}));
        }
        return value;
    }

    // The current token is the '{'; the hex digits follow it directly in the text.
    void ReadBinary(TDfmValue& value) {
        // Holds the first digit of a byte until its partner arrives; -1 means none is waiting.
        // With 4F, high becomes 4 and the byte 4 * 16 + 15 = 79. Blanks and line breaks do not
        // reset it, so a byte may be split across lines.
        int high = -1;
        for (;;) {
            if (AtEnd()) Error(FLine, Format(SDfmEndBeforeBinaryEnd, {std::to_string(value.Line)}));
            char ch = Peek();
            ++FPos;
            if (ch == '}') break;
            if (ch == '\n') {
                // SkipBlanks is not involved here, so the lines have to be counted in this loop
                // for later messages to stay correct.
                ++FLine;
            } else if (IsHexDigit(ch)) {
                if (high < 0) {
                    high = HexValue(ch);
                } else {
                    value.Binary.push_back(static_cast<uint8_t>(high * 16 + HexValue(ch)));
                    high = -1;
                }
            } else if (ch != ' ' && ch != '\t' && ch != '\r') {
                Error(FLine, Format(SDfmInvalidBinaryChar, {Shown(ch)}));
            }
        }
        if (high >= 0) Error(FLine, SDfmOddBinaryDigits);
    }
};

}  // namespace

TDfmObject ParseFormDefinition(std::string_view text, const String& resourceName) {
    return TParser(text, resourceName).ParseDefinition();
}

// ---- global components -----------------------------------------------------------------------------------

namespace {

// The list does not own its components. Each must be taken out with RemoveGlobalComponent before
// it is destroyed, because the search reads the name of every entry it passes. Lock guards all
// access to List.
struct TGlobalComponents {
    std::mutex Lock;
    std::vector<TComponent*> List;
};

// A local static is built on first use, so components can be registered even while other static
// objects are still being initialized.
TGlobalComponents& GlobalComponents() {
    static TGlobalComponents globals;
    return globals;
}

}  // namespace

void AddGlobalComponent(TComponent* component) {
    TGlobalComponents& g = GlobalComponents();
    std::lock_guard guard(g.Lock);
    // Adding a component twice keeps one entry, so a single removal is enough.
    if (std::find(g.List.begin(), g.List.end(), component) == g.List.end()) g.List.push_back(component);
}

void RemoveGlobalComponent(TComponent* component) {
    TGlobalComponents& g = GlobalComponents();
    std::lock_guard guard(g.Lock);
    g.List.erase(std::remove(g.List.begin(), g.List.end(), component), g.List.end());
}

TComponent* FindGlobalComponent(const String& name) {
    // An empty name would otherwise match the first component that has no name.
    if (name.empty()) return nullptr;
    TGlobalComponents& g = GlobalComponents();
    std::lock_guard guard(g.Lock);
    for (TComponent* c : g.List)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// ---- reading ---------------------------------------------------------------------------------------------

namespace {

// A component read and waiting for its Loaded, with where it was read (for a message should Loaded fail).
struct TLoadedEntry {
    TComponent* Component;
    String Resource;
    int Line;
};

// The class itself counts as well as its ancestors. A definition written for a base form is thus
// accepted on an instance of a derived form, which InitInheritedComponent depends on.
bool ClassChainHas(const TClassInfo& cls, const String& name) {
    for (const TClassInfo* c = &cls; c; c = c->Parent())
        if (SameText(c->Name(), name)) return true;
    return false;
}

// Returns at least one part, the whole name when there is no dot, so callers may use front() and
// back() unchecked. pan.Font.Name gives pan, Font and Name.
std::vector<String> SplitDotted(const String& name) {
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == String::npos ? String::npos : dot - start));
        if (dot == String::npos) return parts;
        start = dot + 1;
    }
}

// One reader serves one definition, since the fixups and the root's definition name belong to it
// alone. FWhere is shared state: each step that can fail sets it first, and Error puts it into the
// message. Loaded is not called here; the components are only noted in FLoaded for RunLoaded.
class TReader final : public TReaderContext {
public:
    TReader(TComponent* root, String resourceName, std::vector<TLoadedEntry>& loaded)
        : FRoot(root), FResource(std::move(resourceName)), FLoaded(loaded) {}

    [[noreturn]] void Error(int line, const String& message) const override {
        const String at = std::to_string(line);
        throw EReadError(FWhere.empty() ? Format(SReadErrorAt, {FResource, at, message})
                                        : Format(SReadErrorAtWhere, {FResource, at, FWhere, message}));
    }

    // The current path is stored along with the step, because by the time the fixup runs FWhere
    // has long moved on and the message would name no property.
    void AddFixup(std::function<void()> fixup) override { FFixups.push_back({FWhere, std::move(fixup)}); }

    TComponent* FindReference(const String& name) const override {
        std::vector<String> parts = SplitDotted(name);
        const String& first = parts.front();
        TComponent* current = nullptr;
        // The definition's name is accepted besides the actual one, because NameRoot may have
        // called this instance frmX_1 while references in the definition still say frmX.
        if (SameText(first, FRoot->Name()) || SameText(first, FRootDefinitionName)) current = FRoot;
        if (!current) current = FRoot->FindComponent(first);
        // Global components are consulted only for a dotted name and after the root's own, so a
        // local component hides a global one of the same name. For dtmDBGeral.adcGeral the first
        // part finds the module and the loop below finds adcGeral among the components it owns. A
        // missing part ends in nullptr.
        if (!current && parts.size() > 1) current = FindGlobalComponent(first);
        for (size_t i = 1; current && i < parts.size(); ++i) current = current->FindComponent(parts[i]);
        return current;
    }

    std::any FindHandler(const String& name) const override {
        const THandlerInfo* handler = FRoot->ClassInfo().FindHandler(name);
        // The handler is bound to the root, whichever component the event belongs to. An unknown
        // name gives an empty std::any, and the caller has to deal with it.
        return handler ? handler->Bind(FRoot) : std::any();
    }

    void Read(const TDfmObject& definition) {
        FRootDefinitionName = definition.Name;
        if (!ClassChainHas(FRoot->ClassInfo(), definition.ClassName))
            Error(definition.Line, Format(SDfmWrongRootClass, {definition.ClassName, FRoot->ClassName()}));
        NameRoot(definition);
        // The root must be marked as loading before its first property is set, so that setters can
        // see the state through IsLoading.
        FRoot->BeginLoading();
        AddLoaded(FRoot, definition.Line);
        ReadBody(definition, FRoot);
        // The vector is being iterated, so a fixup must not add another one. It also runs outside
        // Guard, so it has to report a failure through Error itself to give the resource and line.
        for (auto& [where, fixup] : FFixups) {
            FWhere = where;
            fixup();
        }
        FWhere.clear();
    }

private:
    TComponent* FRoot;
    String FResource;
    std::vector<TLoadedEntry>& FLoaded;
    String FRootDefinitionName;
    String FWhere;  // what is being set, for messages: "pan.Font.Name"
    std::vector<std::pair<String, std::function<void()>>> FFixups;

    // Runs a step whose own exceptions become read errors at that line.
    template <class F>
    void Guard(int line, F&& step) {
        try {
            step();
        } catch (const EReadError&) {
            // Such an error already carries its resource and line; wrapping it again would repeat
            // them in the message.
            throw;
        } catch (const std::exception& e) {
            Error(line, e.what());
        }
    }

    void AddLoaded(TComponent* component, int line) {
        // With a chain of definitions the same component is read several times but must get Loaded
        // once. The first entry stays, so a failure in Loaded is reported at the place where the
        // component first appeared.
        for (const TLoadedEntry& e : FLoaded)
            if (e.Component == component) return;
        FLoaded.push_back({component, FResource, line});
    }

    // The root takes the definition's name; another instance of the same form gets name_1, name_2 ...
    void NameRoot(const TDfmObject& definition) {
        if (SameText(FRoot->Name(), definition.Name)) return;
        // A name is taken when another global component or another component of the same owner has
        // it; the root itself does not count. A duplicate among siblings would make SetName raise.
        auto taken = [this](const String& name) {
            TComponent* global = FindGlobalComponent(name);
            TComponent* sibling = FRoot->Owner() ? FRoot->Owner()->FindComponent(name) : nullptr;
            return (global && global != FRoot) || (sibling && sibling != FRoot);
        };
        String name = definition.Name;
        // With frmX and frmX_1 both taken, the loop tries frmX, frmX_1 and then settles on frmX_2.
        for (int n = 1; taken(name); ++n) name = definition.Name + "_" + std::to_string(n);
        Guard(definition.Line, [&] { FRoot->SetName(name); });
    }

    void ReadBody(const TDfmObject& definition, TComponent* component) {
        // All properties of a component are set before any of its children exists, so a property
        // that refers to a child has to be resolved through a fixup.
        for (const TDfmProperty& property : definition.Properties) ApplyProperty(component, definition.Name, property);
        for (const TDfmObject& child : definition.Children) ReadChild(child, component);
    }

    void ReadChild(const TDfmObject& definition, TComponent* parent) {
        // Clears what the previous component left, so errors in creating or placing this one are
        // not reported under the wrong path.
        FWhere.clear();
        TComponent* component = nullptr;
        if (definition.Inherited) {
            // The search goes through everything the root owns, however deeply the component is
            // nested in panels, because the root is the owner of all components read.
            component = FRoot->FindComponent(definition.Name);
            if (!component) Error(definition.Line, Format(SDfmInheritedNotFound, {definition.Name}));
            if (!ClassChainHas(component->ClassInfo(), definition.ClassName))
                Error(definition.Line,
                      Format(SDfmInheritedWrongClass, {definition.Name, component->ClassName(), definition.ClassName}));
        } else {
            const TClassInfo* cls = FindClass(definition.ClassName);
            if (!cls) Error(definition.Line, Format(SDfmUnknownClass, {definition.ClassName}));
            // A class may be registered and still not be creatable by name.
            if (!cls->CanCreate()) Error(definition.Line, Format(SDfmCannotCreateClass, {definition.ClassName}));
            Guard(definition.Line, [&] {
                // The owner is the root, not the surrounding component, which comes in later as
                // the parent. Names are therefore unique across the whole definition, and should a
                // later step raise, the new component is still destroyed with the root.
                component = cls->Create(FRoot);
                component->SetName(definition.Name);
            });
        }
        // Done for inherited components too, so a derived definition that lists one inside another
        // panel hands it that panel as its parent.
        Guard(definition.Line, [&] { component->SetParentComponent(parent); });
        // A root class without a field of this name is fine; a field whose type does not accept
        // the component is an error.
        if (const TFieldInfo* field = FRoot->ClassInfo().FindField(definition.Name)) {
            if (!field->Assign(FRoot, component))
                Error(definition.Line,
                      Format(SDfmFieldRejects, {field->Name, FRoot->ClassName(), component->ClassName()}));
        }
        component->BeginLoading();
        // Noted before the children are read, so on first reading a parent gets its Loaded ahead
        // of them.
        AddLoaded(component, definition.Line);
        ReadBody(definition, component);
    }

    // Sets one property on object; `path` names the object in messages.
    void ApplyProperty(TPersistent* object, String path, const TDfmProperty& property) {
        std::vector<String> parts = SplitDotted(property.Name);
        // Walks to the object that holds the last part. For Font.Name on pan, this loop replaces
        // object by the font and path by pan.Font; Name is then looked up on the font.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            FWhere = path;
            const TPropInfo* info = Lookup(object, parts[i], property.Line);
            if (!info->GetObject) Error(property.Line, Format(SDfmPropertyNotObject, {parts[i], object->ClassName()}));
            TPersistent* sub = nullptr;
            Guard(property.Line, [&] { sub = info->GetObject(object); });
            if (!sub) Error(property.Line, Format(SDfmPropertyEmpty, {parts[i], object->ClassName()}));
            object = sub;
            path += "." + parts[i];
        }
        // Set before the last name is added, so an unknown property is reported against the object
        // that lacks it and not against a path that does not exist.
        FWhere = path;
        const String& name = parts.back();
        const TPropInfo* info = Lookup(object, name, property.Line);
        path += "." + name;
        const TDfmValue& value = property.Value;
        // A collection value for a property without an object getter falls through to its setter,
        // if it has one.
        if (value.Kind == TDfmValue::vkCollection && info->GetObject) {
            TPersistent* sub = nullptr;
            Guard(property.Line, [&] { sub = info->GetObject(object); });
            auto* collection = dynamic_cast<TCollection*>(sub);
            if (!collection) Error(property.Line, Format(SDfmPropertyNotCollection, {name, object->ClassName()}));
            // The definition holds the whole collection: an inherited one is replaced, not extended.
            FWhere = path;
            Guard(property.Line, [&] { collection->Clear(); });
            for (size_t k = 0; k < value.Items.size(); ++k) {
                TCollectionItem* item = nullptr;
                // Set anew for each item, since applying the properties of the previous item has
                // cleared it.
                FWhere = path;
                Guard(property.Line, [&] { item = collection->Add(); });
                // Items are numbered from 0 in messages, as in code, so the third column appears
                // as Columns[2].
                String itemPath = path + "[" + std::to_string(k) + "]";
                for (const TDfmProperty& itemProperty : value.Items[k]) ApplyProperty(item, itemPath, itemProperty);
            }
        } else if (info->Set) {
            FWhere = path;
            // The line is that of the value, which may start below the property's name. The reader
            // passes itself as the context, through which a setter can look up handlers, add
            // fixups and raise errors.
            Guard(value.Line, [&] { info->Set(object, value, *this); });
        } else {
            // The property has no setter, so it cannot take a value as a whole; only its own
            // properties can be set, by a dotted name.
            Error(property.Line, Format(SDfmPropertyIsObject, {name, object->ClassName(), name}));
        }
        FWhere.clear();
    }

    const TPropInfo* Lookup(TPersistent* object, const String& name, int line) const {
        const TPropInfo* info = object->ClassInfo().FindProperty(name);
        if (!info) Error(line, Format(SDfmUnknownProperty, {name, object->ClassName()}));
        return info;
    }
};

void RunLoaded(const std::vector<TLoadedEntry>& loaded) {
    // Runs in the order of the entries and stops at the first failure, leaving the remaining
    // components without their Loaded. The entries are plain pointers, so no Loaded may destroy a
    // component that is still to come.
    for (const TLoadedEntry& e : loaded) {
        try {
            e.Component->Loaded();
        } catch (const EReadError&) {
            throw;
        } catch (const std::exception& ex) {
            throw EReadError(
                Format(SReadErrorAtWhere, {e.Resource, std::to_string(e.Line), e.Component->Name(), ex.what()}));
        }
    }
}

// The reader lives only for this call, so the fixups of one definition are resolved before the
// next one is read. What outlasts it is the list of components, which the caller collects across
// definitions.
void ReadOnto(const TDfmObject& definition, TComponent* root, const String& resourceName,
              std::vector<TLoadedEntry>& loaded) {
    TReader reader(root, resourceName, loaded);
    reader.Read(definition);
}

}  // namespace

void ReadComponent(const TDfmObject& definition, TComponent* root, const String& resourceName) {
    std::vector<TLoadedEntry> loaded;
    // Should reading raise, RunLoaded is not reached, and the components read so far keep their
    // loading state.
    ReadOnto(definition, root, resourceName, loaded);
    RunLoaded(loaded);
}

void ReadComponentRes(const String& resourceName, TComponent* root) {
    std::optional<std::string_view> data = FindResource(resourceName);
    // Here the definition is required, whereas InitInheritedComponent passes over a class that has
    // none.
    if (!data) throw EReadError(Format(SResourceNotFound, {resourceName}));
    ReadComponent(ParseFormDefinition(*data, resourceName), root, resourceName);
}

bool InitInheritedComponent(TComponent* instance, const TClassInfo& stopAt) {
    std::vector<const TClassInfo*> chain;
    // Collected from the instance's class upwards, without stopAt itself, and then reversed. The
    // base definition must come first, because the "inherited" blocks of a derived one look for
    // components that already exist.
    for (const TClassInfo* c = &instance->ClassInfo(); c && c != &stopAt; c = c->Parent()) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    std::vector<TLoadedEntry> loaded;
    bool any = false;
    for (const TClassInfo* cls : chain) {
        // Resources are looked up by the class name in capitals, so TFrmCad needs one called
        // TFRMCAD.
        String name = UpperCase(cls->Name());
        std::optional<std::string_view> data = FindResource(name);
        // A class may add only code to its parent; the chain then simply goes on. The result is
        // false only when no class in it had a definition.
        if (!data) continue;
        ReadOnto(ParseFormDefinition(*data, name), instance, name, loaded);
        any = true;
    }
    // Loaded runs once per component, after every definition of the chain is on it.
    RunLoaded(loaded);
    return any;
}
