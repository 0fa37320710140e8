// The Wine work-around of the UI Automation provider: an inert object marshaled once with each of
// Wine's own UI Automation interfaces, so that their registrations are never taken away.

#include "platform/screen_reader_uia_wine.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>
#include <ole2.h>

#include <atomic>

namespace platform::uia {

namespace {

// Wine's COM takes an interface's RPC registration away when the last object marshaled with
// that interface is released, and waits for the calls on it to finish. A call that finishes
// while that wait is being set up is missed, and the wait never ends (Wine 8's rpcrt4,
// RpcServerUnregisterIf): the releasing call hangs, and with it every later marshaling in this
// process, the window's answer to WM_GETOBJECT included. Wine's UI Automation marshals its own
// two interfaces to a client and releases them at every property a client reads, so under load
// this happens within minutes. An inert object marshaled once with each of them, and never
// released, keeps their registrations for the process's life.
struct Registration final : IUnknown {
    // Both interfaces have four methods after IUnknown's. Nobody holds this object's marshaled
    // form but us, so none is ever called; should one be, it fails.
    virtual HRESULT STDMETHODCALLTYPE first() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE second() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE third() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE fourth() { return E_NOTIMPL; }

    explicit Registration(const IID& held) : iid(held) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != iid)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    const IID iid;
    std::atomic<ULONG> references{1};
};

}  // namespace

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What it marshals stays registered until the process ends.
void hold_wine_registrations() {
    // IWineUiaProvider and IWineUiaNode, as Wine 8 registers them.
    static constexpr IID wine_interfaces[] = {
        {0x57865755, 0x6c05, 0x4522, {0x98, 0xdf, 0x4c, 0xa6, 0x58, 0xb7, 0x68, 0xef}},
        {0xbccb6799, 0xd831, 0x4057, {0xbd, 0x50, 0x64, 0x25, 0x82, 0x3f, 0xf1, 0xa3}},
    };
    for (const IID& iid : wine_interfaces) {
        IStream* stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            continue;
        auto* holder = new Registration(iid);
        // Table-strong: the stub stays until the data is released, which it never is.
        if (FAILED(CoMarshalInterface(stream, iid, holder, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG)))
            stream->Release();  // a Wine without this interface: nothing to hold
        holder->Release();
    }
}

}  // namespace platform::uia
