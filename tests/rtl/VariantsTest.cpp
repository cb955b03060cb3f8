// Variant: kinds, conversions, arrays and equality.
#include "tests/rtl/RtlTestSupport.h"
#include "vcl/rtl/Variants.h"

#include <gtest/gtest.h>

namespace {

// Checks which kind a variant takes from the value it is built from, how it converts to text,
// numbers and dates, how arrays nest, and when two variants are equal. Conversions that involve
// text follow the process-wide format settings, so the fixture selects pt_BR before each test and
// puts the old settings back afterwards. Describe writes a variant out for the failure traces and
// calls itself for array elements, because AsString raises on an array.
String Describe(const Variant& v) {
    if (!v.IsArray()) return String(VarTypeName(v.VarType())) + " " + v.AsString();
    String text = "[";
    for (int i = 0; i < v.ArrayCount(); ++i) text += (i ? ", " : "") + Describe(v[i]);
    return text + "]";
}

class Variants : public ::testing::Test {
protected:
    void SetUp() override { InitFormatSettings("pt_BR"); }
    // Built with the fixture, before SetUp runs, so it holds the settings from before pt_BR was
    // chosen.
    TFormatSettingsGuard FKeep;
};

TEST_F(Variants, EachConstructorGivesItsKind) {
    // All integer widths share one kind, and so do float and double. The literal "texto" must come
    // out as a string, although a pointer in C++ also converts to bool.
    const std::pair<Variant, TVarType> cases[] = {
        {Variant(), TVarType::Unassigned},
        {Variant::Null(), TVarType::Null},
        {Variant(true), TVarType::Boolean},
        {Variant(5), TVarType::Integer},
        {Variant(5L), TVarType::Integer},
        {Variant(5LL), TVarType::Integer},
        {Variant(5u), TVarType::Integer},
        {Variant(int64_t{1} << 40), TVarType::Integer},
        {Variant(2.5), TVarType::Float},
        {Variant(2.5f), TVarType::Float},
        {Variant("texto"), TVarType::String},
        {Variant(String("texto")), TVarType::String},
        {Variant(EncodeDate(2024, 3, 5)), TVarType::DateTime},
        {VarArrayOf({1, "a"}), TVarType::Array},
    };
    for (const auto& [v, type] : cases) {
        SCOPED_TRACE(VarTypeName(type));
        EXPECT_EQ(v.VarType(), type);
    }
    // Unassigned and Null are two separate states, and each test answers to just one of them.
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_FALSE(Variant().IsNull());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_FALSE(Variant::Null().IsEmpty());
    EXPECT_TRUE(Variant(3).IsNumeric());
    EXPECT_TRUE(Variant(3.0).IsNumeric());
    EXPECT_FALSE(Variant("3").IsNumeric());
}

TEST_F(Variants, TextOfEachKind) {
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant::Null().AsString(), "");
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(-12).AsString(), "-12");
    EXPECT_EQ(Variant(6.5).AsString(), "6,5");
    EXPECT_EQ(Variant("ação").AsString(), "ação");
    EXPECT_EQ(Variant(EncodeDate(2024, 3, 5)).AsString(), "05/03/2024");
    // A date's value counts days, so 0.75 is 18 hours. The time appears here but not in the line
    // above, where the date has no fraction.
    EXPECT_EQ(Variant(TDateTime(EncodeDate(2024, 3, 5).Value + 0.75)).AsString(), "05/03/2024 18:00:00");
    EXPECT_THROW(VarArrayOf({1}).AsString(), EConvertError);
}

TEST_F(Variants, NumbersFromEachKind) {
    // Unassigned converts to zero, whereas Null raises, as tested further down.
    EXPECT_EQ(Variant().AsFloat(), 0.0);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant(true).AsInteger(), 1);
    EXPECT_EQ(Variant(7).AsFloat(), 7.0);
    EXPECT_EQ(Variant("6,5").AsFloat(), 6.5);
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    // This is 2^53 + 1, which no double can hold; a detour through floating point would give a
    // number ending in 992.
    EXPECT_EQ(Variant("9007199254740993").AsInteger(), 9007199254740993LL) << "integer text read exactly";
    EXPECT_EQ(Variant("-5").AsInteger(), -5);
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);
    // Days are counted from 30 December 1899: 1 January 2000 is 36526, and 29 February comes 59
    // days later.
    EXPECT_EQ(Variant(EncodeDate(2000, 2, 29)).AsFloat(), 36585.0);
}

TEST_F(Variants, FloatToIntegerRoundsHalfToEven) {
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; other values go to the
    // nearest integer.
    const std::pair<double, int64_t> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {2.6, 3}, {-0.4, 0}};
    for (auto [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Variant(value).AsInteger(), expected);
    }
    // Far outside the range of a 64-bit integer, so it raises instead of giving some cut-off
    // number.
    EXPECT_THROW(Variant(1e300).AsInteger(), EConvertError);
}

TEST_F(Variants, DatesFromTextAndNumbers) {
    // The day comes first under pt_BR, so this is 5 March and not 3 May.
    EXPECT_EQ(Variant("05/03/2024").AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Variant(36585).AsDateTime(), EncodeDate(2000, 2, 29));
    EXPECT_EQ(Variant().AsDateTime(), TDateTime(0));
    // A day the month does not have is refused, not carried over into March.
    EXPECT_THROW(Variant("31/02/2024").AsDateTime(), EConvertError);
}

TEST_F(Variants, ImpossibleConversionsRaise) {
    // AsString is left out of the loop because it does accept Null and gives an empty text.
    const Variant impossible[] = {Variant::Null(), VarArrayOf({1, 2})};
    for (const Variant& v : impossible) {
        SCOPED_TRACE(VarTypeName(v.VarType()));
        EXPECT_THROW(v.AsFloat(), EConvertError);
        EXPECT_THROW(v.AsInteger(), EConvertError);
        EXPECT_THROW(v.AsBoolean(), EConvertError);
        EXPECT_THROW(v.AsDateTime(), EConvertError);
    }
    EXPECT_THROW(Variant("abc").AsFloat(), EConvertError);
    EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
    EXPECT_THROW(Variant("6.5").AsFloat(), EConvertError) << "pt_BR reads only its own separator";
    try {
        // Only the wording is checked here; the loop above has already made sure that this call
        // raises.
        Variant::Null().AsFloat();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("Null"), String::npos) << e.Message();
    }
}

TEST_F(Variants, ArraysHoldAnyKindAndNest) {
    Variant key = VarArrayOf({"001", EncodeDate(2024, 3, 5), VarArrayOf({1, 2.5}), Variant::Null()});
    ASSERT_TRUE(key.IsArray());
    ASSERT_EQ(key.ArrayCount(), 4);
    EXPECT_EQ(key[0].AsString(), "001");
    EXPECT_EQ(key[1].AsDateTime(), EncodeDate(2024, 3, 5));
    ASSERT_EQ(key[2].ArrayCount(), 2);
    EXPECT_EQ(key[2][1].AsFloat(), 2.5);
    EXPECT_TRUE(key[3].IsNull());
    EXPECT_EQ(VarArrayOf(std::vector<Variant>{1, 2, 3}).ArrayCount(), 3);
    EXPECT_EQ(VarArrayOf({}).ArrayCount(), 0);
    // Valid indexes run from 0 to 3, and both neighbours of that range raise.
    EXPECT_THROW(key[4], EConvertError);
    EXPECT_THROW(key[-1], EConvertError);
    EXPECT_THROW(Variant(1).ArrayCount(), EConvertError);
    // A single value does not pass for an array of one element.
    EXPECT_THROW(Variant(1)[0], EConvertError);
}

TEST_F(Variants, Equality) {
    struct TCase {
        Variant A, B;
        bool Equal;
    };
    // Numbers, booleans and dates compare by value across kinds, so true equals 1 and a date
    // equals its day count. Text never matches a number here, and its case counts. Null equals
    // Null, unlike in SQL, but neither Unassigned nor 0. Arrays need the same length and equal
    // elements by these same rules, which is why 1 and 1.0 match inside them too.
    const TCase cases[] = {
        {Variant(), Variant(), true},
        {Variant::Null(), Variant::Null(), true},
        {Variant(), Variant::Null(), false},
        {Variant::Null(), Variant(0), false},
        {Variant(1), Variant(1.0), true},
        {Variant(1), Variant(1.5), false},
        {Variant(true), Variant(1), true},
        {Variant(EncodeDate(2000, 2, 29)), Variant(36585), true},
        {Variant("a"), Variant("a"), true},
        {Variant("a"), Variant("A"), false},
        {Variant("1"), Variant(1), false},
        {VarArrayOf({1, "a"}), VarArrayOf({1.0, "a"}), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), false},
        {VarArrayOf({1}), VarArrayOf({1, 1}), false},
        {VarArrayOf({1}), Variant(1), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Describe(c.A) + " vs " + Describe(c.B));
        EXPECT_EQ(c.A == c.B, c.Equal);
        // Tried the other way round as well, so the answer cannot depend on which side holds which
        // kind.
        EXPECT_EQ(c.B == c.A, c.Equal);
    }
}

}  // namespace
