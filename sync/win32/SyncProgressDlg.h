// The modeless Synchronization Progress dialog of an attended run: a status
// line, a progress bar and Cancel. Cancel only sets a flag that the engine
// reads between records; the dialog stays until its creator destroys it.
#pragma once

#include "framework/String.h"
#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/ProgressBar.h"

class CSyncProgressDlg : public CDialog {
public:
    // Creates and shows the window at once: owned by the parent, or with no
    // owner when there is none.
    explicit CSyncProgressDlg(CWnd* parent);

    // Bar range 1..n, bar and position at 1.
    void ResetProgress(int n);
    // Advances the position by a fraction; the bar shows its integer part.
    void Step(double x);
    void SetStatus(const char* format, ...) FRAMEWORK_PRINTF(2, 3);

    // 1 once the user has cancelled; never cleared.
    int IsCancelled() const { return m_cancelled; }
    double GetPosition() const { return m_position; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;

private:
    CButton m_cancelButton;
    CProgressBar m_progressBar;
    CString m_status;
    double m_position;
    int m_cancelled;
};
