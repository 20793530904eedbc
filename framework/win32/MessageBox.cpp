/*
 * Sends each message box to a responder kept in a function-local static while one is set, and
 * otherwise to MessageBoxA, with a caption taken from AppTitle when none is given.
 */
#include "framework/win32/MessageBox.h"

#include "framework/win32/WinApp.h"

namespace {

MessageBoxResponder& Responder()
{
    static MessageBoxResponder responder;
    return responder;
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    Responder() = std::move(responder);
}

CString AppTitle()
{
    CWinApp* app = CWinApp::GetApp();
    if (app != nullptr && !app->GetAppName().IsEmpty())
        return app->GetAppName();
    char path[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof(path));
    // A path that fills the buffer may have been cut, so no title is made from it.
    if (length == 0 || length >= sizeof(path))
        return CString();
    CString name(path, static_cast<int>(length));
    int slash = name.ReverseFind('\\');
    if (slash >= 0)
        name = name.Mid(slash + 1);
    int dot = name.ReverseFind('.');
    // "C:\\Tools\\Report.exe" becomes "Report"; dot > 0 leaves alone a name whose only dot comes
    // first.
    if (dot > 0)
        name = name.Left(dot);
    return name;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    // The caption is resolved before the branch, so a responder sees the same title a real box
    // would show.
    CString title = caption ? CString(caption) : AppTitle();
    if (Responder())
        return Responder()(text ? text : "", title, type);
    return ::MessageBoxA(owner, text ? text : "", title, type);
}
