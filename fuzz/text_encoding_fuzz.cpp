// UTF-8 of any shape into cp1252 and back: the conversion reads nothing past
// the NUL of a block of the text's exact size, never lengthens the text or
// puts a NUL into it, and what it gives survives the trip to UTF-8 and back.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/Utf8Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), data, length);
    text[length] = 0;

    const int converted = ConvertUtf8ToCp1252(text.get());
    if (converted < 0 || static_cast<size_t>(converted) > length || std::strlen(text.get()) != static_cast<size_t>(converted))
        std::abort();

    std::string back = ConvertCp1252ToUtf8(text.get());
    back.resize(static_cast<size_t>(ConvertUtf8ToCp1252(&back[0])));
    if (back != text.get())
        std::abort();
    return 0;
}
