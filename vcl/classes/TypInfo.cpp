// The class information lookups, the class registry and the conversions of read values.
//
// The registry keeps, for each class name (letter case ignored), a stack of the classes registered under
// it: the last one registered is the one FindClass answers, and unregistering it (a package being
// unloaded) brings back the one before, never a class of a library that is gone. The registry and the
// table of integer identifiers are function-local statics, so static registrars of any library may use
// them whatever the order in which the libraries' statics start.
#include "vcl/classes/TypInfo.h"

#include "vcl/classes/VclConsts.h"

#include <algorithm>
#include <cassert>
#include <mutex>

// Looks up published classes and members by name and turns values read from a form definition into
// the types that setters take. Registrar objects fill two name tables, one of classes and one of
// integer identifiers, each behind its own mutex. The member lookups take no lock, as they read
// maps that TClassBuilder fills while the class information is being built. A typed setter reaches
// the converters through TDfmConvert; each converter either returns a usable value or ends in
// DfmError, which never returns. DfmInteger also draws on the identifier table, so a library's
// identifiers must be registered before a definition that names them is read.
String DfmFaultText(TDfmFault fault, std::initializer_list<String> parts) {
    const char* text = "";
    switch (fault) {
    case TDfmFault::SetExpected: text = SDfmSetExpected; break;
    case TDfmFault::ListExpected: text = SDfmListExpected; break;
    case TDfmFault::BinaryExpected: text = SDfmBinaryExpected; break;
    case TDfmFault::ReferenceExpected: text = SDfmReferenceExpected; break;
    case TDfmFault::ReferenceNotFound: text = SDfmReferenceNotFound; break;
    case TDfmFault::ReferenceUnfit: text = SDfmReferenceUnfit; break;
    case TDfmFault::MethodNameExpected: text = SDfmMethodNameExpected; break;
    case TDfmFault::MethodNotFound: text = SDfmMethodNotFound; break;
    case TDfmFault::MethodWrongSignature: text = SDfmMethodWrongSignature; break;
    }
    // Only texts with %s places go through Format; a fault raised without parts returns its text
    // as it stands.
    return parts.size() == 0 ? String(text) : Format(text, parts);
}

// ---- names without case --------------------------------------------------------------------------------

static char LowerAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Orders names byte by byte after folding A-Z only, so "Caption" and "CAPTION" are one map key
// while accented UTF-8 letters still differ by case. The unsigned comparison puts bytes above 127
// after ASCII whether or not plain char is signed.
bool TNameLess::operator()(const String& a, const String& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
    });
}

// ---- TClassInfo ------------------------------------------------------------------------------------------

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    // Classes are compared by address, not by name, and the walk starts at this class, so a class
    // inherits from itself.
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == &other) return true;
    return false;
}

// Callers check CanCreate() first: where asserts are compiled out, calling an empty FCreate throws
// std::bad_function_call.
TComponent* TClassInfo::Create(TComponent* owner) const {
    assert(CanCreate() && "TClassInfo::Create on a class that cannot be created");
    return FCreate(owner);
}

// The nearest class that publishes the name wins, and its entry replaces the ancestor's whole: Set
// and GetObject are not merged between levels. The pointer refers into the class's own map, so it
// lasts as long as that class information.
const TPropInfo* TClassInfo::FindProperty(const String& name) const {
    for (const TClassInfo* c = this; c; c = c->FParent) {
        auto it = c->FProperties.find(name);
        if (it != c->FProperties.end()) return &it->second;
    }
    return nullptr;
}

const TFieldInfo* TClassInfo::FindField(const String& name) const {
    for (const TClassInfo* c = this; c; c = c->FParent) {
        auto it = c->FFields.find(name);
        if (it != c->FFields.end()) return &it->second;
    }
    return nullptr;
}

const THandlerInfo* TClassInfo::FindHandler(const String& name) const {
    for (const TClassInfo* c = this; c; c = c->FParent) {
        auto it = c->FHandlers.find(name);
        if (it != c->FHandlers.end()) return &it->second;
    }
    return nullptr;
}

// ---- the class registry ----------------------------------------------------------------------------------

namespace {

// Lock guards Classes. A stack is never left empty in the map, which is what lets FindClass call
// back() unchecked. The pointers are not owned.
struct TClassRegistry {
    std::mutex Lock;
    std::map<String, std::vector<const TClassInfo*>, TNameLess> Classes;
};

// A static registrar calls this inside its constructor, so the registry is complete before the
// registrar is and is destroyed after it; the registrar's destructor can still unregister.
TClassRegistry& Registry() {
    static TClassRegistry registry;
    return registry;
}

}  // namespace

void RegisterClass(const TClassInfo* cls) {
    assert(cls);
    TClassRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Classes[cls->Name()].push_back(cls);
}

// An unknown name, or a class that is not in its name's stack, is ignored.
void UnregisterClass(const TClassInfo* cls) {
    TClassRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Classes.find(cls->Name());
    if (it == r.Classes.end()) return;
    std::vector<const TClassInfo*>& stack = it->second;
    // The latest registration of this class goes; others of the same name keep their places.
    auto pos = std::find(stack.rbegin(), stack.rend(), cls);
    // base() of a reverse iterator points one place past its element, hence the step by next. With
    // the stack [A, B, A] and cls A, pos stands at index 2 and next(pos).base() is index 2 too, so
    // [A, B] remains and B answers.
    if (pos != stack.rend()) stack.erase(std::next(pos).base());
    // Dropping the empty stack keeps back() in FindClass valid and makes the name unknown again.
    if (stack.empty()) r.Classes.erase(it);
}

// The lock covers the lookup only; the returned class information stays usable just while the
// library that defines it is loaded.
const TClassInfo* FindClass(const String& name) {
    TClassRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Classes.find(name);
    return it == r.Classes.end() ? nullptr : it->second.back();
}

// ---- integer identifiers ---------------------------------------------------------------------------------

namespace {

struct TIntegerIdents {
    std::mutex Lock;
    std::map<String, std::vector<int64_t>, TNameLess> Values;
};

TIntegerIdents& IntegerIdents() {
    static TIntegerIdents idents;
    return idents;
}

}  // namespace

void RegisterIntegerIdent(const String& ident, int64_t value) {
    TIntegerIdents& t = IntegerIdents();
    std::lock_guard guard(t.Lock);
    t.Values[ident].push_back(value);
}

// Values carry no owner, so the top one goes whichever registrar asks. Each registration therefore
// needs exactly one matching call, as TIntegerIdentRegistrar makes.
void UnregisterIntegerIdent(const String& ident) {
    TIntegerIdents& t = IntegerIdents();
    std::lock_guard guard(t.Lock);
    auto it = t.Values.find(ident);
    if (it == t.Values.end()) return;
    it->second.pop_back();
    if (it->second.empty()) t.Values.erase(it);
}

// On false, value is left untouched.
bool IdentToInteger(const String& ident, int64_t& value) {
    TIntegerIdents& t = IntegerIdents();
    std::lock_guard guard(t.Lock);
    auto it = t.Values.find(ident);
    if (it == t.Values.end()) return false;
    value = it->second.back();
    return true;
}

// ---- conversions of read values --------------------------------------------------------------------------

static const char* KindName(TDfmValue::TKind kind) {
    switch (kind) {
    case TDfmValue::vkInteger: return SDfmKindInteger;
    case TDfmValue::vkFloat: return SDfmKindFloat;
    case TDfmValue::vkString: return SDfmKindString;
    case TDfmValue::vkIdent: return SDfmKindIdent;
    case TDfmValue::vkSet: return SDfmKindSet;
    case TDfmValue::vkList: return SDfmKindList;
    case TDfmValue::vkCollection: return SDfmKindCollection;
    case TDfmValue::vkBinary: return SDfmKindBinary;
    }
    return SDfmKindValue;
}

// "um texto", or "o identificador 'alTop'": what the definition holds, for messages.
static String Found(const TDfmValue& v) {
    if (v.Kind == TDfmValue::vkIdent) return Format(SDfmFoundIdent, {v.Text});
    return KindName(v.Kind);
}

// Returns the position in names, which is the enumerator's value because VCL_ENUM lists run from 0
// without gaps. With three names, the second name or the integer 1 gives 1, while the integer 3 is
// out of range. TDfmConvert also calls this for each element of a set, wrapping the element's name
// as an identifier.
int EnumValueOf(const std::vector<const char*>& names, const TDfmValue& v, TReaderContext& r) {
    // A lambda, so that the list of accepted names is built only when an error needs it.
    auto accepted = [&names] {
        String list;
        for (const char* n : names) {
            if (!list.empty()) list += ", ";
            list += n;
        }
        return list;
    };
    if (v.Kind == TDfmValue::vkIdent) {
        for (size_t i = 0; i < names.size(); ++i)
            if (SameText(v.Text, names[i])) return static_cast<int>(i);
        DfmError(r, v.Line, Format(SDfmUnknownEnumValue, {v.Text, accepted()}));
    }
    if (v.Kind == TDfmValue::vkInteger) {
        if (v.Integer >= 0 && v.Integer < static_cast<int64_t>(names.size())) return static_cast<int>(v.Integer);
        DfmError(r, v.Line, Format(SDfmEnumOutOfRange, {std::to_string(v.Integer), accepted()}));
    }
    DfmError(r, v.Line, Format(SDfmExpected, {Format(SDfmWhatOneOf, {accepted()}), Found(v)}));
}

int64_t DfmInteger(const TDfmValue& v, TReaderContext& r) {
    switch (v.Kind) {
    case TDfmValue::vkInteger: return v.Integer;
    case TDfmValue::vkFloat:
        // 9.2e18 and beyond do not fit; an integral float within range is taken as it stands.
        if (v.Float == static_cast<double>(static_cast<int64_t>(v.Float)) && v.Float > -9.2e18 && v.Float < 9.2e18)
            return static_cast<int64_t>(v.Float);
        // A float with a fraction ends here: 2.5 truncates to 2, which differs from 2.5, so it is
        // reported as a float where an integer was expected, never rounded.
        break;
    case TDfmValue::vkIdent: {
        int64_t value = 0;
        if (IdentToInteger(v.Text, value)) return value;
        // An unregistered identifier gets its own message, which names it, instead of the general
        // one below.
        DfmError(r, v.Line, Format(SDfmUnknownIntegerIdent, {v.Text}));
    }
    default: break;
    }
    DfmError(r, v.Line, Format(SDfmExpected, {SDfmKindInteger, Found(v)}));
}

// Only the two identifiers count: the integers 0 and 1 and a quoted 'True' are errors.
bool DfmBool(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkIdent) {
        if (SameText(v.Text, "True")) return true;
        if (SameText(v.Text, "False")) return false;
    }
    DfmError(r, v.Line, Format(SDfmExpected, {SDfmWhatBoolean, Found(v)}));
}

// An integer is accepted because a definition may write a whole number without decimals; beyond
// 2^53 the conversion may round.
double DfmFloat(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkFloat) return v.Float;
    if (v.Kind == TDfmValue::vkInteger) return static_cast<double>(v.Integer);
    DfmError(r, v.Line, Format(SDfmExpected, {SDfmNumber, Found(v)}));
}

// Numbers and identifiers are not turned into text. TDfmConvert applies the same rule to each item
// of a string list, so one unquoted item rejects the list.
String DfmString(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkString) return v.Text;
    DfmError(r, v.Line, Format(SDfmExpected, {SDfmWhatQuotedText, Found(v)}));
}
