// The payment information window: a small topmost window that lists an
// order's payment fields (drawn once into an off-screen bitmap), scrolls
// when it is smaller than its content, underlines the value under the
// mouse and copies it to the clipboard on a click.
#pragma once

#include <vector>

#include "framework/win32/Gdi.h"
#include "framework/win32/Wnd.h"

class CDelegationWindow;
class CProgramSettings;
class CQBInvoice;
class CStoreOrder;
class CStorePaymentField;

class CPaymentInfoWnd : public CWnd {
public:
    // Takes both records over and creates the window (it deletes itself).
    CPaymentInfoWnd(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order);
    ~CPaymentInfoWnd() override;
    // The same, telling whether a window was made; without one the object
    // and both records are gone when it returns.
    static bool Open(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order);

    struct HitEntry {
        int left, right, top, bottom;
        CStorePaymentField* field;
    };
    // For tests: what the window laid out.
    int GetRowHeight() const { return m_rowHeight; }
    const std::vector<HitEntry>& GetHitTable() const { return m_hits; }
    int GetHovered() const { return m_hovered; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(CREATESTRUCTA* create) override;
    void OnPaint() override;
    void PostNcDestroy() override;

private:
    void Layout();
    void UpdateScrollBars();
    void OnScroll(int bar, int code, int thumb);
    void OnSize();
    void OnMove();
    void SavePlace();
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnLButtonDown();
    RECT ClientRectOf(int entry) const;

    CPaymentInfoWnd(CDelegationWindow* delegation, CQBInvoice* transaction, CStoreOrder* order, bool* gone);

    // Set when the object is deleted while Open still waits on it.
    bool* m_gone;
    CDelegationWindow* m_delegation;
    CQBInvoice* m_transaction;
    CStoreOrder* m_order;
    CProgramSettings* m_settings;
    CMemoryDC* m_memoryDC;
    CGdiObject m_bitmap;
    CGdiObject m_font;
    CGdiObject m_boldFont;
    CGdiObject m_pen;
    int m_contentWidth;
    int m_contentHeight;
    int m_rowHeight;
    int m_hPosition;
    int m_vPosition;
    std::vector<HitEntry> m_hits;
    int m_hovered;
    bool m_holdsReference;
    bool m_trackingLeave;  // the mouse's leaving is asked for
};
