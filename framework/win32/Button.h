// A push button, check box or radio button.
#pragma once

#include "framework/win32/Window.h"

class CButton : public CWindow {
public:
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    int GetCheck() const { return static_cast<int>(SendMsg(BM_GETCHECK)); }
    // Presses the button as a click would: its parent gets BN_CLICKED.
    void Click() { SendMsg(BM_CLICK); }
};
