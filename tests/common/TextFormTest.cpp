#include <gtest/gtest.h>

#include <string>

#include "common/ItemNameForm.h"
#include "common/TextForm.h"

namespace {

TextLimits Limits(size_t record, size_t qb, bool name = false, size_t base = 0)
{
    TextLimits limits;
    limits.recordLength = record;
    limits.qbLength = qb;
    limits.name = name;
    limits.numberedBase = base;
    return limits;
}

// The store's own text as the program reads it, and what QuickBooks sends
// back: only a shortened form of it stays out of the store.
TEST(TextForm, OnlyAShortenedFormOfTheStoresTextIsOne)
{
    const std::string email = "maximilian.von.hohenberg-schwarzenbach.one@example.org";
    const std::string code = "TRAVEL-MUG-STAINLESS-INSULATED-2024-XL";
    struct Case { const char* what; std::string value; std::string store; TextLimits limits; bool shortened; };
    const Case kCases[] = {
        {"cut to the record's width", email.substr(0, 50), email, Limits(50, 99), true},
        {"the record's cut as read", email.substr(0, 50), email.substr(0, 50), Limits(50, 99), true},
        {"cut to QuickBooks' width", "Hohenberg-Schwarzenbach Feinkost Handel G",
         "Hohenberg-Schwarzenbach Feinkost Handel GmbH", Limits(50, 41), true},
        {"the code page's '?'", "?\xF3" "d? mug", "?\xF3" "d? mug", Limits(100, 0), true},
        {"a text read whole, unchanged", "Oslo", "Oslo", Limits(50, 31), false},
        {"a real edit", "Bergen", "Oslo", Limits(50, 31), false},
        {"a real edit that only shortens", "Hohenberg", "Hohenberg-Schwarzenbach", Limits(50, 31), false},
        {"cut, but longer than QuickBooks keeps", email.substr(0, 45), email, Limits(50, 99), false},
        {"another case, not a name", "oslo", "Oslo", Limits(50, 31), false},
        {"an item name in another case", "mug-red", "MUG-RED", ItemNameLimits(), true},
        {"an item name cut and in another case", "travel-mug-stainless-insulated-", code, ItemNameLimits(), true},
        {"a numbered item name", "TRAVEL-MUG-STAINLESS-INSULA 001", code, ItemNameLimits(), true},
        {"a numbered short name", "MUG-RED 010", "MUG-RED", ItemNameLimits(), true},
        {"numbered from another code", "MUG-BLUE 001", "MUG-RED", ItemNameLimits(), false},
        {"a customer name numbered after 30", std::string(30, 'a') + " 002", std::string(35, 'a'),
         Limits(50, 41, true, 30), true},
        {"the item's own name, unchanged", "MUG-RED", "MUG-RED", ItemNameLimits(), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shortened, IsShortenedFormOf(c.value.c_str(), c.store.c_str(), c.limits));
    }
}

// A name is a numbered form of the store's text only as the program numbers
// one: " 001" to " 010", and only where QuickBooks holds the plain name (the
// store's text as QuickBooks keeps it) for another record. Any other number
// is a rename made in QuickBooks, which reaches the store.
TEST(TextForm, ANameIsNumberedOnlyAsTheProgramNumbersIt)
{
    const std::string code = "TRAVEL-MUG-STAINLESS-INSULATED-2024-XL";
    // form: the program's numbered form of the store's text; numbered: left
    // out as one, the plain name being held (or not) for another record.
    struct Case { const char* value; std::string store; bool plainHeld; bool form; bool numbered; };
    const Case kCases[] = {
        {"CABLE 001", "CABLE", true, true, true},
        {"CABLE 010", "CABLE", true, true, true},
        {"cable 007", "CABLE", true, true, true},
        {"CABLE 500", "CABLE", true, false, false},
        {"CABLE 250", "CABLE", true, false, false},
        {"CABLE 011", "CABLE", true, false, false},
        {"CABLE 000", "CABLE", true, false, false},
        {"CABLE 010", "CABLE", false, true, false},
        {"CABLE 001", "CABLE", false, true, false},
        {"TRAVEL-MUG-STAINLESS-INSULA 003", code, true, true, true},
        {"TRAVEL-MUG-STAINLESS-INSULA 003", code, false, true, false},
        {"TRAVEL-MUG-STAINLESS-INSULA 300", code, true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.value) + (c.plainHeld ? ", plain name held" : ", plain name free"));
        std::string asked;
        const PlainNameHeld held = [&](const std::string& plain) {
            asked = plain;
            return c.plainHeld;
        };
        EXPECT_EQ(c.form, IsNumberedNameOf(c.value, c.store.c_str()));
        EXPECT_EQ(c.numbered, IsShortenedFormOf(c.value, c.store.c_str(), ItemNameLimits(), held));
        // Asked of the store's text as QuickBooks keeps an item's name.
        EXPECT_EQ(c.form ? c.store.substr(0, 31) : std::string(), asked);
    }
}

// Only a value that fills a width or is a name needs the store's text to
// tell; any other goes without it.
TEST(TextForm, OnlyAValueThatFillsAWidthOrIsANameMayBeOne)
{
    EXPECT_TRUE(MayBeShortenedForm(std::string(50, 'a').c_str(), Limits(50, 99)));
    EXPECT_TRUE(MayBeShortenedForm(std::string(41, 'a').c_str(), Limits(50, 41)));
    EXPECT_TRUE(MayBeShortenedForm("mug", ItemNameLimits()));
    EXPECT_FALSE(MayBeShortenedForm(std::string(40, 'a').c_str(), Limits(50, 41)));
    EXPECT_FALSE(MayBeShortenedForm("Why?", Limits(100, 0)));
}

}  // namespace
