// uiautomationcore.dll looked up at run time, and values as COM carries them.

#include "platform/screen_reader_uia_api.h"

#include <string>

#include "platform/screen_reader_uia_wine.h"
#include "platform/windows_text.h"

namespace platform::uia {

// Fills one shared table with UI Automation's functions and packs text, numbers and flags into COM
// values. The table is all null until load_uia_api runs, and an entry still null after that must
// not be called. The value helpers need no such order.
UiaApi api;

namespace {

template <typename Function>
void look_up(HMODULE dll, const char* name, Function& function) {
    // A missing export stores null; the step through void* avoids a cast warning.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

bool load_uia_api() {
    static bool loaded = false;
    if (!loaded) {
        // Set before the attempt, so a failed load is not tried again.
        loaded = true;
        if (const HMODULE dll = LoadLibraryW(L"uiautomationcore.dll"); dll != nullptr) {
            look_up(dll, "UiaReturnRawElementProvider", api.return_raw_element_provider);
            look_up(dll, "UiaHostProviderFromHwnd", api.host_provider_from_hwnd);
            look_up(dll, "UiaRaiseAutomationEvent", api.raise_automation_event);
            look_up(dll, "UiaRaiseAutomationPropertyChangedEvent", api.raise_property_changed);
            // Wine 8 exports it as a stub that raises an exception when called.
            if (!under_wine())
                look_up(dll, "UiaRaiseStructureChangedEvent", api.raise_structure_changed);
            look_up(dll, "UiaRaiseNotificationEvent", api.raise_notification);  // Windows 10 1709 on
            look_up(dll, "UiaClientsAreListening", api.clients_are_listening);
            look_up(dll, "UiaDisconnectProvider", api.disconnect_provider);
        }
    }
    // No client can be answered without this one; the others may stay null.
    return api.return_raw_element_provider != nullptr;
}

BSTR bstr(std::string_view text) {
    const std::wstring wide = utf8_to_utf16(text);
    // The explicit length keeps a NUL inside the text; empty text gives an empty string, not null.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

VARIANT string_variant(std::string_view text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr(text);
    return v;
}

VARIANT number_variant(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT flag_variant(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, so a plain 1 would not equal it.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

}  // namespace platform::uia
