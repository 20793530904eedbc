// The portable parts of Retrieve Payment and its payment window, and the
// event tags the callback answers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "companion/CompanionMessages.h"
#include "companion/PaymentInfo.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBSession.h"
#include "store/StoreOrder.h"

// A tag maps to a message only when the whole tag matches, ignoring case; a tag with spaces, extra
// letters or no text gives 0.
TEST(CompanionEvents, TagsAreComparedWithoutCaseAndOthersAskForNothing)
{
    struct Case {
        const char* tag;
        unsigned message;
    };
    const Case cases[] = {
        {"RetrievePayment", WM_QB_RETRIEVE_PAYMENT},
        {"Synchronize", WM_QB_SYNCHRONIZE},
        {"synchronize", WM_QB_SYNCHRONIZE},
        {"DOWNLOADORDERS", WM_QB_DOWNLOAD_ORDERS},
        {"Download Orders", 0},
        {"", 0},
        {"SynchronizeX", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, MessageForEventTag(c.tag)) << c.tag;
    // A null tag gives 0 like an unknown one.
    EXPECT_EQ(0u, MessageForEventTag(nullptr));
    // Only Synchronize and Download Orders carry the company file path; Retrieve Payment does not.
    EXPECT_FALSE(MessageCarriesPath(WM_QB_RETRIEVE_PAYMENT));
    EXPECT_TRUE(MessageCarriesPath(WM_QB_SYNCHRONIZE));
    EXPECT_TRUE(MessageCarriesPath(WM_QB_DOWNLOAD_ORDERS));
}

// Compares the constant with a fixed literal, so any change to QB_CALLBACK_CLSID fails here.
TEST(CompanionEvents, TheSubscriptionNamesTheClassQuilletRegisters)
{
    // The subscription text carries the class id; Quillet's factory is
    // registered under the same value (QBEventCallbackProxy.cpp).
    EXPECT_STREQ("{DC1C18C3-F987-4AAB-8286-BCC6BAA1834D}", QB_CALLBACK_CLSID);
}

TEST(PaymentInfo, TheFirstSyncIdFieldNamesTheStoreAndTheOrder)
{
    const char* kOurs = QB_OWNER_ID;
    const char* kOursLower = "{9a51abd8-69ec-4292-81bb-fff91a36f2a9}";
    const char* kPublic = "0";
    const char* kOther = "{11111111-2222-3333-4444-555555555555}";
    struct Field {
        const char* owner;
        const char* name;
        const char* value;
    };
    struct Case {
        std::vector<Field> fields;
        bool found;
        const char* storeId;
        int order;
    };
    // The first field that is ours and starts with "SyncID-" wins, so S2 in the first case is
    // ignored; the store id is the rest of the name and the order is the value's leading digits:
    // "12x" gives 12, while " 12" and "" give 0.
    const Case cases[] = {
        {{{kPublic, "Color", "red"}, {kOurs, "SyncID-S1", "1042"}, {kOurs, "SyncID-S2", "7"}}, true, "S1", 1042},
        {{{kOurs, "SyncID-", "12x"}}, true, "", 12},
        {{{kOurs, "SyncID-ASNFZ4mrze8BI0VniavN7w==", " 12"}}, true, "ASNFZ4mrze8BI0VniavN7w==", 0},
        {{{kOurs, "SyncID-S1", ""}}, true, "S1", 0},
        {{{kOursLower, "SyncID-S1", "5"}}, true, "S1", 5},
        {{{kOurs, "syncid-S1", "5"}}, false, "", 0},  // the prefix is compared with case
        {{{kPublic, "Color", "red"}}, false, "", 0},
        {{}, false, "", 0},
        // A field of the same name that a QuickBooks user added by hand (a
        // public one) or that another program owns is no link of ours.
        {{{kPublic, "SyncID-S1", "666"}}, false, "", 0},
        {{{kOther, "SyncID-S1", "666"}}, false, "", 0},
        {{{kPublic, "SyncID-S1", "666"}, {kOurs, "SyncID-S1", "12"}}, true, "S1", 12},
    };
    for (const Case& c : cases) {
        // Each case builds a new invoice holding only its own fields.
        CQBInvoice invoice(nullptr);
        for (const Field& f : c.fields) {
            CQBDataExt* ext = new CQBDataExt(nullptr);
            ext->Set(f.owner, f.name, "STR255TYPE", f.value);
            invoice.m_dataExts.Edit().Add(ext);
        }
        std::string storeId;
        // The order starts at -1, so a found link must overwrite it, even with 0.
        int order = -1;
        // Labels a failing case by its last field's owner and name.
        SCOPED_TRACE(c.fields.empty() ? "" : std::string(c.fields.back().owner) + " " + c.fields.back().name);
        EXPECT_EQ(c.found, FindStoreOrderLink(invoice, &storeId, &order));
        if (c.found) {
            EXPECT_EQ(c.storeId, storeId);
            EXPECT_EQ(c.order, order);
        }
    }
}

// AddPaymentSummaryRows puts three rows before the store's fields: Processed from m_processed, the
// total with two decimals (1234.5 gives "1234.50"), and an empty spacer row.
TEST(PaymentInfo, SummaryRowsComeFirstInTheirOrder)
{
    CStoreOrder order;
    order.m_total = 1234.5;
    order.m_processed = 1;
    order.m_paymentFields.Add(new CStorePaymentField("Card Type:", "Visa"));
    AddPaymentSummaryRows(order);
    const char* expected[][2] = {{"Processed:", "Yes"}, {"Order Total:", "1234.50"}, {"", ""}, {"Card Type:", "Visa"}};
    ASSERT_EQ(4, order.m_paymentFields.GetCount());
    int i = 0;
    for (CStorePaymentField* f = order.m_paymentFields.GetFirst(); f != nullptr; f = order.m_paymentFields.GetNext(), ++i) {
        EXPECT_STREQ(expected[i][0], f->m_label);
        EXPECT_STREQ(expected[i][1], f->m_value);
    }
    // A default order is unprocessed, so its first row reads "No".
    CStoreOrder open;
    AddPaymentSummaryRows(open);
    EXPECT_STREQ("No", open.m_paymentFields.GetFirst()->m_value);
}

// ProcessingText gives empty text outside 0 to 2, while TransactionKindName gives nullptr there,
// which callers must check before use.
TEST(PaymentInfo, ChoicesNameTheirTexts)
{
    EXPECT_STREQ("", ProcessingText(0));
    EXPECT_STREQ("mark", ProcessingText(1));
    EXPECT_STREQ("process", ProcessingText(2));
    EXPECT_STREQ("", ProcessingText(-1));
    EXPECT_STREQ("", ProcessingText(3));
    EXPECT_STREQ("Invoice", TransactionKindName(0));
    EXPECT_STREQ("Sales Receipt", TransactionKindName(1));
    EXPECT_STREQ("Sales Order", TransactionKindName(2));
    EXPECT_EQ(nullptr, TransactionKindName(-1));
    EXPECT_EQ(nullptr, TransactionKindName(3));
}

// Only 2 is changed, to 0; every other value, out-of-range ones included, comes back unchanged.
TEST(PaymentInfo, ProcessIsNeverKeptAsTheNextChoice)
{
    // OK on the next order must not charge a card because the last one was.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 0}, {-1, -1}, {3, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], RememberedProcessing(c[0])) << c[0];
}

// The first line names the kind, the number and the order; the second follows the processing
// choice (2 processed, 1 marked, 0 only read); the last follows the processed flag.
TEST(PaymentInfo, TheOutcomeWithoutAWindowSaysWhatTheStoreDid)
{
    struct Case {
        int processing;
        int processed;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, "The payment information window could not be opened (Invoice W-11, Order #11).\n"
               "The store has processed the payment.\nProcessed: Yes"},
        {1, 1, "The payment information window could not be opened (Invoice W-11, Order #11).\n"
               "The store has marked the payment as processed.\nProcessed: Yes"},
        {0, 0, "The payment information window could not be opened (Invoice W-11, Order #11).\n"
               "The payment was only read; nothing was processed.\nProcessed: No"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, PaymentOutcomeText("Invoice", "W-11", 11, c.processing, c.processed));
    // A long number typed by the user is cut, not overrun.
    EXPECT_LT(PaymentOutcomeText("Sales Order", std::string(5000, '9').c_str(), 1, 0, 0).size(), 400u);
}

// With top 10 and height 16, row = (y - top) / 16: y 26 gives 1 and y 73 gives 3, while y 74 gives
// 4, which equals count and so is -1.
TEST(PaymentInfo, RowsUnderTheMouseNeverDivideByZero)
{
    struct Case {
        int y, top, height, count, row;
    };
    const Case cases[] = {
        {10, 10, 16, 4, 0}, {25, 10, 16, 4, 0}, {26, 10, 16, 4, 1}, {73, 10, 16, 4, 3}, {74, 10, 16, 4, -1},
        {9, 10, 16, 4, -1},  // above the first row: not row 0 by integer division
        {50, 10, 0, 4, -1},  // no row height
        {50, 10, -3, 4, -1}, {50, 10, 16, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row, RowAt(c.y, c.top, c.height, c.count)) << c.y << " " << c.height;
}

// Range 0 to 100 from position 30: codes 0 and 1 move a line of 10, codes 2 and 3 a page of 50,
// codes 4 and 5 take the thumb, 6 and 7 go to the ends, and 8 keeps the position; results are
// clamped (95 + 10 gives 100, 30 - 50 gives 0, thumb 500 gives 100).
TEST(PaymentInfo, ScrollPositionsMoveByLinesAndPagesWithinTheRange)
{
    struct Case {
        int code, position, thumb, result;
    };
    const Case cases[] = {
        {0, 30, 0, 20},  {1, 30, 0, 40},  {2, 30, 0, 0},   {3, 30, 0, 80},  {4, 30, 77, 77},
        {5, 30, 12, 12}, {6, 30, 0, 0},   {7, 30, 0, 100}, {8, 30, 0, 30},  {1, 95, 0, 100},
        {0, 5, 0, 0},    {4, 30, 500, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, NextScrollPosition(c.code, c.position, c.thumb, 0, 100)) << c.code << " " << c.position;
}

// The work area is 0,0 to 1280,1024 with a minimum size of 80: a size below 80 is raised, a size
// above the area is cut to it, and the window is then moved inside, as 5000 gives 1280 - 440 =
// 840.
TEST(PaymentInfo, ASavedPlaceIsBroughtBackOntoTheWorkArea)
{
    struct Case {
        WindowPlace saved, expected;
    };
    const Case cases[] = {
        {{100, 100, 440, 240}, {100, 100, 440, 240}},
        {{-32000, -32000, 160, 28}, {0, 0, 160, 80}},        // a minimized window's place
        {{5000, 3000, 440, 240}, {840, 784, 440, 240}},       // a screen no longer there
        {{0, 0, 9000, 9000}, {0, 0, 1280, 1024}},
        {{10, 10, 0, -5}, {10, 10, 80, 80}},
        {{INT_MAX - 10, INT_MIN + 10, 440, 240}, {840, 0, 440, 240}},
    };
    for (const Case& c : cases) {
        WindowPlace place = ClampToWorkArea(c.saved, 0, 0, 1280, 1024, 80);
        EXPECT_EQ(c.expected.x, place.x);
        EXPECT_EQ(c.expected.y, place.y);
        EXPECT_EQ(c.expected.width, place.width);
        EXPECT_EQ(c.expected.height, place.height);
    }
}

// The built-in 440 by 240 is for 96 dots per inch: at 150 % the window
// opens half as large again, so its caption and values are not cut.
TEST(PaymentInfo, TheBuiltInPlaceGrowsWithTheDisplaysScaling)
{
    struct Case {
        int dpiX, dpiY;
        WindowPlace expected;
    };
    const Case cases[] = {
        {96, 96, {0, 0, 440, 240}},
        {144, 144, {0, 0, 660, 360}},
        {120, 120, {0, 0, 550, 300}},
        {192, 96, {0, 0, 880, 240}},
        {0, -1, {0, 0, 440, 240}},  // no usable resolution
    };
    for (const Case& c : cases) {
        WindowPlace place = DefaultPlaceAtDpi(WindowPlace{0, 0, 440, 240}, c.dpiX, c.dpiY);
        EXPECT_EQ(c.expected.x, place.x) << c.dpiX;
        EXPECT_EQ(c.expected.y, place.y) << c.dpiX;
        EXPECT_EQ(c.expected.width, place.width) << c.dpiX;
        EXPECT_EQ(c.expected.height, place.height) << c.dpiY;
    }
    // The position scales too: 10 at 144 dots per inch gives 15.
    EXPECT_EQ(15, DefaultPlaceAtDpi(WindowPlace{10, 10, 1, 1}, 144, 144).x);
}
