// Clicks as a person can make them: a disabled or hidden button cannot be
// pressed, so a test that "presses" one fails instead of passing through a
// handler the user could never reach.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// TRUE when the control exists, is enabled and shows (with its dialog).
inline bool CanPress(HWND dialog, int id)
{
    HWND button = ::GetDlgItem(dialog, id);
    return button != nullptr && ::IsWindowEnabled(button) && ::IsWindowVisible(button);
}

// Sends the button's click to its dialog, as the button does. A disabled or
// hidden button is refused: the test fails and nothing is sent.
inline bool Press(HWND dialog, int id)
{
    if (!CanPress(dialog, id)) {
        ADD_FAILURE() << "button " << id << " cannot be pressed: missing, disabled or hidden";
        return false;
    }
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    return true;
}
