// Menus from the program's resources, and pop-up menus tracked at the
// cursor. Pop-ups go through TrackPopup, so a test can choose a command
// (or none) instead of a person.
#pragma once

#include <windows.h>

#include <functional>

class CMenu {
public:
    CMenu() : m_menu(nullptr) {}
    ~CMenu() { Destroy(); }

    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads a menu resource of the program; FALSE when it does not exist.
    BOOL Load(UINT id);
    void Destroy();
    // The pop-up at a position of the menu bar, or null.
    HMENU GetSubMenu(int position) const;

private:
    HMENU m_menu;
};

// Grays (FALSE) or enables (TRUE) the item with the command id.
void EnableMenuCommand(HMENU menu, UINT id, BOOL enable);
// TRUE when the item with the command id exists and is neither grayed nor
// disabled.
BOOL IsMenuCommandEnabled(HMENU menu, UINT id);

// Shows the pop-up at the screen position, tracked with the right button;
// the chosen command arrives at the owner as WM_COMMAND.
BOOL TrackPopup(HMENU popup, int x, int y, HWND owner);

// Test seam: while a chooser is set, no menu is shown; it gets the pop-up
// and returns the command to choose, or 0 for none (the menu dismissed).
// The command is posted to the owner as a real menu posts it.
typedef std::function<UINT(HMENU popup)> PopupMenuChooser;
void SetPopupMenuChooser(PopupMenuChooser chooser);
