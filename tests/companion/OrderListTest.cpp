// The order numbers and ranges typed into the Download Orders window.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "companion/OrderList.h"

namespace {

std::vector<int> Numbers(CIntList& list)
{
    std::vector<int> numbers;
    for (int* n = list.GetFirst(); n != nullptr; n = list.GetNext())
        numbers.push_back(*n);
    return numbers;
}

}  // namespace

TEST(OrderList, NumbersAndRangesExpandInTheTextsOrder)
{
    struct Case {
        const char* text;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"1001,1005-1007", {1001, 1005, 1006, 1007}},
        {"7-3", {}},
        {"5-5", {5}},
        {"-4", {0, 1, 2, 3, 4}},         // the empty side before the hyphen reads as 0
        {"12-", {}},
        {",5", {0, 5}},                  // a leading comma adds 0
        {"5,,6", {5, 0, 6}},             // so do two commas in a row
        {"5,", {5}},                     // a trailing comma adds nothing
        {"1001, 1002", {1001, 1002}},    // blanks before a number are allowed
        {"abc", {0}},
        {"", {}},
        {"3,3,2-3", {3, 3, 2, 3}},       // duplicates stay
        {" 8 - 10", {8, 9, 10}},
        {"+7", {7}},
        {"12abc", {12}},
        {"99999999999", {INT_MAX}},      // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        CIntList list(1);
        EXPECT_TRUE(ParseOrderList(c.text, list)) << c.text;
        EXPECT_EQ(c.numbers, Numbers(list)) << c.text;
    }
}

TEST(OrderList, ARangeWiderThanTheCapIsRefusedAndNamed)
{
    const std::string cap = "1-" + std::to_string(kMaxOrdersPerRange);
    CIntList list(1);
    EXPECT_TRUE(ParseOrderList(cap.c_str(), list));
    EXPECT_EQ(kMaxOrdersPerRange, list.GetCount());

    for (const char* text : {"5,1-4000000000,7", "0-99999999999", "-2147483648-2147483647"}) {
        CIntList refused(1);
        const char* wide = nullptr;
        int length = 0;
        EXPECT_FALSE(ParseOrderList(text, refused, &wide, &length)) << text;
        ASSERT_NE(nullptr, wide) << text;
        EXPECT_NE(nullptr, std::strchr(std::string(wide, static_cast<size_t>(length)).c_str(), '-')) << text;
        EXPECT_EQ(nullptr, std::memchr(wide, ',', static_cast<size_t>(length))) << text;
    }
}
