/*
 * Runs the modeless progress dialog. The constructor creates and shows it at once. ResetProgress,
 * Step and SetStatus update the bar and the status line, and each ends by pumping messages so the
 * window repaints and Cancel clicks arrive during long work. After OnCancel sets the flag, Step
 * and SetStatus stop changing the display, so the cancelling text stays visible.
 */
#include "sync/win32/SyncProgressDlg.h"

#include <cstdarg>
#include <cstdio>

#include "sync/PumpMessages.h"
#include "sync/SyncResource.h"

CSyncProgressDlg::CSyncProgressDlg(CWnd* parent)
    : CDialog(IDD_SYNC_PROGRESS, parent), m_status("Initializing"), m_position(0.0), m_cancelled(0)
{
    Create();
    Show(SW_SHOW);
}

void CSyncProgressDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDCANCEL, m_cancelButton);
    dx->Control(IDC_PROGRESS_BAR, m_progressBar);
    dx->Text(IDC_PROGRESS_STATUS, m_status);
}

void CSyncProgressDlg::ResetProgress(int n)
{
    m_progressBar.SetRange(1, n);
    m_progressBar.SetPos(1);
    m_position = 1.0;
    PumpMessages();
}

void CSyncProgressDlg::Step(double x)
{
    if (!m_cancelled) {
        m_position += x;
        // The cast truncates: with steps of 0.25 from 1.0, the bar stays at 1 until the fourth
        // step reaches 2.0.
        m_progressBar.SetPos(static_cast<int>(m_position));
    }
    PumpMessages();
}

void CSyncProgressDlg::SetStatus(const char* format, ...)
{
    if (!m_cancelled) {
        char buffer[8192];
        va_list args;
        va_start(args, format);
        int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        // On an encoding error the status becomes empty; text longer than the buffer is cut by
        // vsnprintf to 8191 characters.
        if (length < 0)
            buffer[0] = 0;
        m_status = buffer;
        UpdateData(FALSE);
    }
    PumpMessages();
}

// The dialog stays open: the engine sees the flag at its next record and
// the caller closes the dialog when the run has ended.
void CSyncProgressDlg::OnCancel()
{
    m_cancelled = 1;
    m_status = "Cancelling, please wait...";
    m_cancelButton.Enable(FALSE);
    UpdateData(FALSE);
    PumpMessages();
}
