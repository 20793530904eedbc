// With common controls 6 (the programs' manifest) buttons are drawn by the
// visual style: check boxes, radio buttons and group boxes then take their
// text colour from the theme and ignore WM_CTLCOLORBTN/WM_CTLCOLORSTATIC. A
// control whose text a dialog colours (a red label for a missing choice)
// has its visual style switched off and is drawn classic, with the colours
// the dialog gives it. Statics keep their colours either way.
#pragma once

#include <windows.h>

// TRUE when the control draws without its visual style from now on.
BOOL RemoveVisualStyle(HWND control);
