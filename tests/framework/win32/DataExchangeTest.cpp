/*
 * Tests CDataExchange in both directions on a modeless CExchangeDlg: UpdateData(FALSE) writes
 * members into controls, UpdateData(TRUE) reads controls back into members, and ParseInteger is
 * also checked on its own against a table. The fixture swaps the message box for a responder that
 * records each box's text, caption and type and answers IDOK, so validation failures are counted
 * rather than shown. TearDown removes the responder again. The failing-integer test checks that
 * reading stops at the first bad control, moves focus there and shows exactly one box.
 */
#include "framework/win32/DataExchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/win32/ExchangeDlg.h"
#include "framework/win32/MessageBox.h"

namespace {

// One parse case: the input text, whether the parser must accept it, and the value expected when
// it does.
struct IntegerCase {
    const char* text;
    bool ok;
    int value;
};

// The table covers both ends of int, one past each end, surrounding blanks, a leading sign, and
// text that must be refused: empty, blanks only, a bare sign, trailing or inner junk, hex and
// decimals. INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an
// int before it is negated.
const IntegerCase kIntegerCases[] = {
    {"12", true, 12},
    {"  -7  ", true, -7},
    {"\t+3", true, 3},
    {"0", true, 0},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"12a", false, 0},
    {"1 2", false, 0},
    {"0x10", false, 0},
    {"1.5", false, 0},
};

// A modeless exchange dialog, so that a test can call UpdateData itself.
class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create());
        m_dialog.Show();
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back(text);
            m_captions.push_back(caption);
            m_types.push_back(type);
            return IDOK;
        });
    }

    void TearDown() override { SetMessageBoxResponder(nullptr); }

    HWND Item(int id) { return m_dialog.GetItem(id); }
    CString TextOf(int id) { return CWindow(Item(id)).GetText(); }
    // Sets the control's text directly, as typing would, without going through data exchange.
    void Type(int id, const char* text) { ::SetWindowTextA(Item(id), text); }

    CExchangeDlg m_dialog;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_captions;
    std::vector<UINT> m_types;
};

}  // namespace

TEST(DataExchangeParse, ReadsIntegersAsTheDialogsAcceptThem)
{
    for (const auto& c : kIntegerCases) {
        SCOPED_TRACE(c.text);
        // -99 is a sentinel. On failure the parser must leave the output untouched, so the value
        // must still read -99.
        int value = -99;
        EXPECT_EQ(CDataExchange::ParseInteger(c.text, &value) != FALSE, c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -99);
    }
}

TEST_F(DataExchangeTest, MembersReachTheControlsAndComeBack)
{
    m_dialog.m_name = "Store & Co";
    m_dialog.m_number = -42;
    m_dialog.m_flag = 1;
    // 2 selects the third radio button, C, counting from IDC_RADIO_A.
    m_dialog.m_radio = 2;
    m_dialog.m_choice = 1;
    m_dialog.m_listIndex = 0;
    ASSERT_TRUE(m_dialog.UpdateData(FALSE));

    EXPECT_STREQ(TextOf(IDC_NAME), "Store & Co");
    EXPECT_STREQ(TextOf(IDC_NUMBER), "-42");
    EXPECT_EQ(::IsDlgButtonChecked(m_dialog, IDC_FLAG), BST_CHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(m_dialog, IDC_RADIO_A), BST_UNCHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(m_dialog, IDC_RADIO_B), BST_UNCHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(m_dialog, IDC_RADIO_C), BST_CHECKED);
    EXPECT_EQ(::SendMessageA(Item(IDC_CHOICE), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(::SendMessageA(Item(IDC_LIST), LB_GETCURSEL, 0, 0), 0);
    // The Control entry in DoDataExchange binds m_okButton to the dialog's OK button during the
    // exchange.
    EXPECT_EQ(m_dialog.m_okButton.GetHwnd(), Item(IDOK));

    Type(IDC_NAME, "Other");
    // Surrounding blanks are accepted, so " 17 " reads back as 17.
    Type(IDC_NUMBER, " 17 ");
    ::CheckDlgButton(m_dialog, IDC_FLAG, BST_UNCHECKED);
    ::CheckRadioButton(m_dialog, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
    ::SendMessageA(Item(IDC_CHOICE), CB_SETCURSEL, 2, 0);
    ::SendMessageA(Item(IDC_LIST), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // A list selection of -1 (set through the WPARAM above) means no selection and reads back as
    // m_listIndex -1.
    ASSERT_TRUE(m_dialog.UpdateData(TRUE));

    EXPECT_STREQ(m_dialog.m_name, "Other");
    EXPECT_EQ(m_dialog.m_number, 17);
    EXPECT_EQ(m_dialog.m_flag, 0);
    EXPECT_EQ(m_dialog.m_radio, 1);
    EXPECT_EQ(m_dialog.m_choice, 2);
    EXPECT_EQ(m_dialog.m_listIndex, -1);
    // A round trip that succeeds shows no box at all.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DataExchangeTest, NoRadioCheckedReadsAsMinusOne)
{
    // -1 in the member leaves all three radio buttons unchecked when it is written out.
    m_dialog.m_radio = -1;
    m_dialog.UpdateData(FALSE);
    for (int id : {IDC_RADIO_A, IDC_RADIO_B, IDC_RADIO_C})
        EXPECT_EQ(::IsDlgButtonChecked(m_dialog, id), BST_UNCHECKED);
    // The member is set to 0 first, so reading -1 back proves the value came from the controls and
    // not from the member.
    m_dialog.m_radio = 0;
    ASSERT_TRUE(m_dialog.UpdateData(TRUE));
    EXPECT_EQ(m_dialog.m_radio, -1);
}

TEST_F(DataExchangeTest, AnEditIsSetOnlyWhenItsTextChanges)
{
    m_dialog.m_name = "same";
    m_dialog.UpdateData(FALSE);
    // Writing "same" into the empty edit fires at least one EN_CHANGE, which
    // CExchangeDlg::OnCommand counts.
    int changes = m_dialog.m_nameChanges;
    EXPECT_GE(changes, 1);

    // A second write with the text unchanged must not set the edit again, so the count stays where
    // it was.
    m_dialog.UpdateData(FALSE);
    EXPECT_EQ(m_dialog.m_nameChanges, changes);

    m_dialog.m_name = "different";
    m_dialog.UpdateData(FALSE);
    EXPECT_EQ(m_dialog.m_nameChanges, changes + 1);
}

TEST_F(DataExchangeTest, ANonIntegerIsRefusedOnceWithTheFocusPutBack)
{
    m_dialog.m_number = 5;
    m_dialog.m_flag = 0;
    m_dialog.UpdateData(FALSE);
    ::SetFocus(Item(IDC_NAME));
    Type(IDC_NAME, "read");
    Type(IDC_NUMBER, "12x");
    ::CheckDlgButton(m_dialog, IDC_FLAG, BST_CHECKED);

    // UpdateData returns false on the bad number. m_number keeps 5, and the checked flag after it
    // is not read.
    EXPECT_FALSE(m_dialog.UpdateData(TRUE));

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Please enter an integer.");
    // With no caption given and no application object, the box carries the program file's name.
    EXPECT_EQ(m_captions[0], "test_framework");
    EXPECT_EQ(m_types[0], static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(::GetFocus(), Item(IDC_NUMBER));
    // Controls before the failing one were read, the member of the failing
    // one and those after it keep their values.
    EXPECT_STREQ(m_dialog.m_name, "read");
    EXPECT_EQ(m_dialog.m_number, 5);
    EXPECT_EQ(m_dialog.m_flag, 0);
}
