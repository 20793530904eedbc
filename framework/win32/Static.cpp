#include "framework/win32/Static.h"

HBITMAP CStatic::ShowBitmapFitted(UINT bitmapId)
{
    RECT client;
    if (!::GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0)
        return nullptr;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE));
    if (instance == nullptr)
        instance = ::GetModuleHandleA(nullptr);
    auto* bitmap = static_cast<HBITMAP>(::LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, client.right,
                                                     client.bottom, LR_DEFAULTCOLOR));
    if (bitmap != nullptr)
        SetBitmap(bitmap);
    return bitmap;
}
