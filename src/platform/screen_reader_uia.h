#pragma once
// What the Windows bridge's objects offer beyond MinGW-w64's headers (the patterns' interfaces), and
// what the tests that call the objects as UI Automation would, in the same process, reach them by.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <ole2.h>
#include <uiautomationcore.h>

#include <functional>

// The pattern interfaces, which MinGW-w64's headers lack.
MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IInvokeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IValueProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * val) = 0;
};
MIDL_INTERFACE("2360c714-4bf1-4b26-ba65-9b21316127eb")
IScrollItemProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView() = 0;
};
MIDL_INTERFACE("56d00bd0-c4f4-433c-a836-1a52a57e0892")
IToggleProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) = 0;
};

__CRT_UUID_DECL(IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2)
__CRT_UUID_DECL(IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a)
__CRT_UUID_DECL(IScrollItemProvider, 0x2360c714, 0x4bf1, 0x4b26, 0xba, 0x65, 0x9b, 0x21, 0x31, 0x61, 0x27,
                0xeb)
__CRT_UUID_DECL(IToggleProvider, 0x56d00bd0, 0xc4f4, 0x433c, 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92)

namespace platform {

// Null while no bridge runs; otherwise referenced (the caller releases it). Asking for it counts
// as a client's question: the bridge then wants frames.
IRawElementProviderSimple* screen_reader_root_provider();

// Runs `job` on the thread that puts each tree handed over in, raises its events and lets go of
// gone objects, after what waits there: once it has run, a tree published before it is served,
// and a job that waits stands for a raise held up by a client. False, and nothing run, while that
// thread is not running (before a client's first question, after the stop).
bool run_where_screen_reader_events_are_raised(std::function<void()> job);

}  // namespace platform
