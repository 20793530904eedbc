// Test seam for modal dialogs and wizards: a driver installed by a test is
// called once for every modal dialog or property sheet of the framework,
// right after its initialization, from inside its modal loop. It gets the
// dialog's window, drives it with window messages (set controls, press
// buttons) and ends it, so that any dialog runs headless without a person.
#pragma once

#include <windows.h>

#include <functional>

typedef std::function<void(HWND dialog)> ModalDriver;

// An empty function removes the driver.
void SetModalDriver(ModalDriver driver);

// Used by the framework: ScheduleModalDriver posts the request that makes
// the dialog's window run the driver once its modal loop runs.
void ScheduleModalDriver(HWND dialog);
// True only for the request that ScheduleModalDriver posted to this window
// (once); the same message from anywhere else is not the driver's.
BOOL IsModalDriverMessage(HWND window, UINT message);
void RunModalDriver(HWND dialog);
