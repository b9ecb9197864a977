/*
 * Pins down how values are written as text and read back: key=value lists, numbers, vectors and
 * comma text. Strict readers throw EConvertError on bad text, and the Def variants return the
 * caller's default instead. The bounded key readers sit between the two, since a number outside
 * the bounds throws even where malformed text would give the default. Comma text ties the parts
 * together: a whole list becomes one value inside another list, written from the innermost
 * outwards and read from the outermost inwards.
 */
#include "core/PropertyText.h"

#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(PropertyList, LookUpIgnoresCaseButNeverTrims) {
    TStringList list{"Mass=10", "mass=20", "Speed =5", "Name=Red Leader", "NoEquals"};
    EXPECT_EQ(list.Value("MASS"), "10"); // first matching line wins
    EXPECT_EQ(list.Value("Speed"), "");  // "Speed " is another key
    EXPECT_EQ(list.Value("Speed "), "5");
    EXPECT_EQ(list.Value("Name"), "Red Leader");
    // A line without an equals sign and a key that is absent both read as empty, so Value alone
    // cannot tell them apart.
    EXPECT_EQ(list.Value("NoEquals"), "");
    EXPECT_EQ(list.Value("Missing"), "");
}

TEST(PropertyList, WritingReplacesInPlaceAppendsAndDeletesOnEmpty) {
    TStringList list{"A=1", "B=2", "a=3"};
    // Only the first matching line is rewritten, and it takes the caller's spelling of the key:
    // A=1 becomes a=9, while the later a=3 stays.
    list.SetValue("a", "9");
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"a=9", "B=2", "a=3"}));
    list.SetValue("C", "4");
    EXPECT_EQ(list.Lines.back(), "C=4");
    // Setting an empty value removes the line, so SetValue cannot be used to store a key with
    // nothing after the equals sign.
    list.SetValue("B", "");
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"a=9", "a=3", "C=4"}));
    list.SetValue("Absent", "");
    EXPECT_EQ(list.Count(), 3);
}

// Spaces around a number are accepted but a leading tab is not. The whole text must be a decimal
// number, so a comma, a hex prefix or an exponent without digits is refused, and so is 1e999,
// which a double cannot hold.
TEST(Numbers, StrictReading) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"10", true, 10},      {" -2.5 ", true, -2.5}, {"+3", true, 3},   {"1E30", true, 1e30},
        {"1e-3", true, 0.001}, {".5", true, 0.5},      {"5.", true, 5},   {"", false, 0},
        {"  ", false, 0},      {"1,5", false, 0},      {"abc", false, 0}, {"1e", false, 0},
        {"0x10", false, 0},    {"inf", false, 0},      {"nan", false, 0}, {"1e999", false, 0},
        {"--1", false, 0},     {"1 2", false, 0},      {"\t1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value);
        } else {
            EXPECT_THROW(StrToFloat(c.text), EConvertError);
            // No row reads as 7, so getting 7 back shows that the default was used.
            EXPECT_EQ(StrToFloatDef(c.text, 7), 7);
        }
    }
}

TEST(Numbers, GeneralFormWithFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2000, "2000"},
        {0.05, "0.05"},
        {1e30, "1E30"},
        {-1.5, "-1.5"},
        {0, "0"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {0.1 + 0.2, "0.3"},
        {123456.789, "123456.789"},
        {2.5f, "2.5"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.text);
        // The comparison is with the parsed text, not with the original value: 1.0 / 3 loses its
        // digits after the fifteenth and does not come back exactly.
        EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(c.value)), StrToFloat(c.text));
    }
}

TEST(Numbers, SinglesWithTheirShortestDigits) {
    // Widened to double, 0.025f is about 0.0250000003725, and fifteen digits would show that tail.
    // The single form stops at the digits needed to find the same float again.
    EXPECT_EQ(SingleToStr(0.025f), "0.025");
    EXPECT_EQ(SingleToStr(2000.0f), "2000");
    EXPECT_EQ(SingleToStr(1e30f), "1E30");
    EXPECT_EQ(SingleToStr(-0.3f), "-0.3");
    for (float v : {0.1f, 1.0f / 3, 123456.7f, 1e-7f, 3.4e38f})
        EXPECT_EQ(static_cast<float>(StrToFloat(SingleToStr(v))), v) << v;
}

TEST(Numbers, Integers) {
    EXPECT_EQ(StrToIntDef(" 42 ", 0), 42);
    EXPECT_EQ(StrToIntDef("-7", 0), -7);
    // A fraction is not cut down to 4; it counts as malformed and gives the default.
    EXPECT_EQ(StrToIntDef("4.5", 3), 3);
    EXPECT_EQ(StrToIntDef("", 3), 3);
    // The number does not fit in 32 bits, and the default comes back instead of a wrapped value.
    EXPECT_EQ(StrToIntDef("99999999999", 3), 3);
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(Vectors, ReadStrictlyAsExactlyThreeNumbers) {
    EXPECT_EQ(ParseVector("1,-2.5,3e2"), VectorMake(1, -2.5f, 300));
    // Only wholly empty text means the null vector. A blank part between commas is an error, as
    // the rows "1,,3" and ",," below show.
    EXPECT_EQ(ParseVector(""), NullVector);
    EXPECT_EQ(ParseVector(" 1 , 2 , 3 "), VectorMake(1, 2, 3));
    for (const char* bad : {"1,2", "1,2,3,4", "1", "a,b,c", "1,,3", ",,"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseVector(bad), EConvertError);
    }
}

TEST(Vectors, WrittenWithTwoDecimals) {
    EXPECT_EQ(FormatVector(VectorMake(1, -12.5f, 300.25f)), "1.00,-12.50,300.25");
    // 0.125 is exact in binary and its half rounds up to 0.13. The small negative rounds to zero
    // and must lose its minus sign.
    EXPECT_EQ(FormatVector(VectorMake(0.126f, 0.125f, -0.001f)), "0.13,0.13,0.00");
    EXPECT_EQ(FormatVector(VectorMake(99.999f, -99.996f, 1e6f)), "100.00,-100.00,1000000.00");
}

TEST(CommaText, Writing) {
    using V = std::vector<std::string>;
    // Blanks, tabs, commas and quotes force an item into quotes, with inner quotes doubled. An
    // empty item beside others needs none, as the comma marks it, but a lone empty item is written
    // as a quoted pair to keep it distinct from an empty list.
    struct Case {
        V items;
        const char* text;
    } cases[] = {
        {V{""}, "\"\""},
        {V{}, ""},
        {V{"a", "b"}, "a,b"},
        {V{"Name=Red Leader"}, "\"Name=Red Leader\""},
        {V{"Size=2,2,1", "Type=Mobile"}, "\"Size=2,2,1\",Type=Mobile"},
        {V{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {V{"", "a"}, ",a"},
        {V{"a", ""}, "a,"},
        {V{"tab\there"}, "\"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToCommaText(c.items), c.text);
        EXPECT_EQ(FromCommaText(c.text), c.items.empty() ? V{} : c.items) << c.text;
    }
}

TEST(CommaText, Reading) {
    using V = std::vector<std::string>;
    // Outside quotes a blank separates items just as a comma does, so an unquoted Name=Red Leader
    // falls into two. A comma at the very end adds an empty item, yet a comma followed by a blank
    // does not. A missing closing quote lets the item run to the end of the text.
    struct Case {
        const char* text;
        V items;
    } cases[] = {
        {"Name=Red Leader", V{"Name=Red", "Leader"}},
        {"  a ,  b", V{"a", "b"}},
        {"a,", V{"a", ""}},
        {"a, ", V{"a"}},
        {"\"open quote", V{"open quote"}},
        {"\"x\"y", V{"x", "y"}},
        {",,", V{"", "", ""}},
        {"a b,c", V{"a", "b", "c"}},
        {"", V{}},
        {"\"\"", V{""}},
    };
    for (const auto& c : cases) EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, NestedBlocksRoundTrip) {
    std::vector<std::string> inner{"", "Size=2,2,1", "Type=Mobile"};
    // The inner list becomes one value here, and this whole list becomes one value in the outer,
    // so the innermost quotes are doubled once more at each step.
    std::vector<std::string> middle{"Engine0=", "MaxOutput=100", "Collision=" + ToCommaText(inner)};
    std::vector<std::string> outer{"airplane:", "Name=Red Leader", "Block=" + ToCommaText(middle)};
    std::string text = ToCommaText(outer);
    auto back = FromCommaText(text);
    ASSERT_EQ(back, outer);
    // The first item is the section name and not a key, so it is left out. The assertion above
    // guarantees there is an item to skip.
    TStringList list(std::vector<std::string>(back.begin() + 1, back.end()));
    auto middleBack = FromCommaText(list.Value("Block"));
    EXPECT_EQ(middleBack, middle);
    TStringList middleList(middleBack);
    EXPECT_EQ(FromCommaText(middleList.Value("Collision")), inner);
}

TEST(TextHelpers, TrimAndCase) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(LowerCase("AirPlane:"), "airplane:");
    EXPECT_TRUE(SameText("Player", "PLAYER"));
    // Only the sign is relied on. By plain character codes the capital B would sort before a, so a
    // comparison that minded case would fail here.
    EXPECT_LT(CompareText("alpha", "Beta"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
}

} // namespace

namespace {
// Reals kept in single precision: beyond its range a number is refused (strict) or read as the
// default (lenient), for vectors as for scalars; nothing converts to an infinity.
TEST(Numbers, SinglesAndVectorsRefuseWhatSingleCannotHold) {
    EXPECT_EQ(StrToSingle("3.4e38"), 3.4e38f);
    // Too small is not out of range: the value underflows to a zero, and a negative zero compares
    // equal to 0.
    EXPECT_EQ(StrToSingle("-1e-50"), 0.0f);
    for (const char* bad : {"1e39", "-3.5e38", "1e300"}) {
        SCOPED_TRACE(bad);
        try {
            StrToSingle(bad);
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is out of range");
        }
        EXPECT_EQ(StrToSingleDef(bad, 7), 7);
    }
    EXPECT_THROW(StrToSingle("abc"), EConvertError);
    for (const char* bad : {"1e39,0,0", "0,-1e39,0", "0,0,1e300"})
        EXPECT_THROW(ParseVector(bad), EConvertError) << bad;
}

// Keys with bounds: lenient on malformed text, never on a number outside the bounds (one too
// large for 32 bits included), and the message names the key.
TEST(Numbers, BoundedKeys) {
    const TStringList list{"A=5",    "B=x",   "C=300",   "D=99999999999", "E=-2147483648",
                           "F=1e30", "G=2.5", "V=1,2,3", "W=1,2,300"};
    EXPECT_EQ(ReadIntKey(list, "A", 1, 0, 255), 5);
    EXPECT_EQ(ReadIntKey(list, "B", 1, 0, 255), 1);
    EXPECT_EQ(ReadIntKey(list, "Missing", 1, 0, 255), 1);
    EXPECT_EQ(ReadRealKey(list, "G", 0, 0, 3), 2.5f);
    EXPECT_EQ(ReadRealKey(list, "B", 0.7f, 0, 3), 0.7f);
    // The one limit bounds each component on both sides, here from -100 to 100.
    EXPECT_EQ(ReadVectorKey(list, "V", 100), VectorMake(1, 2, 3));
    struct TCase {
        std::function<void()> Read;
        const char* Message;
    };
    // Row D shows that an integer too long for 32 bits is reported as out of range, not quietly
    // replaced by the default as StrToIntDef does. The strict reader throws on malformed and
    // missing keys alike, where ReadIntKey returns its default.
    const TCase cases[] = {
        {[&] { ReadIntKey(list, "C", 1, 0, 255); }, "\"C\": '300' is out of range (0 to 255)"},
        {[&] { ReadIntKey(list, "D", 1, 0, 255); }, "\"D\": '99999999999' is out of range (0 to 255)"},
        {[&] { ReadIntKey(list, "E", 1, -1000, 1000); },
         "\"E\": '-2147483648' is out of range (-1000 to 1000)"},
        {[&] { ReadRealKey(list, "F", 0, 0, 3); }, "\"F\": '1e30' is out of range (0 to 3)"},
        {[&] { ReadStrictIntKey(list, "B", 0, 9); }, "\"B\": 'x' is not a valid integer value"},
        {[&] { ReadStrictIntKey(list, "Missing", 0, 9); }, "\"Missing\": '' is not a valid integer value"},
        {[&] { ReadVectorKey(list, "W", 100); }, "\"W\": '1,2,300' is out of range (-100 to 100)"},
        {[&] { ReadVectorKey(list, "B", 100); }, "\"B\": 'x' is not a valid vector (x,y,z)"},
        {[&] { CheckIntRange("countdown", "86401", 0, 86400); },
         "\"countdown\": '86401' is out of range (0 to 86400)"},
    };
    for (const TCase& c : cases) {
        try {
            c.Read();
            ADD_FAILURE() << c.Message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// The index of a list answers as the list does: letter case ignored, the first line wins.
TEST(PropertyList, KeyIndexAnswersAsTheList) {
    // The list holds one key in two letter cases, a line without an equals sign and a line with an
    // empty key. These are the places where an index could drift from a line by line search.
    const TStringList list{"Equipment1=b", "equipment0=a", "EQUIPMENT1=c", "NoEquals", "Empty=", "=x"};
    const TKeyIndex index(list);
    for (const char* key : {"Equipment0", "EQUIPMENT1", "equipment1", "Empty", "", "NoEquals", "Missing"})
        EXPECT_EQ(index.Value(key), list.Value(key)) << key;
}

TEST(Numbers, OutOfRangeTexts) {
    EXPECT_THROW(StrToFloat("1e999"), EConvertError);
    EXPECT_THROW(StrToFloat("-1e400"), EConvertError);
    EXPECT_EQ(StrToFloat("1e-999"), 0);
    // Neither the digits nor the exponent is the whole size: together they make 1e-410, below the
    // smallest double, so the result is 0.
    EXPECT_EQ(StrToFloat("0.0000000001e-400"), 0);
}
} // namespace
