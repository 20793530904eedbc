/*
 * A topmost window that shows one order's payment fields as bold labels beside their values, with
 * the transaction and order number in its caption. The constructor sizes and places the window
 * from the saved settings, kept on the work area, and then creates it. OnCreate runs Layout, which
 * draws every row once into an off-screen bitmap and records one hit entry per row in content
 * coordinates. OnPaint copies the visible part of that bitmap at the scroll offsets and redraws
 * the value under the mouse in blue with an underline. A click copies that value to the clipboard.
 * Every move or resize saves the window's place, and PostNcDestroy deletes the object and releases
 * the delegation window.
 */
#include "companion/win32/PaymentInfoWnd.h"

#include <cstring>

#include "common/ProgramSettings.h"
#include "companion/PaymentInfo.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/QuilletResource.h"
#include "framework/String.h"
#include "quickbooks/QBInvoice.h"
#include "store/StoreOrder.h"

namespace {

const char kClassName[] = "QuilletPaymentInfo";
const COLORREF kBackground = RGB(255, 255, 0);
const COLORREF kText = RGB(0, 0, 0);
const COLORREF kHover = RGB(0, 0, 255);
const int kMargin = 10;
const int kDefaultWidth = 440;
const int kDefaultHeight = 240;
// No smaller than this when a saved place is brought back on screen.
const int kMinimumSide = 80;
const int kMaxContentSide = 16000;

CString Caption(CQBInvoice* transaction, CStoreOrder* order)
{
    const char* kind = "Invoice";
    switch (transaction->GetKind()) {
    case QB_TXN_SALES_RECEIPT: kind = "Sales Receipt"; break;
    case QB_TXN_SALES_ORDER:   kind = "Sales Order"; break;
    default:                   break;
    }
    CString caption;
    caption.Format("%s %s, Order #%d", kind, transaction->m_refNumber, order->m_id);
    return caption;
}

}  // namespace

CPaymentInfoWnd::CPaymentInfoWnd(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order)
    : CPaymentInfoWnd(delegation, transaction, order, nullptr)
{
}

bool CPaymentInfoWnd::Open(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order)
{
    bool gone = false;
    CPaymentInfoWnd* window = new CPaymentInfoWnd(delegation, transaction, order, &gone);
    // Destroyed inside its own creation: it has deleted itself already.
    if (gone)
        return false;
    // From here on a later deletion must not write to gone, which lives only for this call.
    window->m_gone = nullptr;
    if (window->GetHwnd() != nullptr)
        return true;
    delete window;
    return false;
}

CPaymentInfoWnd::CPaymentInfoWnd(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order,
                                 bool* gone)
    : m_gone(gone),
      m_delegation(delegation),
      m_transaction(transaction),
      m_order(order),
      m_settings(new CProgramSettings()),
      m_memoryDC(nullptr),
      m_contentWidth(0),
      m_contentHeight(0),
      m_rowHeight(0),
      m_hPosition(0),
      m_vPosition(0),
      m_hovered(-1),
      m_holdsReference(false),
      m_trackingLeave(false)
{
    const CString caption = Caption(transaction, order);
    // The built-in size is for 96 dots per inch; a saved one is in pixels
    // of the screen it was saved on already.
    HDC screen = ::GetDC(nullptr);
    // For example, at 144 dots per inch the 440 by 240 default is meant to come out as 660 by 360.
    const WindowPlace initial = DefaultPlaceAtDpi(WindowPlace{0, 0, kDefaultWidth, kDefaultHeight},
                                                  ::GetDeviceCaps(screen, LOGPIXELSX),
                                                  ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, screen);
    // The defaults are written into the settings before LoadRetrievePaymentWindow, which fills the
    // same fields; the place is then read back from them.
    m_settings->m_paymentWindowX = initial.x;
    m_settings->m_paymentWindowY = initial.y;
    m_settings->m_paymentWindowWidth = initial.width;
    m_settings->m_paymentWindowHeight = initial.height;
    m_settings->LoadRetrievePaymentWindow();
    // A place saved on a screen that is no longer there (or a broken value)
    // must not open the window where nobody can see it.
    RECT area;
    // If the work area cannot be read, the whole primary screen stands in for it.
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    WindowPlace place = {m_settings->m_paymentWindowX, m_settings->m_paymentWindowY, m_settings->m_paymentWindowWidth,
                         m_settings->m_paymentWindowHeight};
    place = ClampToWorkArea(place, area.left, area.top, area.right, area.bottom, kMinimumSide);

    m_font.Reset(CGdiObject::CreatePointFont(100, "Arial", FW_NORMAL));
    m_boldFont.Reset(CGdiObject::CreatePointFont(100, "Arial", FW_BOLD));
    m_pen.Reset(::CreatePen(PS_SOLID, 1, kHover));
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    RegisterWindowClass(kClassName, 0, ::LoadIconA(instance, MAKEINTRESOURCEA(IDR_QUILLET_ICON)),
                        ::LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // CreateEx sends WM_CREATE, so Layout runs inside this call. If OnCreate fails, the window is
    // destroyed and the object is deleted before CreateEx returns.
    CreateEx(WS_EX_TOPMOST, kClassName, caption,
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, place.x, place.y,
             place.width, place.height, nullptr, nullptr);
}

CPaymentInfoWnd::~CPaymentInfoWnd()
{
    // This tells Open that the object deleted itself while still inside creation.
    if (m_gone != nullptr)
        *m_gone = true;
    delete m_transaction;
    delete m_order;
    delete m_memoryDC;  // gives the bitmap back before it is deleted
    m_bitmap.Reset();
    delete m_settings;
}

int CPaymentInfoWnd::OnCreate(CREATESTRUCTA* create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    Layout();
    UpdateScrollBars();
    Show(SW_SHOW);
    // The reference is taken only once creation has succeeded, and m_holdsReference tells
    // PostNcDestroy to give it back.
    m_delegation->AddRef();
    m_holdsReference = true;
    return 0;
}

void CPaymentInfoWnd::Layout()
{
    m_contentWidth = 0;
    m_contentHeight = 0;
    m_rowHeight = 0;
    // All earlier layout state is dropped first, so Layout can run again.
    m_hits.clear();
    m_hovered = -1;
    delete m_memoryDC;
    m_memoryDC = nullptr;
    m_bitmap.Reset();

    CStorePaymentFieldList& fields = m_order->m_paymentFields;
    m_memoryDC = new CMemoryDC(nullptr);
    HDC dc = m_memoryDC->GetHdc();

    // Row height from the font's metrics: an empty label measures nothing.
    TEXTMETRICA metrics;
    m_memoryDC->Select(m_boldFont.Get());
    // The bold font's height is the smallest row height, so a row whose label and value are both
    // empty still gets its own line.
    int fontHeight = ::GetTextMetricsA(dc, &metrics) ? metrics.tmHeight : 0;
    int widestLabel = 0;
    int widestValue = 0;
    // For example, labels 60 and 80 wide, values 100 and 150 wide, and rows 16 high give a height
    // of 2 × 18 + 20 = 56 and a width of 80 + 150 + 30 = 260.
    for (CStorePaymentField* field = fields.GetFirst(); field != nullptr; field = fields.GetNext()) {
        m_memoryDC->Select(m_boldFont.Get());
        SIZE label = TextExtent(dc, field->m_label);
        m_memoryDC->Select(m_font.Get());
        SIZE value = TextExtent(dc, field->m_value);
        const int height = label.cy > fontHeight ? label.cy : fontHeight;
        m_contentHeight += height + 2;
        if (height > m_rowHeight)
            m_rowHeight = height;
        if (label.cx > widestLabel)
            widestLabel = label.cx;
        if (value.cx > widestValue)
            widestValue = value.cx;
    }
    // With no fields, or no font metrics, rows default to 16 pixels.
    if (m_rowHeight <= 0)
        m_rowHeight = 16;
    m_contentHeight += 2 * kMargin;
    m_contentWidth = widestLabel + widestValue + 3 * kMargin;

    // Values run to a thousand characters and rows to the store's liking:
    // a content picture beyond what a bitmap may hold is cut, not drawn
    // into a bitmap that failed to be made.
    if (m_contentWidth > kMaxContentSide)
        m_contentWidth = kMaxContentSide;
    if (m_contentHeight > kMaxContentSide)
        m_contentHeight = kMaxContentSide;
    CClientDC windowDC(GetHwnd());
    m_bitmap.Reset(::CreateCompatibleBitmap(windowDC.GetHdc(), m_contentWidth, m_contentHeight));
    if (m_bitmap.IsNull()) {
        // With a zero content size, UpdateScrollBars hides both bars.
        m_contentWidth = 0;
        m_contentHeight = 0;
        return;
    }
    m_memoryDC->Select(m_bitmap.Get());
    RECT all = {0, 0, m_contentWidth, m_contentHeight};
    FillSolid(dc, all, kBackground);
    ::SetBkColor(dc, kBackground);
    ::SetBkMode(dc, OPAQUE);
    ::SetTextColor(dc, kText);

    // With the widths above, every value starts at x = 80 + 20 = 100.
    const int valueX = widestLabel + 2 * kMargin;
    int y = kMargin;
    for (CStorePaymentField* field = fields.GetFirst(); field != nullptr; field = fields.GetNext()) {
        m_memoryDC->Select(m_boldFont.Get());
        ::TextOutA(dc, kMargin, y, field->m_label, static_cast<int>(std::strlen(field->m_label)));
        m_memoryDC->Select(m_font.Get());
        SIZE value = TextExtent(dc, field->m_value);
        ::TextOutA(dc, valueX, y, field->m_value, static_cast<int>(std::strlen(field->m_value)));
        // Entry i matches row i, so OnMouseMove can index the table with the row number. The right
        // edge ends at the value's width, so an empty value has left equal to right.
        m_hits.push_back(HitEntry{valueX, valueX + value.cx, y, y + m_rowHeight, field});
        y += m_rowHeight;
    }
    // Keep the bitmap selected; only the fonts go back.
    ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
}

void CPaymentInfoWnd::UpdateScrollBars()
{
    RECT client;
    ::GetClientRect(GetHwnd(), &client);
    const int height = client.bottom - client.top;
    const int width = client.right - client.left;
    // For example, a client area 40 high with content 56 high gives a vertical range of 0 to 16.
    // When the content fits, the position resets to 0 so that no part is scrolled out of view.
    if (height < m_contentHeight) {
        ::SetScrollRange(GetHwnd(), SB_VERT, 0, m_contentHeight - height, TRUE);
        ::ShowScrollBar(GetHwnd(), SB_VERT, TRUE);
    } else {
        m_vPosition = 0;
        ::ShowScrollBar(GetHwnd(), SB_VERT, FALSE);
        ::InvalidateRect(GetHwnd(), nullptr, TRUE);
    }
    if (width < m_contentWidth) {
        ::SetScrollRange(GetHwnd(), SB_HORZ, 0, m_contentWidth - width, TRUE);
        ::ShowScrollBar(GetHwnd(), SB_HORZ, TRUE);
    } else {
        m_hPosition = 0;
        ::ShowScrollBar(GetHwnd(), SB_HORZ, FALSE);
        ::InvalidateRect(GetHwnd(), nullptr, TRUE);
    }
}

void CPaymentInfoWnd::OnPaint()
{
    CPaintDC paint(GetHwnd());
    RECT client;
    ::GetClientRect(GetHwnd(), &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0)
        return;
    // The frame is composed off screen at client size and copied to the screen in one step, so the
    // window does not flicker.
    CMemoryDC frame(paint.GetHdc());
    CGdiObject bitmap(::CreateCompatibleBitmap(paint.GetHdc(), width, height));
    frame.Select(bitmap.Get());
    FillSolid(frame.GetHdc(), client, kBackground);
    if (m_memoryDC != nullptr)
        ::BitBlt(frame.GetHdc(), 0, 0, width, height, m_memoryDC->GetHdc(), m_hPosition, m_vPosition, SRCCOPY);
    if (m_hovered >= 0 && m_hovered < static_cast<int>(m_hits.size())) {
        const HitEntry& hit = m_hits[static_cast<size_t>(m_hovered)];
        HDC dc = frame.GetHdc();
        frame.Select(m_font.Get());
        ::SetTextColor(dc, kHover);
        ::TextOutA(dc, hit.left - m_hPosition, hit.top - m_vPosition, hit.field->m_value,
                   static_cast<int>(std::strlen(hit.field->m_value)));
        frame.Select(m_pen.Get());
        // The underline runs 2 pixels above the bottom of the row, shifted by the scroll offset
        // like the text.
        const int lineY = hit.bottom - 2 - m_vPosition;
        ::MoveToEx(dc, hit.left - m_hPosition, lineY, nullptr);
        ::LineTo(dc, hit.right - m_hPosition, lineY);
    }
    ::BitBlt(paint.GetHdc(), 0, 0, width, height, frame.GetHdc(), 0, 0, SRCCOPY);
    // The bitmap was declared after frame and is destroyed first, so the selections must go back
    // before that.
    frame.RestoreSelections();
}

void CPaymentInfoWnd::OnScroll(int bar, int code, int thumb)
{
    int minimum = 0;
    int maximum = 0;
    ::GetScrollRange(GetHwnd(), bar, &minimum, &maximum);
    int& position = bar == SB_HORZ ? m_hPosition : m_vPosition;
    // NextScrollPosition works out the new position from the scroll code, the current position,
    // the thumb and the bar's range.
    position = NextScrollPosition(code, position, thumb, minimum, maximum);
    ::SetScrollPos(GetHwnd(), bar, position, TRUE);
    ::InvalidateRect(GetHwnd(), nullptr, TRUE);
}

void CPaymentInfoWnd::SavePlace()
{
    // A minimized or maximized window's rectangle is not where the user
    // wants the next one.
    if (::IsIconic(GetHwnd()) || ::IsZoomed(GetHwnd()))
        return;
    RECT rect;
    ::GetWindowRect(GetHwnd(), &rect);
    m_settings->m_paymentWindowX = rect.left;
    m_settings->m_paymentWindowY = rect.top;
    m_settings->m_paymentWindowWidth = rect.right - rect.left;
    m_settings->m_paymentWindowHeight = rect.bottom - rect.top;
    m_settings->SaveRetrievePaymentWindow();
}

void CPaymentInfoWnd::OnSize()
{
    // SavePlace runs on every size and move message, so the settings always hold the last normal
    // place.
    SavePlace();
    UpdateScrollBars();
}

void CPaymentInfoWnd::OnMove()
{
    SavePlace();
}

RECT CPaymentInfoWnd::ClientRectOf(int entry) const
{
    const HitEntry& hit = m_hits[static_cast<size_t>(entry)];
    // Hit entries are in content coordinates; subtracting the scroll positions gives client
    // coordinates for invalidation.
    RECT rect = {hit.left - m_hPosition, hit.top - m_vPosition, hit.right - m_hPosition, hit.bottom - m_vPosition};
    return rect;
}

void CPaymentInfoWnd::OnMouseMove(int pointX, int pointY)
{
    // The mouse position is turned into content coordinates, as the hit table uses.
    const int x = pointX + m_hPosition;
    const int y = pointY + m_vPosition;
    const int row = RowAt(y, kMargin, m_rowHeight, static_cast<int>(m_hits.size()));
    int candidate = -1;
    if (row >= 0) {
        const HitEntry& hit = m_hits[static_cast<size_t>(row)];
        // The entry is checked again in full, so a point right of a short value or in an empty
        // value hovers nothing.
        if (hit.left < hit.right && hit.left <= x && x <= hit.right && hit.top <= y && y <= hit.bottom)
            candidate = row;
    }
    // Only the old and the new value are invalidated, and erasing is skipped, so the rest of the
    // window is not redrawn.
    if (candidate != m_hovered) {
        if (m_hovered >= 0) {
            RECT old = ClientRectOf(m_hovered);
            ::InvalidateRect(GetHwnd(), &old, FALSE);
        }
        if (candidate >= 0) {
            RECT now = ClientRectOf(candidate);
            ::InvalidateRect(GetHwnd(), &now, FALSE);
        }
        m_hovered = candidate;
    }
    // Without it the window hears nothing once the mouse is gone, and the
    // last value would stay blue.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, GetHwnd(), 0};
        m_trackingLeave = ::TrackMouseEvent(&track) != FALSE;
    }
}

void CPaymentInfoWnd::OnMouseLeave()
{
    // A leave request ends once WM_MOUSELEAVE arrives, so the next move must ask for it again.
    m_trackingLeave = false;
    if (m_hovered >= 0) {
        RECT old = ClientRectOf(m_hovered);
        ::InvalidateRect(GetHwnd(), &old, FALSE);
        m_hovered = -1;
    }
}

namespace {

// Puts a DWORD under a registered clipboard format; the clipboard is open.
void SetClipboardDword(const char* formatName, DWORD value)
{
    const UINT format = ::RegisterClipboardFormatA(formatName);
    if (format == 0)
        return;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof value);
    if (block == nullptr)
        return;
    void* data = ::GlobalLock(block);
    if (data == nullptr) {
        ::GlobalFree(block);
        return;
    }
    std::memcpy(data, &value, sizeof value);
    ::GlobalUnlock(block);
    // When SetClipboardData succeeds the clipboard owns the block; otherwise it is freed here.
    if (::SetClipboardData(format, block) == nullptr)
        ::GlobalFree(block);
}

}  // namespace

void CPaymentInfoWnd::OnLButtonDown()
{
    // Nothing is copied unless a value is under the mouse.
    if (m_hovered < 0 || !::OpenClipboard(GetHwnd()))
        return;
    ::EmptyClipboard();
    const char* value = m_hits[static_cast<size_t>(m_hovered)].field->m_value;
    // The size includes the terminating null, as CF_TEXT requires.
    const size_t size = std::strlen(value) + 1;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (block != nullptr) {
        void* text = ::GlobalLock(block);
        if (text != nullptr) {
            std::memcpy(text, value, size);
            ::GlobalUnlock(block);
            if (::SetClipboardData(CF_TEXT, block) == nullptr)
                ::GlobalFree(block);
        } else {
            ::GlobalFree(block);
        }
    }
    // Card numbers and security codes: the formats Windows reads to keep a
    // copy out of clipboard history, the cloud clipboard and clipboard
    // monitors (remote-desktop redirection among them).
    SetClipboardDword("ExcludeClipboardContentFromMonitorProcessing", 0);
    SetClipboardDword("CanIncludeInClipboardHistory", 0);
    SetClipboardDword("CanUploadToCloudClipboard", 0);
    ::CloseClipboard();
}

LRESULT CPaymentInfoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HSCROLL:
        // The thumb is cast to short so that its 16-bit value keeps its sign.
        OnScroll(SB_HORZ, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return Default();
    case WM_VSCROLL:
        OnScroll(SB_VERT, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return Default();
    case WM_SIZE: {
        // Default runs first so the window already has its new size when OnSize reads it.
        LRESULT result = Default();
        OnSize();
        return result;
    }
    case WM_MOVE: {
        LRESULT result = Default();
        OnMove();
        return result;
    }
    case WM_MOUSEMOVE:
        // The coordinates are cast to short so that positions left of or above the window stay
        // negative.
        OnMouseMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return Default();
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return Default();
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return Default();
    case WM_ERASEBKGND:
        // OnPaint covers the whole client area.
        return 1;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CPaymentInfoWnd::PostNcDestroy()
{
    // The fields are copied to locals because the object is deleted before they are used.
    CDelegationWindow* delegation = m_delegation;
    const bool holds = m_holdsReference;
    delete this;
    // The window may outlive the delegation window (closed from outside).
    if (holds && CDelegationWindow::IsAlive(delegation))
        delegation->Release();
}
