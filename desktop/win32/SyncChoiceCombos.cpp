/*
 * Each call attaches a combo box to a dialog control, empties it and adds the fixed choices, so
 * filling the same dialog again leaves no duplicates; the caller's text is added as the last
 * direction.
 */
#include "desktop/win32/SyncChoiceCombos.h"

#include "framework/win32/ComboBox.h"

void FillSyncChoiceCombos(const CWindow& dialog, int resolutionId, int directionId, const char* doNotSynchronize)
{
    CComboBox resolution;
    resolution.Attach(dialog.GetItem(resolutionId));
    resolution.ResetContent();
    resolution.AddString("Kestrine Overwrites QuickBooks");
    resolution.AddString("QuickBooks Overwrites Kestrine");
    CComboBox direction;
    direction.Attach(dialog.GetItem(directionId));
    direction.ResetContent();
    direction.AddString("Both");
    direction.AddString("Kestrine -> QuickBooks");
    direction.AddString("QuickBooks -> Kestrine");
    direction.AddString(doNotSynchronize);
}
