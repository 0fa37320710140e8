#pragma once
// The UI Automation provider's COM object, one per node of the tree it serves, and what those
// objects read: the served tree, the objects by key, the way back to the window.

#include "platform/screen_reader_uia.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access_model.h"
#include "platform/screen_reader.h"

namespace platform::uia {

struct Element;

// What UI Automation's calls read, on UI Automation's own threads, under `guard`. The apartment's
// thread puts a new tree in; the window's thread starts and stops the bridge.
struct Served {
    std::mutex guard;
    std::shared_ptr<const AccessTree> tree = std::make_shared<const AccessTree>();
    AccessPoint origin;
    std::map<std::uint64_t, int> index;          // node by key: the window gives no two nodes one
    std::map<std::uint64_t, Element*> elements;  // one reference each; the root is not among them
    Element* root = nullptr;                     // the frame: the window's fragment root
    HWND window = nullptr;
    ScreenReaderRequest on_request;  // none once the bridge stopped
    int requests_in_flight = 0;      // in on_request, outside the guard
    std::condition_variable requests_ended;
    std::atomic<bool> asked{false};  // a client has asked for the window's provider
};

// Made at the first start and kept for the process's life: an object a client still holds may
// ask it after the bridge stops.
extern Served* served;

// Hands a request to the window: S_OK when it took it, UIA_E_INVALIDOPERATION when it refused it
// (its queue full), UIA_E_ELEMENTNOTAVAILABLE when the bridge has stopped. With the bridge
// (screen_reader_uia.cpp), whose stop waits for the requests in the window's hands.
HRESULT hand_to_window(std::uint64_t key, std::uint32_t action, std::string text);

// The object of node `at` of the served tree, made when first asked for; under the guard. Not
// referenced.
Element* element_at(int at);

// A node's runtime id, from its key alone; UI Automation puts the window's own before it.
std::vector<int> runtime_id_of(std::uint64_t key);

struct Element final : IRawElementProviderSimple,
                       IRawElementProviderFragment,
                       IRawElementProviderFragmentRoot,
                       IInvokeProvider,
                       IValueProvider,
                       IScrollItemProvider,
                       IToggleProvider {
    std::atomic<ULONG> references{1};
    std::uint64_t key = 0;
    bool is_root = false;
    std::atomic<bool> gone{false};  // left the tree; set under the guard

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override;

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override;

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;

    // IRawElementProviderFragmentRoot, offered by the root alone
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

    // Patterns
    HRESULT STDMETHODCALLTYPE Invoke() override;
    HRESULT STDMETHODCALLTYPE Toggle() override;
    HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override;
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE ScrollIntoView() override;

  private:
    // The node's index in the served tree, under the guard: -1 when it is gone, -2 for the root
    // before the window's first frame.
    int node_index() const;
    // The opening of every call: `out` checked and emptied, the guard taken, the node found, and
    // UIA_E_ELEMENTNOTAVAILABLE where it left the tree. `answer` runs under the guard with the
    // node, or null for the root before the window's first frame.
    template <typename Answer>
    HRESULT with_node(Answer answer);
    template <typename Out, typename Answer>
    HRESULT with_node(Out* out, Answer answer);
    // A request for the window's thread where the node offers the action; `not_offered` where it
    // does not.
    HRESULT ask(std::uint32_t action, std::string text, HRESULT not_offered);
};

}  // namespace platform::uia
