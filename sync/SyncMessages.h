// The message by which a synchronization tells the window that started it
// to refresh what it shows. Both programs and the engine include it; it
// needs no Windows header.
#pragma once

// Posted to the owner window after every record a synchronization wrote:
// wParam holds REFRESH_ bits, lParam is 0.
constexpr unsigned int WM_SYNC_REFRESH = 0x1634;

enum SyncRefreshBits {
    REFRESH_STORE_LIST = 1,
    // The engine saved the program counters before posting: reload them.
    REFRESH_RELOAD_COUNTERS = 2,
    REFRESH_SHOW_COUNTERS = 4,
};
