// A static text, icon or picture.
#pragma once

#include "framework/win32/Window.h"

class CStatic : public CWindow {
public:
    void SetIcon(HICON icon) { SendMsg(STM_SETICON, reinterpret_cast<WPARAM>(icon)); }
    void SetBitmap(HBITMAP bitmap) { SendMsg(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)); }
    // Shows the bitmap resource at the control's present size (its dialog
    // units at the display's scaling) and returns the bitmap, which the
    // caller deletes once the control is gone; null when it cannot be
    // loaded. A picture drawn at its pixel size would stop short of its
    // panel above 100 % and spill over it below. The picture keeps its
    // proportions (FitPicture): dialog units are wider in some fonts than
    // in others, so the panel's shape is not the picture's.
    HBITMAP ShowBitmapFitted(UINT bitmapId);
};
