// An edit control.
#pragma once

#include "framework/win32/Window.h"

class CEdit : public CWindow {
public:
    // Selects from start to end; 0, -1 selects everything.
    void SetSel(int start, int end) { SendMsg(EM_SETSEL, static_cast<WPARAM>(start), end); }
};
