// Fires one menu event at the class a UI extension subscription names, as
// QuickBooks does: creates the class as a local server (COM starts the
// registered program with -Embedding), calls the callback interface's one
// method with the event text and releases the object.
//
//   qbevent.exe {CLSID} event-file.xml
//
// The event file is UTF-8. Prints one line, "ok" or "failed 0x... step",
// and exits 0 or 1. Shares no code with the programs: it declares the
// interface it calls itself.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

// The callback interface. Not in an anonymous namespace: with no class of
// this file implementing it there, the compiler may take a call through it
// for one that cannot happen and drop it (it did: a call to address 0).
struct IMenuEventCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE inform(BSTR eventXML) = 0;
};

namespace {

// {A3A4E33E-E747-48CF-947B-93FDE67FF72F}
const IID kCallbackIid = {0xA3A4E33E, 0xE747, 0x48CF, {0x94, 0x7B, 0x93, 0xFD, 0xE6, 0x7F, 0xF7, 0x2F}};

// Progress on stderr: where a run stopped, when it does.
void Step(const char* what)
{
    std::fprintf(stderr, "qbevent: %s\n", what);
    std::fflush(stderr);
}

int Fail(const char* step, HRESULT result)
{
    std::printf("failed 0x%08lX %s\n", static_cast<unsigned long>(result), step);
    std::fflush(stdout);
    return 1;
}

bool ReadFile(const char* path, std::string& text)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::printf("usage: qbevent {CLSID} event-file\n");
        return 2;
    }
    std::string text;
    if (!ReadFile(argv[2], text))
        return Fail("read event file", E_INVALIDARG);

    wchar_t clsidText[64];
    ::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, clsidText, 64);
    CLSID classId;
    HRESULT result = ::CLSIDFromString(clsidText, &classId);
    if (FAILED(result))
        return Fail("CLSIDFromString", result);

    int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR event = ::SysAllocStringLen(nullptr, static_cast<UINT>(wideLength));
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), event, wideLength);

    result = ::CoInitialize(nullptr);
    if (FAILED(result))
        return Fail("CoInitialize", result);
    IUnknown* object = nullptr;
    Step("creating the class");
    result = ::CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(result)) {
        ::CoUninitialize();
        return Fail("CoCreateInstance", result);
    }
    IMenuEventCallback* callback = nullptr;
    Step("asking for the callback interface");
    result = object->QueryInterface(kCallbackIid, reinterpret_cast<void**>(&callback));
    object->Release();
    if (FAILED(result)) {
        ::CoUninitialize();
        return Fail("QueryInterface", result);
    }
    Step("calling inform");
    result = callback->inform(event);
    Step("releasing");
    callback->Release();
    ::SysFreeString(event);
    ::CoUninitialize();
    if (FAILED(result))
        return Fail("inform", result);
    std::printf("ok\n");
    std::fflush(stdout);
    return 0;
}
