// Everything the synchronization engine needs from the window system, so
// that the engine itself stays portable: the progress dialog of an attended
// run (status text, progress bar, Cancel), the message pump, the message
// boxes, the completion dialog and the refresh message to the owner window.
// The Windows programs use CWin32SyncWindow; tests record the calls.
#pragma once

// The nine counters of a run in the order the completion dialog shows them.
enum SyncCounter {
    COUNT_QB_PRODUCTS_ADDED = 0,
    COUNT_QB_PRODUCTS_UPDATED,
    COUNT_STORE_PRODUCTS_ADDED,
    COUNT_STORE_PRODUCTS_UPDATED,
    COUNT_QB_CUSTOMERS_ADDED,
    COUNT_QB_CUSTOMERS_UPDATED,
    COUNT_STORE_CUSTOMERS_ADDED,
    COUNT_STORE_CUSTOMERS_UPDATED,
    COUNT_ORDERS,
    SYNC_COUNTER_COUNT,
};

class CSyncWindow {
public:
    virtual ~CSyncWindow() {}

    // True when a progress dialog is shown: only then are messages pumped,
    // Cancel honoured and message boxes and the completion dialog shown.
    virtual bool IsAttended() const = 0;
    // True when there is an owner window to post WM_SYNC_REFRESH to.
    virtual bool HasOwner() const = 0;

    // ---- the progress dialog (attended runs only) ----
    virtual void SetStatus(const char* text) = 0;
    // Bar range 1..range, position 1.
    virtual void ResetProgress(int range) = 0;
    virtual void Step(double units) = 0;
    virtual bool IsCancelled() const = 0;
    virtual void PumpMessages() = 0;

    // The configuration-error question: true for OK (go on), false for
    // Cancel.
    virtual bool AskConfigurationError(const char* text) = 0;
    // The "Error" box with an OK button and the warning icon.
    virtual void ShowError(const char* text) = 0;
    // The modal completion dialog; nonFatalErrors asks the user to read
    // the log.
    virtual void ShowCompletion(const int counters[SYNC_COUNTER_COUNT], double orderTotal, bool nonFatalErrors) = 0;

    // ---- the owner window (attended or not) ----
    virtual void PostRefresh(int notifyCode) = 0;
};
