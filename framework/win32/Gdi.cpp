/*
 * Wraps device contexts and GDI objects so each is given back by a destructor: CPaintDC pairs
 * BeginPaint with EndPaint, CClientDC pairs GetDC with ReleaseDC, CGdiObject deletes the handle it
 * holds, and CMemoryDC remembers what its first selections displaced so it can put those back
 * before DeleteDC. CreatePointFont borrows a screen CClientDC only to read its vertical
 * resolution, and the two free functions draw on any context the caller passes.
 */
#include "framework/win32/Gdi.h"

#include <cstring>

CPaintDC::CPaintDC(HWND window) : m_window(window)
{
    m_dc = ::BeginPaint(window, &m_paint);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_window, &m_paint);
}

CClientDC::CClientDC(HWND window) : m_window(window)
{
    m_dc = ::GetDC(window);
}

CClientDC::~CClientDC()
{
    if (m_dc != nullptr)
        ::ReleaseDC(m_window, m_dc);
}

void CGdiObject::Reset(HGDIOBJ handle)
{
    // Resetting to the handle already held does not delete it, so Reset(Get()) keeps a live
    // object.
    if (m_handle != nullptr && m_handle != handle)
        ::DeleteObject(m_handle);
    m_handle = handle;
}

HFONT CGdiObject::CreatePointFont(int tenthsOfPoint, const char* face, int weight)
{
    CClientDC screen(nullptr);
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    // A negative height asks for the character height rather than the cell height; at 96 pixels
    // per inch, 120 tenths (12 points) gives -MulDiv(120, 96, 720) = -16.
    font.lfHeight = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen.GetHdc(), LOGPIXELSY), 720);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    // A longer face name is cut to fit LF_FACESIZE with its terminator.
    lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    return ::CreateFontIndirectA(&font);
}

CMemoryDC::CMemoryDC(HDC compatibleWith)
    : m_firstFont(nullptr), m_firstBitmap(nullptr), m_firstPen(nullptr), m_firstBrush(nullptr)
{
    m_dc = ::CreateCompatibleDC(compatibleWith);
}

CMemoryDC::~CMemoryDC()
{
    if (m_dc != nullptr) {
        RestoreSelections();
        ::DeleteDC(m_dc);
    }
}

HGDIOBJ CMemoryDC::Select(HGDIOBJ object)
{
    if (m_dc == nullptr || object == nullptr)
        return nullptr;
    HGDIOBJ previous = ::SelectObject(m_dc, object);
    HGDIOBJ* first = nullptr;
    switch (::GetObjectType(object)) {
    case OBJ_FONT:   first = &m_firstFont; break;
    case OBJ_BITMAP: first = &m_firstBitmap; break;
    case OBJ_PEN:    first = &m_firstPen; break;
    case OBJ_BRUSH:  first = &m_firstBrush; break;
    default:         break;
    }
    // Only the first displaced object of each kind is kept: selecting font A and then font B
    // records the context's original font, not A. Objects of any other type are selected but not
    // recorded.
    if (first != nullptr && *first == nullptr)
        *first = previous;
    return previous;
}

void CMemoryDC::RestoreSelections()
{
    HGDIOBJ* firsts[] = {&m_firstFont, &m_firstBitmap, &m_firstPen, &m_firstBrush};
    for (HGDIOBJ* first : firsts) {
        if (*first != nullptr) {
            ::SelectObject(m_dc, *first);
            *first = nullptr;
        }
    }
}

SIZE TextExtent(HDC dc, const char* text)
{
    SIZE size = {0, 0};
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    if (length > 0)
        ::GetTextExtentPoint32A(dc, text, length, &size);
    return size;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    COLORREF previous = ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, previous);
}
