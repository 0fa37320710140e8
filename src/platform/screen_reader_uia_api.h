#pragma once
// What the UI Automation provider uses of the system: UI Automation's identifiers, the functions of
// uiautomationcore.dll looked up at run time, and values as COM carries them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <ole2.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <string_view>

namespace platform::uia {

// From UIAutomationCoreApi.h, whose MinGW-w64 copy does not compile as C++.
inline constexpr LONG root_object_id = -25;
inline constexpr int append_runtime_id = 3;
inline constexpr HRESULT element_not_available = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT not_supported = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT invalid_operation = static_cast<HRESULT>(0x80131509);

// The identifiers the provider uses (UIAutomationClient.h's values).
inline constexpr int invoke_pattern = 10000;
inline constexpr int value_pattern = 10002;
inline constexpr int toggle_pattern = 10015;
inline constexpr int scroll_item_pattern = 10017;

inline constexpr int control_type_property = 30003;
inline constexpr int name_property = 30005;
inline constexpr int accelerator_key_property = 30006;
inline constexpr int has_keyboard_focus_property = 30008;
inline constexpr int is_keyboard_focusable_property = 30009;
inline constexpr int is_enabled_property = 30010;
inline constexpr int automation_id_property = 30011;
inline constexpr int help_text_property = 30013;
inline constexpr int value_value_property = 30045;
inline constexpr int toggle_state_property = 30086;
inline constexpr int live_setting_property = 30135;

inline constexpr int focus_changed_event = 20005;
inline constexpr int live_region_changed_event = 20024;

inline constexpr int button_control = 50000;
inline constexpr int check_box_control = 50002;
inline constexpr int edit_control = 50004;
inline constexpr int list_item_control = 50007;
inline constexpr int list_control = 50008;
inline constexpr int status_bar_control = 50017;
inline constexpr int text_control = 50020;
inline constexpr int window_control = 50032;
inline constexpr int pane_control = 50033;

inline constexpr int structure_child_added = 0;
inline constexpr int structure_child_removed = 1;
inline constexpr int notification_other = 4;
inline constexpr int notification_most_recent = 3;
inline constexpr int notification_important_all = 0;  // said at once, whatever is being said
inline constexpr int live_polite = 1;
inline constexpr int live_assertive = 2;

// uiautomationcore.dll's functions; each null where the DLL or the function is missing. MinGW-w64
// has no import library for the DLL, and a system without it must still run the program.
struct UiaApi {
    LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_automation_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property_changed)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure_changed)(IRawElementProviderSimple*, int, int*, int) = nullptr;
    HRESULT(WINAPI* raise_notification)(IRawElementProviderSimple*, int, int, BSTR, BSTR) = nullptr;
    BOOL(WINAPI* clients_are_listening)() = nullptr;
    HRESULT(WINAPI* disconnect_provider)(IRawElementProviderSimple*) = nullptr;
};

// Filled by load_uia_api, on the window's thread before any client is served; read-only after.
extern UiaApi api;

// Looks the functions up, the first time only: a start where nobody reads the window pays for no
// DLL. Whether the provider can answer a client at all.
bool load_uia_api();

// Values as COM carries them; the caller frees a string (VariantClear, SysFreeString).
BSTR bstr(std::string_view text);  // from UTF-8
VARIANT string_variant(std::string_view text);
VARIANT number_variant(LONG value);
VARIANT flag_variant(bool value);

}  // namespace platform::uia
