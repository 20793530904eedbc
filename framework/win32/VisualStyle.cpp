#include "framework/win32/VisualStyle.h"

#include <uxtheme.h>

BOOL RemoveVisualStyle(HWND control)
{
    if (control == nullptr)
        return FALSE;
    // Names that match no theme class: the control draws classic. (A blank
    // rather than an empty name: Wine refuses empty ones.)
    return SUCCEEDED(::SetWindowTheme(control, L" ", L" "));
}
