// A static text, icon or picture.
#pragma once

#include "framework/win32/Window.h"

class CStatic : public CWindow {
public:
    void SetIcon(HICON icon) { SendMsg(STM_SETICON, reinterpret_cast<WPARAM>(icon)); }
    void SetBitmap(HBITMAP bitmap) { SendMsg(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)); }
};
