// Pictures of Quillet's windows for scripts/screenshots, with the first
// order of the sample store (tools/storesim/fixtures/sample-store.json) as
// the main job's store profile numbers it ("kx-"); the windows are built
// directly.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/MemoryRegistry.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "companion/PaymentInfo.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/DownloadOrdersDlg.h"
#include "companion/win32/PaymentInfoWnd.h"
#include "companion/win32/QuilletResource.h"
#include "companion/win32/RetrievePaymentDlg.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "quickbooks/QBSalesReceipt.h"
#include "quickbooks/QBSession.h"
#include "store/StoreOrder.h"
#include "support/win32/Screenshot.h"

namespace {

// Builds a sales receipt on the heap with no session and returns it through its CQBInvoice base
// for CPaymentInfoWnd, which receives it directly; this file never deletes it.
CQBInvoice* SalesReceipt()
{
    CQBSalesReceipt* receipt = new CQBSalesReceipt(nullptr);
    // The "%s" copy is bounded by the size of the fixed array, so a longer reference would be cut
    // short and still end in a terminator.
    std::snprintf(receipt->m_refNumber, sizeof receipt->m_refNumber, "%s", "kx-1001");
    return receipt;
}

// Builds order 1001, unprocessed, with the same number as the receipt's reference, and gives it
// seven labelled payment fields. AddPaymentSummaryRows is called only after every field is in
// place.
CStoreOrder* PaidOrder()
{
    CStoreOrder* order = new CStoreOrder();
    order->m_id = 1001;
    order->m_total = 116.28;
    order->m_processed = 0;
    // Each row is a label and its value, handed to CStorePaymentField in that order.
    const char* fields[][2] = {{"Payment Method:", "Visa"},
                               {"Cardholder Name:", "Ann Lee"},
                               {"Card Number:", "4111 1111 1111 1111"},
                               {"Expiration Date:", "09/2028"},
                               {"Security Code:", "737"},
                               {"Billing ZIP:", "97141"},
                               {"Authorization:", "Approved 04221B"}};
    for (const auto& field : fields)
        order->m_paymentFields.Add(new CStorePaymentField(field[0], field[1]));
    AddPaymentSummaryRows(*order);
    return order;
}

}  // namespace

// The DISABLED_ prefix keeps gtest from running this unless disabled tests are requested, and even
// then it skips without a screenshot directory. The registry API is swapped for an in-memory one
// for the whole run and restored at the end.
TEST(Screenshots, DISABLED_QuilletWindows)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";
    // The memory registry must outlive every window below, because they all read and write
    // settings through it. The previous API is kept so it can be put back.
    CMemoryRegistry registry;
    CRegistryApi* previous = SetRegistryApi(&registry);
    {
        // The program key is created before any settings are read or saved, and the braces close
        // the holder at once.
        CRegKeyHolder program;
        program.Create(RegCurrentUser(), kProgramKeyPath);
    }
    // The test holds its own reference on the shared delegation window for all three sections and
    // drops it only at the end.
    CDelegationWindow* delegation = new CDelegationWindow();
    delegation->AddRef();

    {
        CProgramSettings* settings = new CProgramSettings();
        CStoreProfile* profile = new CStoreProfile(settings);
        CDownloadOrdersDlg* download = new CDownloadOrdersDlg(delegation, settings, profile);
        HWND dialog = download->GetHwnd();
        EXPECT_TRUE(SaveScreenshot(dialog, "quillet_download_orders_all_new"));
        ::SendMessageA(::GetDlgItem(dialog, IDC_SPECIFIC_ORDERS), BM_CLICK, 0, 0);
        ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, "1001, 1004-1006, 1009");
        EXPECT_TRUE(SaveScreenshot(dialog, "quillet_download_orders_specific"));
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    {
        // These options are saved to the in-memory registry before CRetrievePaymentDlg is
        // constructed.
        CProgramSettings options;
        options.m_retrievePaymentType = 1;
        options.m_retrievePaymentProcessing = 1;
        options.SaveRetrievePaymentOptions();
        CRetrievePaymentDlg* retrieve = new CRetrievePaymentDlg(delegation);
        HWND dialog = retrieve->GetHwnd();
        ::SetDlgItemTextA(dialog, IDC_RETRIEVE_ORDER, "kx-1001");
        EXPECT_TRUE(SaveScreenshot(dialog, "quillet_retrieve_payment"));

        // Another request while this one is open.
        bool boxSaved = false;
        // The responder catches the message box that CheckBusy raises, pictures it under the given
        // name and reports through boxSaved.
        SetMessageBoxResponder([&](const char* text, const char* caption, UINT type) {
            return ShowAndPictureMessageBox(text, caption, type, "quillet_message_operation_in_progress", &boxSaved);
        });
        // With a retrieve dialog recorded as open, CheckBusy must refuse a second request and show
        // the box.
        delegation->m_retrievePaymentDlg = retrieve;
        EXPECT_FALSE(delegation->CheckBusy(nullptr));
        // The responder is cleared so that later message boxes are shown normally.
        SetMessageBoxResponder(nullptr);
        EXPECT_TRUE(boxSaved);

        bool saved = false;
        // The driver receives the passphrase dialog's window once DoModal runs. It fills the
        // field, takes the picture and cancels, so that DoModal returns.
        SetModalDriver([&](HWND passphrase) {
            ::SetDlgItemTextA(passphrase, IDC_PASSPHRASE, "elodie-2026");
            saved = SaveScreenshot(passphrase, "quillet_passphrase");
            ::SendMessageA(passphrase, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        CStoreOrder order;
        CPassphraseDlg passphrase(retrieve, "Enter the payment data passphrase for Maison \xC9lodie Kitchenware", nullptr, 1001,
                                  "mark", &order);
        passphrase.DoModal();
        SetModalDriver(nullptr);
        EXPECT_TRUE(saved);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    {
        CPaymentInfoWnd* payment = new CPaymentInfoWnd(delegation, SalesReceipt(), PaidOrder());
        HWND window = payment->GetHwnd();
        // At its built-in size, which follows the display's scaling.
        ::SetWindowPos(window, nullptr, 60, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
        EXPECT_TRUE(SaveScreenshot(window, "quillet_payment_info"));
        // The mouse is placed 4 pixels inside the top-left corner of the entry at index 5 of the
        // hit table, to picture its highlight.
        const auto& number = payment->GetHitTable()[5];
        ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(number.left + 4, number.top + 4));
        EXPECT_TRUE(SaveScreenshot(window, "quillet_payment_info_hover"));
        // The mouse gone: the highlight with it.
        ::SendMessageA(window, WM_MOUSELEAVE, 0, 0);
        EXPECT_TRUE(SaveScreenshot(window, "quillet_payment_info_left"));
        ::SetWindowPos(window, nullptr, 60, 60, 230, 150, SWP_NOZORDER);
        ::SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
        // After the window is shrunk to 230 by 150, one line-down scroll shows the contents moved.
        EXPECT_TRUE(SaveScreenshot(window, "quillet_payment_info_scrolled"));
        ::DestroyWindow(window);
    }

    // Releases the reference taken at the start, and only then restores the registry API the
    // windows were using.
    delegation->Release();
    SetRegistryApi(previous);
}
