/*
 * Holds a menu loaded from the program's resources and routes pop-ups through a chooser kept in a
 * function-local static, which, while it is set, takes the place of TrackPopupMenu.
 */
#include "framework/win32/Menu.h"

namespace {

PopupMenuChooser& Chooser()
{
    static PopupMenuChooser chooser;
    return chooser;
}

}  // namespace

BOOL CMenu::Load(UINT id)
{
    // Loading again first destroys the menu already held.
    Destroy();
    m_menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    return m_menu != nullptr;
}

void CMenu::Destroy()
{
    if (m_menu != nullptr) {
        ::DestroyMenu(m_menu);
        m_menu = nullptr;
    }
}

HMENU CMenu::GetSubMenu(int position) const
{
    return m_menu != nullptr ? ::GetSubMenu(m_menu, position) : nullptr;
}

void EnableMenuCommand(HMENU menu, UINT id, BOOL enable)
{
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

BOOL IsMenuCommandEnabled(HMENU menu, UINT id)
{
    UINT state = ::GetMenuState(menu, id, MF_BYCOMMAND);
    // GetMenuState returns -1 for an item that does not exist, which counts as not enabled.
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

BOOL TrackPopup(HMENU popup, int x, int y, HWND owner)
{
    if (popup == nullptr)
        return FALSE;
    if (Chooser()) {
        // A copy: the chosen command may replace the chooser.
        PopupMenuChooser chooser = Chooser();
        UINT command = chooser(popup);
        // Posting rather than sending delivers the command after TrackPopup returns, as a real
        // menu does; a 0 posts nothing, and TRUE is returned either way.
        if (command != 0)
            ::PostMessageA(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return TRUE;
    }
    return ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

void SetPopupMenuChooser(PopupMenuChooser chooser)
{
    Chooser() = std::move(chooser);
}
