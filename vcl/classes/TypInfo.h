// Run-time type information: the class registry (create a component by class name), the published
// properties of each class with typed setters, and the published fields and handlers of forms.
//
// A class publishes its members once, in its source file:
//
//     VCL_PUBLISHED(TPanel, TCustomControl) {
//         c.Property("Caption", &TPanel::SetCaption);   // setter: int, bool, double, String, enum, TSet,
//                                                      // TColor, or a component pointer (a reference,
//                                                      // resolved after the whole definition is read)
//         c.Object("Font", &TControl::Font);           // sub-object: "Font.Name = ...", collections
//         c.Event("OnClick", &TControl::OnClick);      // bound to a handler of the form, by name
//     }
//
//     VCL_PUBLISHED(TfrmEfetivos, TfrmPadraoGrid) {
//         c.Field("cdsEfetivos", &TfrmEfetivos::cdsEfetivos);
//         c.Handler("FormCreate", &TfrmEfetivos::FormCreate);
//     }
//
// Lookups walk from the object's own class to its ancestors, so a derived form's handler of a name takes
// the place of its base's handler of the same name wherever a form definition binds that name.
#pragma once

#include "vcl/classes/Classes.h"

#include <any>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

// ---- values as the form reader reads them -------------------------------------------------------------

// The faults that the templates below find in a definition, and their messages. The wording lives with
// the layer's other texts in VclConsts.h, which only the implementation reads, so that a change of
// wording rebuilds only the files that use it.
enum class TDfmFault {
    SetExpected,
    ListExpected,
    BinaryExpected,
    ReferenceExpected,
    ReferenceNotFound,  // parts: the component's name, the property
    ReferenceUnfit,  // parts: the component's name, the property
    MethodNameExpected,  // part: the event
    MethodNotFound,  // parts: the method, the event
    MethodWrongSignature,  // parts: the method, the event
};
String DfmFaultText(TDfmFault fault, std::initializer_list<String> parts = {});

struct TDfmProperty;

struct TDfmValue {
    enum TKind { vkInteger, vkFloat, vkString, vkIdent, vkSet, vkList, vkCollection, vkBinary };
    TKind Kind = vkInteger;
    int64_t Integer = 0;
    double Float = 0.0;
    String Text;  // vkString (decoded, UTF-8) or vkIdent (True, clBlue, a.b)
    std::vector<String> Set;  // vkSet: the identifiers between [ ]
    std::vector<TDfmValue> List;  // vkList: the values between ( )
    std::vector<std::vector<TDfmProperty>> Items;  // vkCollection: each item's properties between < >
    std::vector<uint8_t> Binary;  // vkBinary: the bytes between { }
    int Line = 0;
};

struct TDfmProperty {
    String Name;  // may be dotted: Font.Name, SQL.Strings
    TDfmValue Value;
    int Line = 0;
};

struct TDfmObject {
    bool Inherited = false;  // "inherited Name: TClass" configures a component the base already made
    String Name;
    String ClassName;
    std::vector<TDfmProperty> Properties;
    std::vector<TDfmObject> Children;
    int Line = 0;
};

// What a setter may ask of the reader that is reading: errors that name the resource and the line,
// references resolved once the whole definition is read, and the root's handlers.
class TReaderContext {
public:
    virtual ~TReaderContext() = default;
    [[noreturn]] virtual void Error(int line, const String& message) const = 0;
    virtual void AddFixup(std::function<void()> fixup) = 0;
    // "name" among the root's components (or the root itself); "Module.name" in a form or data module
    // of that name. nullptr when not found.
    virtual TComponent* FindReference(const String& name) const = 0;
    // The root's published handler of that name, bound to the root, as std::function<Sig>; empty when
    // the root's class and its ancestors have none.
    virtual std::any FindHandler(const String& name) const = 0;
};

// Raises the reader's error. TReaderContext::Error never returns, but a call through the interface does
// not tell the compiler so; a converter that ends in an error calls this instead.
[[noreturn]] inline void DfmError(const TReaderContext& r, int line, const String& message) {
    r.Error(line, message);
    std::abort();
}

// ---- enumerations and sets ---------------------------------------------------------------------------

// Names of an enumeration whose values run 0..n-1, declared at global scope with VCL_ENUM.
template <class E>
struct TEnumNames;

#define VCL_ENUM(E, ...)                                              \
    template <>                                                       \
    struct TEnumNames<E> {                                            \
        static const std::vector<const char*>& Names() {              \
            static const std::vector<const char*> names{__VA_ARGS__}; \
            return names;                                             \
        }                                                             \
    };

template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    constexpr bool Contains(E v) const { return (FBits >> static_cast<unsigned>(v)) & 1u; }
    constexpr TSet& Include(E v) {
        FBits |= uint64_t{1} << static_cast<unsigned>(v);
        return *this;
    }
    constexpr TSet& Exclude(E v) {
        FBits &= ~(uint64_t{1} << static_cast<unsigned>(v));
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint64_t Bits() const { return FBits; }
    friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }
    friend constexpr TSet operator|(TSet a, TSet b) {
        a.FBits |= b.FBits;
        return a;
    }

private:
    uint64_t FBits = 0;
};

// ---- conversion of a read value to a setter's argument type -------------------------------------------

template <class T>
struct TDfmConvert {
    static T From(const TDfmValue& v, TReaderContext& r);
};

template <class T>
struct TIsSet : std::false_type {};
template <class E>
struct TIsSet<TSet<E>> : std::true_type {
    using Element = E;
};

int EnumValueOf(const std::vector<const char*>& names, const TDfmValue& v, TReaderContext& r);
int64_t DfmInteger(const TDfmValue& v, TReaderContext& r);
bool DfmBool(const TDfmValue& v, TReaderContext& r);
double DfmFloat(const TDfmValue& v, TReaderContext& r);
String DfmString(const TDfmValue& v, TReaderContext& r);  // a string; anything else is an error

// Identifiers that integer properties accept in place of a number (Font.Charset = DEFAULT_CHARSET,
// Cursor = crHourGlass), names compared without case. A name registered again hides the earlier value
// until it is unregistered. DfmInteger reads an identifier through this table.
void RegisterIntegerIdent(const String& ident, int64_t value);
void UnregisterIntegerIdent(const String& ident);  // the latest registration of that name
bool IdentToInteger(const String& ident, int64_t& value);

// Registers a library's integer identifiers while the library is loaded.
struct TIntegerIdentRegistrar {
    TIntegerIdentRegistrar(std::initializer_list<std::pair<const char*, int64_t>> idents) : FIdents(idents) {
        for (const auto& [name, value] : FIdents) RegisterIntegerIdent(name, value);
    }
    ~TIntegerIdentRegistrar() {
        for (const auto& ident : FIdents) UnregisterIntegerIdent(ident.first);
    }
    std::vector<std::pair<const char*, int64_t>> FIdents;
};

template <class T>
T TDfmConvert<T>::From(const TDfmValue& v, TReaderContext& r) {
    if constexpr (std::is_same_v<T, bool>) {
        return DfmBool(v, r);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(EnumValueOf(TEnumNames<T>::Names(), v, r));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(DfmInteger(v, r));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(DfmFloat(v, r));
    } else if constexpr (std::is_same_v<T, String>) {
        return DfmString(v, r);
    } else if constexpr (TIsSet<T>::value) {
        using E = typename TIsSet<T>::Element;
        if (v.Kind != TDfmValue::vkSet) r.Error(v.Line, DfmFaultText(TDfmFault::SetExpected));
        T result;
        for (const String& name : v.Set) {
            TDfmValue ident;
            ident.Kind = TDfmValue::vkIdent;
            ident.Text = name;
            ident.Line = v.Line;
            result.Include(static_cast<E>(EnumValueOf(TEnumNames<E>::Names(), ident, r)));
        }
        return result;
    } else if constexpr (std::is_same_v<T, std::vector<String>>) {
        std::vector<String> lines;
        if (v.Kind != TDfmValue::vkList) r.Error(v.Line, DfmFaultText(TDfmFault::ListExpected));
        for (const TDfmValue& item : v.List) lines.push_back(DfmString(item, r));
        return lines;
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        if (v.Kind != TDfmValue::vkBinary) r.Error(v.Line, DfmFaultText(TDfmFault::BinaryExpected));
        return v.Binary;
    } else {
        static_assert(sizeof(T) == 0, "no form-definition conversion for this property type");
    }
}

// ---- the class information ---------------------------------------------------------------------------

struct TPropInfo {
    String Name;
    // Applies a read value to an object of the class.
    std::function<void(TPersistent* object, const TDfmValue& value, TReaderContext& reader)> Set;
    // Object-valued properties (Font, SQL, Columns): the sub-object, for dotted names and collections.
    std::function<TPersistent*(TPersistent* object)> GetObject;
};

struct TFieldInfo {
    String Name;
    // Stores the component in the form's field; false when the component is not of the field's class.
    std::function<bool(TObject* root, TComponent* component)> Assign;
};

struct THandlerInfo {
    String Name;
    std::function<std::any(TObject* root)> Bind;  // std::function<Sig> bound to root
};

struct TNameLess {
    bool operator()(const String& a, const String& b) const;  // without ASCII letter case
};

class TClassInfo {
public:
    TClassInfo(String name, const TClassInfo* parent) : FName(std::move(name)), FParent(parent) {}
    const String& Name() const { return FName; }
    const TClassInfo* Parent() const { return FParent; }
    bool InheritsFrom(const TClassInfo& other) const;
    bool CanCreate() const { return static_cast<bool>(FCreate); }
    TComponent* Create(TComponent* owner) const;  // asserts CanCreate()

    const TPropInfo* FindProperty(const String& name) const;  // this class, then its ancestors
    const TFieldInfo* FindField(const String& name) const;
    const THandlerInfo* FindHandler(const String& name) const;

    // Filled by TClassBuilder.
    std::function<TComponent*(TComponent*)> FCreate;
    std::map<String, TPropInfo, TNameLess> FProperties;
    std::map<String, TFieldInfo, TNameLess> FFields;
    std::map<String, THandlerInfo, TNameLess> FHandlers;

private:
    String FName;
    const TClassInfo* FParent;
};

// The registry of creatable classes, by name (letter case ignored).
void RegisterClass(const TClassInfo* cls);
void UnregisterClass(const TClassInfo* cls);
const TClassInfo* FindClass(const String& name);  // nullptr when unknown

struct TClassRegistrar {
    explicit TClassRegistrar(const TClassInfo* cls) : FClass(cls) { RegisterClass(cls); }
    ~TClassRegistrar() { UnregisterClass(FClass); }
    const TClassInfo* FClass;
};

template <class C>
class TClassBuilder {
public:
    explicit TClassBuilder(TClassInfo& info) : FInfo(info) {}

    template <class Arg, class Owner>
    TClassBuilder& Property(const char* name, void (Owner::*setter)(Arg)) {
        using T = std::remove_cvref_t<Arg>;
        TPropInfo p;
        p.Name = name;
        if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TComponent, std::remove_pointer_t<T>>) {
            using R = std::remove_pointer_t<T>;
            p.Set = [setter, prop = String(name)](TPersistent* o, const TDfmValue& v, TReaderContext& r) {
                if (v.Kind != TDfmValue::vkIdent) r.Error(v.Line, DfmFaultText(TDfmFault::ReferenceExpected));
                C* self = static_cast<C*>(o);
                String ref = v.Text;
                int line = v.Line;
                TReaderContext* reader = &r;
                r.AddFixup([self, setter, ref, line, reader, prop] {
                    TComponent* c = reader->FindReference(ref);
                    R* target = dynamic_cast<R*>(c);
                    if (!c) reader->Error(line, DfmFaultText(TDfmFault::ReferenceNotFound, {ref, prop}));
                    if (!target) reader->Error(line, DfmFaultText(TDfmFault::ReferenceUnfit, {ref, prop}));
                    (self->*setter)(target);
                });
            };
        } else {
            p.Set = [setter](TPersistent* o, const TDfmValue& v, TReaderContext& r) {
                (static_cast<C*>(o)->*setter)(TDfmConvert<T>::From(v, r));
            };
        }
        FInfo.FProperties[p.Name] = std::move(p);
        return *this;
    }

    template <class Obj, class Owner>
    TClassBuilder& Object(const char* name, Obj* (Owner::*getter)() const) {
        static_assert(std::is_base_of_v<TPersistent, Obj>);
        TPropInfo p;
        p.Name = name;
        p.GetObject = [getter](TPersistent* o) -> TPersistent* { return (static_cast<C*>(o)->*getter)(); };
        FInfo.FProperties[p.Name] = std::move(p);
        return *this;
    }

    template <class Sig, class Owner>
    TClassBuilder& Event(const char* name, std::function<Sig> Owner::*member) {
        TPropInfo p;
        p.Name = name;
        p.Set = [member, event = String(name)](TPersistent* o, const TDfmValue& v, TReaderContext& r) {
            if (v.Kind != TDfmValue::vkIdent) r.Error(v.Line, DfmFaultText(TDfmFault::MethodNameExpected, {event}));
            std::any bound = r.FindHandler(v.Text);
            if (!bound.has_value()) r.Error(v.Line, DfmFaultText(TDfmFault::MethodNotFound, {v.Text, event}));
            auto* fn = std::any_cast<std::function<Sig>>(&bound);
            if (!fn) r.Error(v.Line, DfmFaultText(TDfmFault::MethodWrongSignature, {v.Text, event}));
            static_cast<C*>(o)->*member = *fn;
        };
        FInfo.FProperties[p.Name] = std::move(p);
        return *this;
    }

    template <class F, class Owner>
    TClassBuilder& Field(const char* name, F* Owner::*member) {
        static_assert(std::is_base_of_v<TComponent, F>);
        TFieldInfo f;
        f.Name = name;
        f.Assign = [member](TObject* root, TComponent* component) {
            F* typed = dynamic_cast<F*>(component);
            if (!typed) return false;
            static_cast<C*>(root)->*member = typed;
            return true;
        };
        FInfo.FFields[f.Name] = std::move(f);
        return *this;
    }

    template <class Owner, class... A>
    TClassBuilder& Handler(const char* name, void (Owner::*method)(A...)) {
        THandlerInfo h;
        h.Name = name;
        h.Bind = [method](TObject* root) -> std::any {
            C* self = static_cast<C*>(root);
            return std::function<void(A...)>([self, method](A... args) { (self->*method)(std::forward<A>(args)...); });
        };
        FInfo.FHandlers[h.Name] = std::move(h);
        return *this;
    }

    static TClassInfo Build(const char* name, const TClassInfo* parent, void (*publish)(TClassBuilder&)) {
        TClassInfo info(name, parent);
        if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*> &&
                      !std::is_abstract_v<C>) {
            info.FCreate = [](TComponent* owner) -> TComponent* { return new C(owner); };
        }
        TClassBuilder b(info);
        publish(b);
        return info;
    }

private:
    TClassInfo& FInfo;
};

// Defines T's type information with T's published members; the block that follows receives `c`, a
// TClassBuilder<T>&. Registers T by name while its library is loaded.
#define VCL_PUBLISHED(T, TParent)                                                                             \
    static void VclPublish_##T(TClassBuilder<T>& c);                                                          \
    const TClassInfo& T::StaticClass() {                                                                      \
        static const TClassInfo info = TClassBuilder<T>::Build(#T, &TParent::StaticClass(), &VclPublish_##T); \
        return info;                                                                                          \
    }                                                                                                         \
    const TClassInfo& T::ClassInfo() const { return StaticClass(); }                                          \
    static const TClassRegistrar VclRegistrar_##T(&T::StaticClass());                                         \
    static void VclPublish_##T([[maybe_unused]] TClassBuilder<T>& c)
