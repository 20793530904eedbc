// Device contexts and drawing objects that give themselves back: a paint
// context for WM_PAINT, a memory context that restores what was selected
// into it, and owned fonts, pens and bitmaps.
#pragma once

#include <windows.h>

// BeginPaint / EndPaint for one WM_PAINT.
class CPaintDC {
public:
    explicit CPaintDC(HWND window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetHdc() const { return m_dc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint;
    HDC m_dc;
};

// GetDC / ReleaseDC (null window: the screen).
class CClientDC {
public:
    explicit CClientDC(HWND window);
    ~CClientDC();
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;
    HDC GetHdc() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// An owned GDI object (font, pen, brush, bitmap).
class CGdiObject {
public:
    CGdiObject() : m_handle(nullptr) {}
    explicit CGdiObject(HGDIOBJ handle) : m_handle(handle) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    void Reset(HGDIOBJ handle = nullptr);
    HGDIOBJ Get() const { return m_handle; }
    bool IsNull() const { return m_handle == nullptr; }

    // A font of the face at a size in tenths of a point for the screen.
    static HFONT CreatePointFont(int tenthsOfPoint, const char* face, int weight = FW_NORMAL);

private:
    HGDIOBJ m_handle;
};

// A memory device context compatible with another (null: the screen).
// Objects selected with Select are put back before it is deleted.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith = nullptr);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    HDC GetHdc() const { return m_dc; }
    // Selects an object; the first object of each kind that was in the
    // context is restored by RestoreSelections and the destructor.
    HGDIOBJ Select(HGDIOBJ object);
    void RestoreSelections();

private:
    HDC m_dc;
    HGDIOBJ m_firstFont;
    HGDIOBJ m_firstBitmap;
    HGDIOBJ m_firstPen;
    HGDIOBJ m_firstBrush;
};

// The size of a text in the context's current font ({0, 0} when empty).
SIZE TextExtent(HDC dc, const char* text);
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
