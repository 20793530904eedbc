// Screenshots of dialogs for scripts/screenshots, which runs the tests
// named Screenshots.* under Xvfb with Wine's X11 driver. They write a .bmp
// file per picture into the directory that TANDREL_SCREENSHOTS names, and
// skip themselves when it is not set (the tests' own runs).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string ScreenshotDirectory()
{
    const char* directory = std::getenv("TANDREL_SCREENSHOTS");
    return directory ? directory : "";
}

// Lets the windows of the thread paint for a moment.
inline void LetWindowsPaint(int milliseconds = 400)
{
    DWORD end = ::GetTickCount() + milliseconds;
    while (::GetTickCount() < end) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::Sleep(20);
    }
}

// Copies the window as the screen shows it (frame and caption included)
// into <directory>\<name>.bmp. Returns false when nothing was written.
// bringToTop false takes the window as it is: a tracked pop-up menu would
// close if it were activated.
inline bool SaveScreenshot(HWND window, const char* name, bool bringToTop = true)
{
    std::string directory = ScreenshotDirectory();
    if (directory.empty() || window == nullptr)
        return false;
    if (bringToTop) {
        ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetForegroundWindow(window);
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        LetWindowsPaint();
    } else {
        ::UpdateWindow(window);
    }

    RECT rect;
    ::GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;  // bottom-up, as .bmp files store rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
    ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::string path = directory + "\\" + name + ".bmp";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info, sizeof(info), 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    return std::fclose(out) == 0;
}

// Message boxes as the user sees them. While a test's message box responder
// hands the program's boxes to ShowAndPictureMessageBox, each box is shown
// for real (without an owner), pictured once it has painted, and answered
// with its most cautious button: No, Cancel or OK.
namespace screenshot_box {

inline std::string& PendingName()
{
    static std::string name;
    return name;
}

inline std::string& PendingCaption()
{
    static std::string caption;
    return caption;
}

inline int& PendingAnswer()
{
    static int answer = IDOK;
    return answer;
}

inline bool& Saved()
{
    static bool saved = false;
    return saved;
}

inline BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    char kind[32] = "";
    char caption[256] = "";
    ::GetClassNameA(window, kind, sizeof kind);
    ::GetWindowTextA(window, caption, sizeof caption);
    if (std::string(kind) == "#32770" && PendingCaption() == caption && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the box's own message loop.
inline void CALLBACK Capture(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) {
        // Not shown yet: look again in a moment.
        ::SetTimer(nullptr, 0, 200, Capture);
        return;
    }
    Saved() = SaveScreenshot(box, PendingName().c_str());
    HWND button = ::GetDlgItem(box, PendingAnswer());
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(PendingAnswer(), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace screenshot_box

// Shows the box and writes <name>.bmp; *saved tells whether the picture was
// written. Returns the button that answered it.
inline int ShowAndPictureMessageBox(const char* text, const char* caption, UINT type, const std::string& name,
                                    bool* saved)
{
    using namespace screenshot_box;
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        PendingAnswer() = IDNO;
        break;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
        PendingAnswer() = IDCANCEL;
        break;
    default:
        PendingAnswer() = IDOK;
        break;
    }
    PendingName() = name;
    PendingCaption() = caption ? caption : "";
    Saved() = false;
    ::SetTimer(nullptr, 0, 300, Capture);
    const int answer = ::MessageBoxA(nullptr, text, caption, type);
    *saved = Saved();
    return answer;
}
