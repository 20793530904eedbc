/*
 * Runs a modeless dialog that takes a reference number and a record type, looks the transaction up
 * in a new QuickBooks session, follows its link to a store order and asks that store's client for
 * the order's payment data, processing it as chosen. When the store answers with a prompt instead
 * of data, CPassphraseDlg repeats the same store request with a passphrase until it succeeds or is
 * cancelled. On success the transaction and order pass to CPaymentInfoWnd, the chosen options are
 * saved and the dialog destroys itself. The dialog holds a reference on its delegation window from
 * initialization until PostNcDestroy, which also clears the window's pointer to it.
 */
#include "companion/win32/RetrievePaymentDlg.h"

#include <memory>
#include <string>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "companion/PaymentInfo.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/PaymentInfoWnd.h"
#include "companion/win32/QuilletResource.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBSalesOrder.h"
#include "quickbooks/QBSalesReceipt.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"
#include "store/StoreOrder.h"

namespace {

// The %.200s cap keeps a long store error to 200 characters in the box; both the main dialog and
// the passphrase dialog use this one format.
const char kStoreError[] = "Error retrieving order information from Kestrine: %.200s";

}  // namespace

// m_settings is owned here and deleted in the destructor; Load runs before Create so the settings
// object is filled before the window is made.
CRetrievePaymentDlg::CRetrievePaymentDlg(CDelegationWindow* delegation)
    : CDialog(IDD_RETRIEVE_PAYMENT, nullptr),
      m_delegation(delegation),
      m_settings(new CProgramSettings()),
      m_recordType(0),
      m_processing(0),
      m_holdsReference(false)
{
    m_settings->Load();
    Create();
}

CRetrievePaymentDlg::~CRetrievePaymentDlg()
{
    delete m_settings;
}

BOOL CRetrievePaymentDlg::OnInitDialog()
{
    // Item order sets the indexes that OnOK's switch and the saved settings use: 0 Invoice, 1
    // Sales Receipt, 2 Sales Order.
    CComboBox types;
    types.Attach(::GetDlgItem(GetHwnd(), IDC_RECORD_TYPE));
    for (const char* name : {"Invoice", "Sales Receipt", "Sales Order"})
        types.AddString(name);
    CComboBox processing;
    processing.Attach(::GetDlgItem(GetHwnd(), IDC_PROCESSING));
    for (const char* name : {"None", "Mark as Processed", "Process"})
        processing.AddString(name);

    CDialog::OnInitDialog();
    // OK stays disabled until OnChangeOrder sees a non-empty order text.
    m_okButton.Enable(FALSE);
    m_settings->LoadRetrievePaymentOptions();
    m_recordType = m_settings->m_retrievePaymentType;
    m_processing = RememberedProcessing(m_settings->m_retrievePaymentProcessing);
    // Paired with the Release in PostNcDestroy; m_holdsReference records that the reference was
    // taken, so a dialog destroyed before initialization releases nothing.
    m_delegation->AddRef();
    m_holdsReference = true;
    // Pushes the remembered indexes into the two combo boxes.
    UpdateData(FALSE);
    return TRUE;
}

void CRetrievePaymentDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDOK, m_okButton);
    dx->Text(IDC_RETRIEVE_ORDER, m_orderText);
    dx->ComboIndex(IDC_RECORD_TYPE, m_recordType);
    dx->ComboIndex(IDC_PROCESSING, m_processing);
}

void CRetrievePaymentDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_RETRIEVE_ORDER:
        if (code == EN_CHANGE)
            OnChangeOrder();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CRetrievePaymentDlg::OnChangeOrder()
{
    UpdateData(TRUE);
    // Re-reads all fields on every keystroke so the OK state follows the edit box exactly.
    m_okButton.Enable(!m_orderText.IsEmpty());
}

void CRetrievePaymentDlg::ShowError(const char* text)
{
    ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
}

void CRetrievePaymentDlg::OnOK()
{
    UpdateData(TRUE);
    // A record type with no name ends OnOK silently, with no message and the dialog left open.
    const char* kind = TransactionKindName(m_recordType);
    if (kind == nullptr)
        return;

    // The cursor lives in a unique_ptr so it can be dropped before each message box and started
    // again around the store request.
    std::unique_ptr<CWaitCursor> wait(new CWaitCursor());
    std::unique_ptr<CQBSession> session(new CQBSession(nullptr, "Kestrine", m_settings->m_qbXmlLog.c_str()));
    if (!session->BeginSession("", 2)) {
        wait.reset();
        ShowError(CString("Error communicating with QuickBooks: ") + session->GetLastError());
        return;
    }
    std::unique_ptr<CQBInvoice> transaction;
    switch (m_recordType) {
    // Any index other than 0 or 1 looks up a sales order.
    case 0: transaction.reset(session->FindInvoiceByRefNumber(m_orderText)); break;
    case 1: transaction.reset(session->FindSalesReceiptByRefNumber(m_orderText)); break;
    default: transaction.reset(session->FindSalesOrderByRefNumber(m_orderText)); break;
    }
    // Every error path below returns without Destroy, so the dialog stays open for another
    // attempt.
    wait.reset();
    CString text;
    if (!transaction) {
        // Only QuickBooks' own "no match" means the transaction is not there.
        if (session->LastRequestFailed())
            text = CString("Error communicating with QuickBooks: ") + session->GetLastError();
        else
            text.Format("%s '%s' not found", kind, static_cast<const char*>(m_orderText));
        ShowError(text);
        return;
    }
    std::string storeId;
    int orderNumber = 0;
    // Gives the store id and the store's order number that the transaction carries; without them
    // the transaction cannot be traced to a store.
    if (!FindStoreOrderLink(*transaction, &storeId, &orderNumber)) {
        text.Format("%s '%s' was not created by Vant Tandrel", kind, static_cast<const char*>(m_orderText));
        ShowError(text);
        return;
    }

    // The profile for that store id, reloaded, supplies the URL and credentials for the store
    // client.
    CStoreProfile profile(m_settings, storeId.c_str(), 1);
    profile.Reload();
    CStoreClient store(profile.m_merchantUrl.c_str(), profile.m_merchantCode.c_str(), profile.m_merchantLogin.c_str(),
                       profile.m_merchantPassword.c_str(), m_settings->m_storeXmlLog.c_str());
    std::unique_ptr<CStoreOrder> order(new CStoreOrder());
    const char* processing = ProcessingText(m_processing);
    // After the call an empty prompt with a failed result means a plain error; a non-empty prompt
    // means the store wants a passphrase.
    char prompt[1024] = "";
    wait.reset(new CWaitCursor());
    int result = store.ProcessOrderPayment(orderNumber, processing, "", prompt, sizeof prompt, order.get());
    wait.reset();
    if (!result) {
        if (prompt[0] == '\0') {
            text.Format(kStoreError, store.ErrorText());
            ShowError(text);
            return;
        }
        // The passphrase dialog reuses this store client and order object, so a successful retry
        // fills the same order; cancelling returns with the dialog still open.
        CPassphraseDlg passphrase(this, prompt, &store, orderNumber, processing, order.get());
        if (passphrase.DoModal() != IDOK)
            return;
    }
    // The session ends before the window opens; the window owns both records.
    session.reset();
    AddPaymentSummaryRows(*order);
    // Built before the order is released, since after Open the order belongs to the window.
    const std::string outcome = PaymentOutcomeText(kind, m_orderText, order->m_id, m_processing, order->m_processed);
    if (!CPaymentInfoWnd::Open(m_delegation, transaction.release(), order.release())) {
        // The store has already done what was asked (a card may have been
        // charged): the user learns it even without the window, and the
        // dialog closes as after any success, so OK cannot ask twice.
        ShowError(outcome.c_str());
    }

    // The options are remembered only on this success path, never after an error or cancel.
    m_settings->m_retrievePaymentType = m_recordType;
    m_settings->m_retrievePaymentProcessing = RememberedProcessing(m_processing);
    m_settings->SaveRetrievePaymentOptions();
    Destroy();
}

void CRetrievePaymentDlg::OnCancel()
{
    Destroy();
}

void CRetrievePaymentDlg::PostNcDestroy()
{
    // Copies are taken first because delete this frees the members; the Release comes after the
    // delete, using the copies.
    CDelegationWindow* delegation = m_delegation;
    const bool holds = m_holdsReference;
    // The window is only touched when IsAlive reports it still exists; its back pointer is cleared
    // only if it still names this dialog.
    const bool alive = CDelegationWindow::IsAlive(delegation);
    if (alive && delegation->m_retrievePaymentDlg == this)
        delegation->m_retrievePaymentDlg = nullptr;
    delete this;
    if (holds && alive)
        delegation->Release();
}

// All pointers are borrowed from the caller's OnOK, whose store client and order outlive this
// modal dialog.
CPassphraseDlg::CPassphraseDlg(CWnd* parent, const char* prompt, CStoreClient* store, int orderNumber,
                               const char* processing, CStoreOrder* order)
    : CDialog(IDD_PASSPHRASE, parent),
      m_store(store),
      m_orderNumber(orderNumber),
      m_processing(processing),
      m_order(order),
      m_prompt(prompt)
{
}

BOOL CPassphraseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetDlgItemTextA(GetHwnd(), IDC_PASSPHRASE_PROMPT, m_prompt);
    m_okButton.Enable(TRUE);
    return TRUE;
}

void CPassphraseDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDOK, m_okButton);
    dx->Text(IDC_PASSPHRASE, m_passphrase);
}

void CPassphraseDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_PASSPHRASE:
        if (code == EN_CHANGE)
            OnChangePassphrase();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CPassphraseDlg::OnChangePassphrase()
{
    UpdateData(TRUE);
    m_okButton.Enable(!m_passphrase.IsEmpty());
}

void CPassphraseDlg::OnOK()
{
    UpdateData(TRUE);
    char prompt[1024] = "";
    int result;
    {
        CWaitCursor wait;
        // Same request as the first attempt, now with the passphrase; on success the order object
        // is filled and IDOK tells the caller the data arrived.
        result = m_store->ProcessOrderPayment(m_orderNumber, m_processing, m_passphrase, prompt, sizeof prompt, m_order);
    }
    if (result) {
        EndDialog(IDOK);
        return;
    }
    CString text;
    // A prompt again means the passphrase was refused; the dialog stays open so another can be
    // typed.
    if (prompt[0] != '\0')
        text = "Invalid Passphrase";
    else
        text.Format(kStoreError, m_store->ErrorText());
    ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
}
