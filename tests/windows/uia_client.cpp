// A UI Automation client for the end-to-end test: it finds the window "Тамбрик" of a running
// tambrik.exe and prints its tree as UI Automation serves it, one element a line in reading
// order:   depth|control type|name|value|has keyboard focus|left|top|width|height|automation id
// (the rectangle in screen pixels, rounded). It uses the flat client calls that Wine 8 implements
// (UiaNodeFromHandle, UiaNavigate, UiaGetPropertyValue); Wine 8 has no client call for a
// pattern's method (Invoke, SetValue), so the test presses what it finds with the pointer at the
// element's rectangle. Exits 1 with a line on standard error where the tree cannot be read.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/windows_text.h"

namespace {

using Node = void*;

// UIAutomationCoreApi.h's client declarations, which MinGW-w64 lacks.
struct Condition {
    int type;  // ConditionType_True: 0
};
struct CacheRequest {
    Condition* view;
    int scope;  // TreeScope_Element: 1
    int* properties;
    int property_count;
    int* patterns;
    int pattern_count;
    int mode;  // AutomationElementMode_Full: 1
};

struct Client {
    HRESULT(WINAPI* node_from_handle)(HWND, Node*) = nullptr;
    HRESULT(WINAPI* get_property_value)(Node, int, VARIANT*) = nullptr;
    HRESULT(WINAPI* navigate)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    HRESULT(WINAPI* node_from_variant)(VARIANT*, Node*) = nullptr;
    BOOL(WINAPI* node_release)(Node) = nullptr;
};
Client uia;

constexpr int next_sibling = 1;
constexpr int first_child = 3;

constexpr int bounding_rectangle = 30001;
constexpr int control_type = 30003;
constexpr int name = 30005;
constexpr int has_keyboard_focus = 30008;
constexpr int automation_id = 30011;
constexpr int value_value = 30045;

template <typename Function>
bool look_up(HMODULE dll, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, symbol)));
    return function != nullptr;
}

std::string text_of(Node node, int property) {
    VARIANT v;
    VariantInit(&v);
    std::string result;
    if (SUCCEEDED(uia.get_property_value(node, property, &v)) && v.vt == VT_BSTR && v.bstrVal != nullptr)
        result = platform::utf16_to_utf8(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
    VariantClear(&v);
    return result;
}

long number_of(Node node, int property) {
    VARIANT v;
    VariantInit(&v);
    long result = 0;
    if (SUCCEEDED(uia.get_property_value(node, property, &v))) {
        if (v.vt == VT_I4)
            result = v.lVal;
        else if (v.vt == VT_BOOL)
            result = v.boolVal != VARIANT_FALSE ? 1 : 0;
    }
    VariantClear(&v);
    return result;
}

std::string rectangle_of(Node node) {
    VARIANT v;
    VariantInit(&v);
    double box[4] = {0, 0, 0, 0};
    if (SUCCEEDED(uia.get_property_value(node, bounding_rectangle, &v)) && v.vt == (VT_R8 | VT_ARRAY) &&
        v.parray != nullptr)
        for (LONG i = 0; i < 4; ++i)
            SafeArrayGetElement(v.parray, &i, &box[i]);
    VariantClear(&v);
    char text[96];
    std::snprintf(text, sizeof text, "%ld|%ld|%ld|%ld", std::lround(box[0]), std::lround(box[1]),
                  std::lround(box[2]), std::lround(box[3]));
    return text;
}

// The node in a direction from `node`, or null.
Node step(Node node, int direction) {
    Condition all{0};
    CacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* found = nullptr;
    BSTR shape = nullptr;
    Node result = nullptr;
    if (SUCCEEDED(uia.navigate(node, direction, &all, &request, &found, &shape)) && found != nullptr) {
        LONG at[2] = {0, 0};
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(SafeArrayGetElement(found, at, &v)))
            uia.node_from_variant(&v, &result);
        SafeArrayDestroy(found);
    }
    SysFreeString(shape);
    return result;
}

void print(Node node, int depth, std::string& out) {
    out += std::to_string(depth) + "|" + std::to_string(number_of(node, control_type)) + "|" +
           text_of(node, name) + "|" + text_of(node, value_value) + "|" +
           std::to_string(number_of(node, has_keyboard_focus)) + "|" + rectangle_of(node) + "|" +
           text_of(node, automation_id) + "\n";
    for (Node child = step(node, first_child); child != nullptr;) {
        print(child, depth + 1, out);
        Node next = step(child, next_sibling);
        uia.node_release(child);
        child = next;
    }
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
    if (dll == nullptr || !look_up(dll, "UiaNodeFromHandle", uia.node_from_handle) ||
        !look_up(dll, "UiaGetPropertyValue", uia.get_property_value) ||
        !look_up(dll, "UiaNavigate", uia.navigate) ||
        !look_up(dll, "UiaHUiaNodeFromVariant", uia.node_from_variant) ||
        !look_up(dll, "UiaNodeRelease", uia.node_release)) {
        std::fputs("Error: uiautomationcore.dll lacks a client call\n", stderr);
        return 1;
    }
    // The program's title in UTF-8, as tools/rename.sh writes it.
    constexpr char title[] = "Тамбрик";
    const HWND window = FindWindowW(nullptr, platform::utf8_to_utf16(title).c_str());
    if (window == nullptr) {
        std::fprintf(stderr, "Error: no window titled %s\n", title);
        return 1;
    }
    Node root = nullptr;
    const HRESULT status = uia.node_from_handle(window, &root);
    if (FAILED(status) || root == nullptr) {
        std::fprintf(stderr, "Error: UiaNodeFromHandle: 0x%08lx\n", static_cast<unsigned long>(status));
        return 1;
    }
    std::string out;
    print(root, 0, out);
    uia.node_release(root);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
