/*
 * Tests the conversions of a typed value into a bounded buffer, a heap string, an int and a
 * double. Each case builds a Typed record and hands ValueTo* its Pointer() together with its type
 * code. The tests check truncation to the buffer size and unknown or missing values. They also
 * check the two-decimal formatting of doubles, text parsing with leading whitespace and trailing
 * junk, and saturation of out-of-range integers. Targets are preset to marker values, so a
 * conversion that leaves them untouched is caught.
 */
#include "common/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The tests use this type code to reach the path where none of the three known kinds applies.
const int kUnknownType = 4;

// One typed value of any of the three kinds, as a record hands it out.
struct Typed {
    int type;
    const char* text;
    double d;
    int i;
    // Pointer returns the address of the member that matches the type. The result stays valid only
    // as long as this Typed object lives; the table entries are static, so it does here.
    const void* Pointer() const
    {
        return type == VALUE_TEXT ? static_cast<const void*>(text)
             : type == VALUE_DOUBLE ? static_cast<const void*>(&d)
             : static_cast<const void*>(&i);
    }
};
Typed Text(const char* t) { return {VALUE_TEXT, t, 0, 0}; }
Typed Double(double d) { return {VALUE_DOUBLE, nullptr, d, 0}; }
Typed Int(int i) { return {VALUE_INT, nullptr, 0, i}; }

// The size counts the terminating NUL, so at most size - 1 characters are kept. For example,
// Double(1234.5) with size 5 gives "1234".
struct BufferCase { Typed value; int size; const char* text; };
const BufferCase kBufferCases[] = {
    {Double(1234.5),     16, "1234.50"},
    {Double(-0.004),     16, "-0.00"},
    {Double(0),          16, "0.00"},
    {Double(1234.5),      5, "1234"},
    {Int(-7),            16, "-7"},
    {Int(INT_MIN),       16, "-2147483648"},
    {Int(123456),         4, "123"},
    {Text("abcdefghij"),  5, "abcd"},
    {Text("abcd"),        5, "abcd"},
    {Text(""),            5, ""},
    {Text("abc"),         1, ""},
};

TEST(Value, BufferKeepsAtMostSizeMinusOneCharacters)
{
    for (const auto& c : kBufferCases) {
        SCOPED_TRACE(c.text);
        char buffer[20];
        // Filling with '#' gives a sentinel just past the declared size. Every size in the table
        // is below 20, so buffer[c.size] stays inside the array.
        std::memset(buffer, '#', sizeof buffer);
        ValueToBuffer(c.value.Pointer(), c.value.type, buffer, c.size);
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ('#', buffer[c.size]) << "wrote past the buffer";
    }
}

TEST(Value, UnknownTypeLeavesAnEmptyBufferAndUnchangedTargets)
{
    int i = 5;
    char buffer[4] = {'x', 'y', 'z', 'w'};
    // For an unknown type the function writes a NUL at the first byte. The check on buffer[3]
    // shows the last byte ends up as NUL too.
    ValueToBuffer(&i, kUnknownType, buffer, sizeof buffer);
    EXPECT_EQ('\0', buffer[3]);
    EXPECT_STREQ("", buffer);
    // A missing value of any type is the empty text too.
    for (int type : {VALUE_TEXT, VALUE_DOUBLE, VALUE_INT}) {
        SCOPED_TRACE(type);
        char old[8] = "old";
        // A null value pointer must clear the buffer for each known type, not keep "old".
        ValueToBuffer(nullptr, type, old, sizeof old);
        EXPECT_STREQ("", old);
    }

    double d = 1.5;
    int n = 9;
    // Unknown types must leave numeric targets at their preset values 1.5 and 9.
    ValueToDouble(&i, kUnknownType, &d);
    ValueToInt(&i, kUnknownType, &n);
    EXPECT_EQ(1.5, d);
    EXPECT_EQ(9, n);

    char* text = strdup("old");
    ValueToString(&i, kUnknownType, &text);
    // The held text pointer must come back as null for an unknown type.
    EXPECT_EQ(nullptr, text);
}

struct StringCase { Typed value; const char* text; };
const StringCase kStringCases[] = {
    {Text("Widget \"XL\""), "Widget \"XL\""},
    {Text(""),              ""},
    {Double(7.5),           "7.50"},
    {Double(-2.675),        "-2.67"}, // the binary value lies below -2.675
    {Int(0),                "0"},
    {Int(INT_MAX),          "2147483647"},
};

TEST(Value, StringReplacesTheHeldText)
{
    for (const auto& c : kStringCases) {
        SCOPED_TRACE(c.text);
        // The sanitized build reports the old text as a leak if it is not freed.
        char* text = strdup("previous value");
        ValueToString(c.value.Pointer(), c.value.type, &text);
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(c.text, text);
        std::free(text);
    }
    // A null starting pointer is accepted and simply receives a new heap string.
    char* text = nullptr;
    int i = 3;
    ValueToString(&i, VALUE_INT, &text);
    EXPECT_STREQ("3", text);
    std::free(text);
}

// A price of 1e300 from the store is 301 digits before the point; the text
// must hold all of them, not overrun a fixed block.
TEST(Value, StringOfAHugeDoubleHoldsTheWholeText)
{
    // 1e52 and -1e51 are the first values whose text outgrows 55 characters.
    for (double d : {1e300, -1e300, 1e52, -1e51}) {
        SCOPED_TRACE(d);
        char* text = nullptr;
        ValueToString(&d, VALUE_DOUBLE, &text);
        ASSERT_NE(nullptr, text);
        std::string s = text;
        std::free(text);
        // Doubles are written with two decimals, so even a huge value must end in ".00".
        EXPECT_EQ(".00", s.substr(s.size() - 3));
        // Parsing the text back must give the same double. That holds only if no digits were
        // dropped.
        EXPECT_EQ(d, std::strtod(s.c_str(), nullptr));
    }
    double d = 1e300;
    char* text = nullptr;
    ValueToString(&d, VALUE_DOUBLE, &text);
    // The count 304 is the 301 digits of 1e300 plus ".00".
    EXPECT_EQ(304u, std::strlen(text));
    std::free(text);
}

struct IntCase { Typed value; int result; };
// Text is parsed like strtol: leading whitespace is skipped, a sign is allowed, and parsing stops
// at the first non-digit. Doubles truncate toward zero, values beyond the int range saturate at
// INT_MIN or INT_MAX, and NaN gives 0.
const IntCase kIntCases[] = {
    {Text(" 42abc"),         42},
    {Text("\t\n-17"),       -17},
    {Text("+8"),              8},
    {Text("abc"),             0},
    {Text(""),                0},
    {Text("- 5"),             0},
    {Text("3.99"),            3},
    {Text("2147483647"),      INT_MAX},
    {Text("2147483648"),      INT_MAX},
    {Text("-2147483648"),     INT_MIN},
    {Text("-2147483649"),     INT_MIN},
    {Text("99999999999999999999999"), INT_MAX},
    {Double(2.99),            2},
    {Double(-2.99),          -2},
    {Double(1e300),           INT_MAX},
    {Double(-1e300),          INT_MIN},
    {Double(2147483647.9),    INT_MAX},
    {Double(-2147483648.9),   INT_MIN},
    {Double(NAN),             0},
    {Double(-NAN),            0},
    {Text("nan"),             0},
    {Text("NaN"),             0},
    {Int(-7),                -7},
};

TEST(Value, IntTruncatesAndSaturates)
{
    for (const auto& c : kIntCases) {
        // For Int cases the trace shows d, which is 0 in an Int record, so those traces read
        // "0.000000".
        SCOPED_TRACE(c.value.type == VALUE_TEXT ? c.value.text : std::to_string(c.value.d));
        // The value 12345 is a marker that no case expects. A conversion that skips writing
        // therefore fails.
        int result = 12345;
        ValueToInt(c.value.Pointer(), c.value.type, &result);
        EXPECT_EQ(c.result, result);
    }
}

struct DoubleCase { Typed value; double result; };
// Text accepts a leading-dot fraction and an exponent. Unparsable or empty text gives 0.0, and
// INT_MIN converts exactly.
const DoubleCase kDoubleCases[] = {
    {Text("  12.5xyz"),  12.5},
    {Text("-1.25e2"),  -125.0},
    {Text(".5"),          0.5},
    {Text("abc"),         0.0},
    {Text(""),            0.0},
    {Double(-3.75),      -3.75},
    {Int(INT_MIN),       -2147483648.0},
};

TEST(Value, DoubleConvertsTextAndIntegers)
{
    for (const auto& c : kDoubleCases) {
        SCOPED_TRACE(c.result);
        // The value 99.0 is a marker that no case expects.
        double result = 99.0;
        ValueToDouble(c.value.Pointer(), c.value.type, &result);
        EXPECT_EQ(c.result, result);
    }
}

} // namespace
