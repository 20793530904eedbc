// Every message box of the programs goes through ShowMessageBox, so that a
// test can answer them without a person.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/String.h"

// MessageBoxA with the owner, text, caption and MB_* type given; a null
// caption means the program's title (AppTitle). Returns the button pressed
// (IDOK, IDCANCEL, IDYES, ...).
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The program's title: the application's name, or else the file name of
// the program without its extension.
CString AppTitle();

// Test seam: while a responder is set, no box is shown; the responder gets
// what the box would show and returns the button "pressed". An empty
// function shows real boxes again.
typedef std::function<int(const char* text, const char* caption, UINT type)> MessageBoxResponder;
void SetMessageBoxResponder(MessageBoxResponder responder);
