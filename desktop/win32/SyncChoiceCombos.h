// The conflict resolution and direction drop-downs of the Customers and
// Products dialogs: the same choices, in the order of the profile's values.
#pragma once

#include "framework/win32/Window.h"

// Fills both drop-downs afresh; doNotSynchronize is the last direction
// ("Do Not Synchronize Customers", ...).
void FillSyncChoiceCombos(const CWindow& dialog, int resolutionId, int directionId, const char* doNotSynchronize);
