// A progress bar (common control; see EnsureCommonControls).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "framework/win32/Window.h"

class CProgressBar : public CWindow {
public:
    void SetRange(int low, int high) { SendMsg(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    int GetLow() const { return static_cast<int>(SendMsg(PBM_GETRANGE, TRUE)); }
    int GetHigh() const { return static_cast<int>(SendMsg(PBM_GETRANGE, FALSE)); }
    // Positions outside the range are clamped by the control.
    void SetPos(int position) { SendMsg(PBM_SETPOS, static_cast<WPARAM>(position)); }
    int GetPos() const { return static_cast<int>(SendMsg(PBM_GETPOS)); }
};
