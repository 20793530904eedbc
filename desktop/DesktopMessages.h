// The private window messages of Tandrel. WM_SYNC_REFRESH, the third
// message the store list dialog receives, is the engine's
// (sync/SyncMessages.h).
#pragma once

// The tray icon's callback message: wParam is the icon id, lParam the mouse
// message.
#define WM_TRAY_NOTIFY       0x1634
// Sent by the automatic worker to the store list dialog around each store's
// run; wParam 0.
#define WM_AUTOSYNC_STARTED  0x1635
#define WM_AUTOSYNC_FINISHED 0x1636

#define TRAY_ICON_UID 1013
#define TIMER_AUTOSYNC 1
#define TIMER_AUTOSYNC_PERIOD 60000
#define TIMER_TRAY_ANIMATION 2
#define TIMER_TRAY_ANIMATION_PERIOD 150
