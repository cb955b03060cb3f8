// Variant conversions and comparison; the rules are written at the top of Variants.h.
#include "vcl/rtl/Variants.h"

#include "vcl/rtl/RtlConsts.h"

#include <charconv>
#include <cmath>

namespace {

// Never returns, so each As... method can leave its switch with break for the kinds it refuses and
// end on this call without a return value.
[[noreturn]] void CannotConvert(TVarType from, TVarType to) {
    throw EConvertError(Format(SVarCannotConvert, {VarTypeName(from), VarTypeName(to)}));
}

// Rounds half to even, as the class library turns a Float into an Integer; out-of-range values raise.
int64_t RoundToInteger(double value, TVarType from) {
    // nearbyint follows the current rounding mode, which by default sends ties to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    double rounded = std::nearbyint(value);
    // The upper bound is exclusive because 2^63 is a double but one more than the largest int64_t.
    // The test is written negated so that NaN, which fails both comparisons, raises too; casting
    // any of these values would be undefined behaviour.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) CannotConvert(from, TVarType::Integer);
    return static_cast<int64_t>(rounded);
}

// Gives "hh:mm:ss" and drops the milliseconds. The buffer is never terminated, so the String is
// built with its length of 8.
String TimeOfDayText(TDateTime value) {
    int hour, minute, second, msec;
    DecodeTime(value, hour, minute, second, msec);
    char buf[16];
    auto put2 = [](char* p, int v) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    put2(buf, hour);
    buf[2] = ':';
    put2(buf + 3, minute);
    buf[5] = ':';
    put2(buf + 6, second);
    return String(buf, 8);
}

}  // namespace

const char* VarTypeName(TVarType type) {
    switch (type) {
    case TVarType::Unassigned: return "Unassigned";
    case TVarType::Null: return "Null";
    case TVarType::Boolean: return "Boolean";
    case TVarType::Integer: return "Integer";
    case TVarType::Float: return "Float";
    case TVarType::String: return "String";
    case TVarType::DateTime: return "DateTime";
    case TVarType::Array: return "Array";
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return "?";
}

Variant Variant::Null() {
    Variant v;
    // Assigning TNull moves the active alternative from index 0 to index 1, which is what
    // VarType() reads as Null.
    v.FValue = TNull{};
    return v;
}

String Variant::AsString() const {
    switch (VarType()) {
    case TVarType::Unassigned:
    case TVarType::Null: return String();
    case TVarType::Boolean: return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::Integer: return std::to_string(std::get<int64_t>(FValue));
    case TVarType::Float: return FloatToStr(std::get<double>(FValue));
    case TVarType::String: return std::get<String>(FValue);
    case TVarType::DateTime: {
        TDateTime d = std::get<TDateTime>(FValue);
        String text = DateToStr(d);
        // A whole day count prints as the date alone; 1.5 has a fraction, so the time is added
        // after a space.
        if (d.Value != std::trunc(d.Value)) text += " " + TimeOfDayText(d);
        return text;
    }
    case TVarType::Array: break;
    }
    CannotConvert(VarType(), TVarType::String);
}

double Variant::AsFloat() const {
    switch (VarType()) {
    case TVarType::Unassigned: return 0.0;
    case TVarType::Boolean: return std::get<bool>(FValue) ? 1.0 : 0.0;
    case TVarType::Integer: return static_cast<double>(std::get<int64_t>(FValue));
    case TVarType::Float: return std::get<double>(FValue);
    case TVarType::String: return StrToFloat(std::get<String>(FValue));
    case TVarType::DateTime: return std::get<TDateTime>(FValue).Value;
    // Null shares the Array path here and raises, while Unassigned reads as zero.
    case TVarType::Null:
    case TVarType::Array: break;
    }
    CannotConvert(VarType(), TVarType::Float);
}

int64_t Variant::AsInteger() const {
    switch (VarType()) {
    case TVarType::Unassigned: return 0;
    case TVarType::Boolean: return std::get<bool>(FValue) ? 1 : 0;
    case TVarType::Integer: return std::get<int64_t>(FValue);
    case TVarType::Float: return RoundToInteger(std::get<double>(FValue), VarType());
    case TVarType::String: {
        // An integer text reads exactly (a double would lose digits past 2^53); anything else is a
        // number in the process's format, rounded.
        String text = Trim(std::get<String>(FValue));
        // from_chars takes a leading '-' but no '+', so a plus is stepped over. "+-5" keeps its
        // plus and so is not read as -5.
        const char* first = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
        int64_t exact = 0;
        auto r = std::from_chars(first, text.data() + text.size(), exact);
        // The whole trimmed text must be used up: "12.7" stops at the point and goes on to
        // StrToFloat. Digits too large for int64_t also fail here, then raise in RoundToInteger.
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return exact;
        return RoundToInteger(StrToFloat(std::get<String>(FValue)), VarType());
    }
    case TVarType::DateTime: return RoundToInteger(std::get<TDateTime>(FValue).Value, VarType());
    case TVarType::Null:
    case TVarType::Array: break;
    }
    CannotConvert(VarType(), TVarType::Integer);
}

bool Variant::AsBoolean() const {
    switch (VarType()) {
    case TVarType::Unassigned: return false;
    case TVarType::Boolean: return std::get<bool>(FValue);
    case TVarType::Integer: return std::get<int64_t>(FValue) != 0;
    case TVarType::Float: return std::get<double>(FValue) != 0.0;
    case TVarType::String: {
        const String& text = std::get<String>(FValue);
        // The two words are tried before StrToFloat because they are not numbers, though AsString
        // writes them for a Boolean. The number is not rounded, so a value of 0.5 is true here
        // while AsInteger gives 0.
        if (SameText(Trim(text), "True")) return true;
        if (SameText(Trim(text), "False")) return false;
        return StrToFloat(text) != 0.0;
    }
    case TVarType::DateTime: return std::get<TDateTime>(FValue).Value != 0.0;
    case TVarType::Null:
    case TVarType::Array: break;
    }
    CannotConvert(VarType(), TVarType::Boolean);
}

TDateTime Variant::AsDateTime() const {
    switch (VarType()) {
    case TVarType::Unassigned: return TDateTime();
    case TVarType::Boolean:
    case TVarType::Integer:
    // AsFloat cannot raise for these three kinds; the number becomes the day count. A String is
    // parsed as a date instead, never as a number.
    case TVarType::Float: return TDateTime(AsFloat());
    case TVarType::String: return StrToDate(std::get<String>(FValue));
    case TVarType::DateTime: return std::get<TDateTime>(FValue);
    case TVarType::Null:
    case TVarType::Array: break;
    }
    CannotConvert(VarType(), TVarType::DateTime);
}

// The single check that the value is an Array, shared by ArrayCount and operator[]. The reference
// points into this Variant, so it must not outlive it or a new value assigned to it.
const std::vector<Variant>& Variant::Elements() const {
    if (!IsArray()) throw EConvertError(Format(SVarNotArray, {VarTypeName(VarType())}));
    return std::get<std::vector<Variant>>(FValue);
}

int Variant::ArrayCount() const { return static_cast<int>(Elements().size()); }

const Variant& Variant::operator[](int index) const {
    // Fetched before the index is tested, so a Variant of another kind raises the "not an array"
    // error whatever the index.
    const std::vector<Variant>& elements = Elements();
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        throw EConvertError(Format(SVarIndexOutOfArray, {std::to_string(index), std::to_string(elements.size())}));
    return elements[static_cast<size_t>(index)];
}

bool operator==(const Variant& a, const Variant& b) {
    auto numeric = [](const Variant& v) {
        TVarType t = v.VarType();
        return t == TVarType::Boolean || t == TVarType::Integer || t == TVarType::Float || t == TVarType::DateTime;
    };
    // Arrays compare their elements through this same operator, so an array holding Integer 1
    // equals one holding Float 1.0.
    if (a.VarType() == b.VarType()) return a.FValue == b.FValue;
    if (numeric(a) && numeric(b)) {
        // An Integer against an Integer was handled above, so a double comparison is exact enough here
        // except for integers past 2^53, which then compare by their nearest doubles.
        return a.AsFloat() == b.AsFloat();
    }
    // What remains is a pair of different kinds with at least one not numeric, such as Null and
    // Unassigned, or "1" and 1.
    return false;
}

// Elements of an initializer_list are const and so are copied; the overload below moves the vector
// it was given.
Variant VarArrayOf(std::initializer_list<Variant> elements) { return Variant(std::vector<Variant>(elements)); }

Variant VarArrayOf(std::vector<Variant> elements) { return Variant(std::move(elements)); }
