#include "companion/win32/QBEventCallbackProxy.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "companion/CompanionMessages.h"
#include "companion/win32/DelegationWindow.h"
#include "framework/win32/ComServer.h"
#include "quickbooks/QBSession.h"
#include "quickbooks/QBUIExtensionEvent.h"

// The same value as QB_CALLBACK_CLSID, which the subscription names.
const CLSID CLSID_QuilletApplication = {0xDC1C18C3, 0xF987, 0x4AAB, {0x82, 0x86, 0xBC, 0xC6, 0xBA, 0xA1, 0x83, 0x4D}};
const GUID LIBID_QuilletLibrary = {0x96459E35, 0x4B95, 0x493C, {0x88, 0x35, 0x0F, 0x21, 0x8E, 0x60, 0xB5, 0xB6}};

namespace {

// {A3A4E33E-E747-48CF-947B-93FDE67FF72F}: the interface QuickBooks calls.
const IID kEventCallbackIid = {0xA3A4E33E, 0xE747, 0x48CF, {0x94, 0x7B, 0x93, 0xFD, 0xE6, 0x7F, 0xF7, 0x2F}};

char* CopyOnHeap(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

CQBEventCallbackProxy::CQBEventCallbackProxy(CDelegationWindow* delegation) : m_refCount(1), m_delegation(delegation)
{
    if (m_delegation != nullptr)
        m_delegation->AddRef();
}

CQBEventCallbackProxy::~CQBEventCallbackProxy()
{
    // QuickBooks may let go of the object after the window has gone (closed
    // from outside): there is then nothing to release.
    if (CDelegationWindow::IsAlive(m_delegation))
        m_delegation->Release();
}

IUnknown* CQBEventCallbackProxy::CreateObject()
{
    return static_cast<IQBEventCallback*>(new CQBEventCallbackProxy(CDelegationWindow::FromMainWnd()));
}

HRESULT CQBEventCallbackProxy::OnQBEvent(BSTR eventText)
{
    // No exception may cross into COM: an event that cannot be read for
    // want of memory is dropped like any other unreadable event.
    try {
        return PostEvent(eventText);
    } catch (const std::bad_alloc&) {
        return S_OK;
    }
}

HRESULT CQBEventCallbackProxy::PostEvent(BSTR eventText)
{
    std::unique_ptr<CQBSession> session(new CQBSession("", "Kestrine", nullptr));
    std::unique_ptr<CQBUIExtensionEvent> event(new CQBUIExtensionEvent(nullptr));
    const CString text = BstrToText(eventText);
    session->ParseEvent(text, event.get());

    const unsigned message = MessageForEventTag(event->m_eventTag);
    if (message == 0 || !CDelegationWindow::IsAlive(m_delegation) || m_delegation->GetHwnd() == nullptr)
        return S_OK;
    char* path = nullptr;
    if (MessageCarriesPath(message)) {
        path = CopyOnHeap(event->m_companyFilePath);
        if (path == nullptr)
            return S_OK;
    }
    // A request the window cannot take must not leak its path.
    if (!::PostMessageA(m_delegation->GetHwnd(), message, 0, reinterpret_cast<LPARAM>(path)))
        std::free(path);
    return S_OK;
}

HRESULT CQBEventCallbackProxy::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kEventCallbackIid)) {
        *object = static_cast<IQBEventCallback*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CQBEventCallbackProxy::AddRef()
{
    return static_cast<ULONG>(++m_refCount);
}

ULONG CQBEventCallbackProxy::Release()
{
    const LONG count = --m_refCount;
    if (count == 0)
        OnFinalRelease();
    return static_cast<ULONG>(count);
}

void CQBEventCallbackProxy::OnFinalRelease()
{
    delete this;
}

HRESULT CQBEventCallbackProxy::inform(BSTR eventXML)
{
    return OnQBEvent(eventXML);
}
