// Variant: one value of any of the kinds a field, a parameter or a search key holds.
//
// Kinds: Unassigned (a Variant that was never given a value), Null (a value known to be missing), Boolean,
// Integer (64 bits), Float (double), String (UTF-8), DateTime, and Array (a list of Variants, made with
// VarArrayOf). A default-constructed Variant is Unassigned; Variant::Null() makes a Null.
//
// Conversions (As...) follow the class library's rules:
// - Unassigned reads as "", 0, false and day 0; Null reads as "" through AsString and raises EConvertError
//   through every other conversion;
// - numbers and dates convert into each other by their double value (a date is its day count), a Float
//   becomes an Integer by rounding half to even; Boolean is 1 or 0 as a number and "True"/"False" as text;
// - a String converts to a number through StrToFloat (an integer text reads exactly) and to a date
//   through StrToDate, so with the process's decimal separator and short date format; numbers and dates
//   become text through FloatToStr and DateToStr (a date with a time of day gets " hh:mm:ss" after it);
// - an Array converts to nothing, and every impossible conversion raises EConvertError.
//
// Equality: Unassigned equals Unassigned and Null equals Null; two numbers (Integer, Float, DateTime,
// Boolean) are equal when their values are; two strings when their bytes are; two arrays element by
// element. A string never equals a number: no text conversion takes place in a comparison.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <variant>
#include <vector>

enum class TVarType { Unassigned, Null, Boolean, Integer, Float, String, DateTime, Array };

class Variant {
public:
    Variant() = default;  // Unassigned
    static Variant Null();
    Variant(bool value) : FValue(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t>) Variant(T value)
        : FValue(static_cast<int64_t>(value)) {}
    // A character is neither a number nor a one-letter text without saying so: write String(1, c).
    Variant(char) = delete;
    Variant(char32_t) = delete;
    Variant(double value) : FValue(value) {}
    Variant(const String& value) : FValue(value) {}
    Variant(String&& value) : FValue(std::move(value)) {}
    Variant(const char* value) : FValue(String(value)) {}
    Variant(TDateTime value) : FValue(value) {}
    explicit Variant(std::vector<Variant> elements) : FValue(std::move(elements)) {}

    TVarType VarType() const { return static_cast<TVarType>(FValue.index()); }
    bool IsEmpty() const { return VarType() == TVarType::Unassigned; }
    bool IsNull() const { return VarType() == TVarType::Null; }
    bool IsInteger() const { return VarType() == TVarType::Integer; }
    bool IsFloat() const { return VarType() == TVarType::Float; }
    bool IsNumeric() const { return IsInteger() || IsFloat(); }
    bool IsString() const { return VarType() == TVarType::String; }
    bool IsDateTime() const { return VarType() == TVarType::DateTime; }
    bool IsArray() const { return VarType() == TVarType::Array; }

    String AsString() const;
    double AsFloat() const;
    int64_t AsInteger() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // The elements of an Array; both raise EConvertError on a Variant that is not an Array, and
    // operator[] also on an index outside 0..ArrayCount()-1.
    int ArrayCount() const;
    const Variant& operator[](int index) const;

    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct TNull {
        bool operator==(const TNull&) const = default;
    };
    // The order of the alternatives is the order of TVarType.
    std::variant<std::monostate, TNull, bool, int64_t, double, String, TDateTime, std::vector<Variant>> FValue;

    const std::vector<Variant>& Elements() const;
};

const char* VarTypeName(TVarType type);  // "Unassigned", "Null", "Boolean", ... for messages

Variant VarArrayOf(std::initializer_list<Variant> elements);
Variant VarArrayOf(std::vector<Variant> elements);
