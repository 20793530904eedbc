// The COM object QuickBooks calls with a menu event. It does no work
// itself: it reads the event and posts the matching request to the
// delegation window, which runs it on the program's thread.
#pragma once

#include <windows.h>

#include "companion/win32/Quillet_i.h"

class CDelegationWindow;

class CQBEventCallbackProxy : public IQBEventCallback {
public:
    // Holds (and AddRefs) the delegation window; null holds none. One COM
    // reference for the creator.
    explicit CQBEventCallbackProxy(CDelegationWindow* delegation);
    virtual ~CQBEventCallbackProxy();

    // The class factory's creator: a new object on the program's main
    // window when it is a delegation window.
    static IUnknown* CreateObject();

    // Parses the event and posts its request; S_OK in every case.
    HRESULT OnQBEvent(BSTR eventText);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IQBEventCallback
    HRESULT STDMETHODCALLTYPE inform(BSTR eventXML) override;

private:
    HRESULT PostEvent(BSTR eventText);
    // The last COM reference is gone.
    virtual void OnFinalRelease();

    LONG m_refCount;
    CDelegationWindow* m_delegation;
};

// The class id and type library of Quillet's COM class.
extern const CLSID CLSID_QuilletApplication;
extern const GUID LIBID_QuilletLibrary;
