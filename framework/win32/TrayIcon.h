// The notification-area icon. Every Shell_NotifyIconA call of the programs
// goes through NotifyTrayIcon, so that tests (and Wine's null graphics
// driver, which refuses the call) can see the adds, modifications and
// deletions with their icons and tips.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>

// Shell_NotifyIconA(message, data), or the handler's answer while one is
// set. data->cbSize is filled in here: the first, 88-byte form of the
// record, which every version of the shell accepts.
BOOL NotifyTrayIcon(DWORD message, NOTIFYICONDATAA* data);

// Test seam: while a handler is set, the shell is not called; the handler
// gets the message (NIM_ADD, NIM_MODIFY, NIM_DELETE) and the record and
// returns the call's result. An empty function calls the shell again.
typedef std::function<BOOL(DWORD message, const NOTIFYICONDATAA& data)> TrayIconHandler;
void SetTrayIconHandler(TrayIconHandler handler);
