/*
 * Counts the live wait cursors in a global, so window procedures can put the hourglass back on
 * WM_SETCURSOR while any exists.
 */
#include "framework/win32/WaitCursor.h"

namespace {

int g_shown = 0;

}  // namespace

CWaitCursor::CWaitCursor()
{
    ++g_shown;
    m_previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

CWaitCursor::~CWaitCursor()
{
    --g_shown;
    ::SetCursor(m_previous);
}

void CWaitCursor::Restore()
{
    Refresh();
}

BOOL CWaitCursor::IsShown()
{
    return g_shown > 0;
}

void CWaitCursor::Refresh()
{
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}
