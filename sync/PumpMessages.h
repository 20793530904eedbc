// The message pump of long operations on the user-interface thread.
#pragma once

// Removes and dispatches every pending message of the thread, then
// returns. Modeless dialogs get their keyboard handling on the way, so Esc
// reaches the progress dialog's Cancel.
void PumpMessages();
