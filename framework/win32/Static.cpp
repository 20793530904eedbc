/*
 * Loads a bitmap resource into a top-down array of 32-bit pixels, scales it to the static
 * control's client size with FitPicture, and turns the result into a 24-bit DIB section that the
 * control shows. The loaded resource bitmap is deleted on every path. The returned section goes to
 * the caller.
 */
#include "framework/win32/Static.h"

#include <cstdlib>

#include "framework/Picture.h"

namespace {

// The negative height makes the rows run top to bottom, so row 0 of the pixel array is the
// picture's top row. Both reading (32 bits) and writing (24 bits) use it.
BITMAPINFO TopDownInfo(int width, int height, WORD bits)
{
    BITMAPINFO info = BITMAPINFO();
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The bitmap resource's pixels, or an empty picture.
CPicture LoadPicture(HINSTANCE instance, UINT bitmapId)
{
    CPicture picture;
    auto* bitmap = static_cast<HBITMAP>(
        ::LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
        return picture;
    BITMAP shape;
    // GetObjectA must fill the whole BITMAP. A zero width or height leaves the picture empty.
    // bmHeight is negative for a top-down source, hence the abs below.
    if (::GetObjectA(bitmap, sizeof shape, &shape) == sizeof shape && shape.bmWidth > 0 && shape.bmHeight != 0) {
        picture.width = shape.bmWidth;
        picture.height = std::abs(shape.bmHeight);
        // One 32-bit value per pixel: for example, 100 x 50 gives 5000 entries.
        picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
        BITMAPINFO info = TopDownInfo(picture.width, picture.height, 32);
        HDC screen = ::GetDC(nullptr);
        // GetDIBits converts whatever format the resource has into 32-bit BI_RGB values and
        // returns the rows copied. Anything short of the full height discards the picture rather
        // than showing a partial one.
        const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(picture.height), picture.pixels.data(),
                                     &info, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        if (rows != picture.height)
            picture = CPicture();
    }
    ::DeleteObject(bitmap);
    return picture;
}

// A 24-bit bitmap: a 32-bit one may be drawn by its (here empty) alpha.
HBITMAP MakeBitmap(const CPicture& picture)
{
    BITMAPINFO info = TopDownInfo(picture.width, picture.height, 24);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return bitmap;
    // 24-bit DIB rows are padded to a multiple of four bytes: width 5 gives 15 bytes, rounded up
    // to 16.
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~static_cast<size_t>(3);
    auto* rows = static_cast<unsigned char*>(bits);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* out = rows + static_cast<size_t>(y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            // The low byte is blue, then green, then red. That is the byte order of a 24-bit DIB,
            // so the 32-bit value is copied without its top byte.
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                                                  static_cast<size_t>(x)];
            *out++ = static_cast<unsigned char>(pixel & 0xFF);
            *out++ = static_cast<unsigned char>((pixel >> 8) & 0xFF);
            *out++ = static_cast<unsigned char>((pixel >> 16) & 0xFF);
        }
    }
    ::GdiFlush();
    return bitmap;
}

}  // namespace

HBITMAP CStatic::ShowBitmapFitted(UINT bitmapId)
{
    RECT client;
    // A control with no client area has nothing to fit the picture into.
    if (!::GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0)
        return nullptr;
    // The resource is looked up in the module that created the control, falling back to the
    // executable.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE));
    if (instance == nullptr)
        instance = ::GetModuleHandleA(nullptr);
    const CPicture fitted = FitPicture(LoadPicture(instance, bitmapId), client.right, client.bottom);
    // An empty result means the resource could not be loaded or read.
    if (fitted.pixels.empty())
        return nullptr;
    HBITMAP bitmap = MakeBitmap(fitted);
    if (bitmap != nullptr)
        SetBitmap(bitmap);
    return bitmap;
}
