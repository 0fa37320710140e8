// The text field under libFuzzer: random edits of random text (any Unicode scalar value typed or
// pasted, Backspace, Delete, the arrows, Home, End, Ctrl+A) go through the field the program uses
// (ui/widgets.h) and ImGui's own editing, and the bound string must hold, after every frame,
// exactly what a plain model of the same edits holds. Run by tools/fuzz.sh.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/fonts.h"
#include "ui/widgets.h"
#include "utf8.h"

namespace {

// Key slots of ImGui's key map.
enum Slot { left = 1, right, home, end, backspace, del, a, v };

struct Field {
    ImGuiContext* context = nullptr;
    std::string clipboard;
    std::string text;  // bound to the field
    int run = 0;       // each input edits a field of its own, so no state carries over

    Field() {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 200.0f);
        io.KeyMap[ImGuiKey_LeftArrow] = left;
        io.KeyMap[ImGuiKey_RightArrow] = right;
        io.KeyMap[ImGuiKey_Home] = home;
        io.KeyMap[ImGuiKey_End] = end;
        io.KeyMap[ImGuiKey_Backspace] = backspace;
        io.KeyMap[ImGuiKey_Delete] = del;
        io.KeyMap[ImGuiKey_A] = a;
        io.KeyMap[ImGuiKey_V] = v;
        io.ClipboardUserData = &clipboard;
        io.GetClipboardTextFn = [](void* data) { return static_cast<const std::string*>(data)->c_str(); };
        ui::ignore_system_fonts_for_tests(true);  // the built-in face: the atlas is not what is tested
        ui::install_fonts(1.0f);
    }

    void frame(bool focus = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PushID(run);
        if (focus)
            ImGui::SetKeyboardFocusHere();
        ui::text_field("##title", &text, nullptr, 700.0f);
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
    }

    void press(Slot slot, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[slot] = true;
        frame();
        io.KeysDown[slot] = false;
        io.KeyCtrl = false;
        frame();
    }
};

// The same edits on a plain string of characters.
struct Model {
    std::u32string text;
    std::size_t cursor = 0;
    bool all_selected = false;

    void replace_selection() {
        if (all_selected) {
            text.clear();
            cursor = 0;
            all_selected = false;
        }
    }
    // Nothing at all to insert leaves a selection as it is.
    void insert(const std::u32string& chars) {
        if (chars.empty())
            return;
        replace_selection();
        text.insert(cursor, chars);
        cursor += chars.size();
    }
};

std::string utf8_of(const std::u32string& chars) {
    std::string bytes;
    for (char32_t c : chars)
        append_utf8(bytes, c);
    return bytes;
}

// Reads the fuzzer's bytes as a stream of small numbers.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    unsigned next() { return at < size ? data[at++] : 0u; }
    // A Unicode scalar value, short ones more often: ASCII, two-, three- and four-byte characters.
    char32_t character() {
        const unsigned kind = next() % 4;
        const std::uint32_t value = (next() << 16) | (next() << 8) | next();
        const std::uint32_t limits[] = {0x80, 0x800, 0x10000, 0x110000};
        char32_t c = static_cast<char32_t>(value % limits[kind]);
        if (c >= 0xD800 && c <= 0xDFFF)
            c -= 0x800;  // no surrogates: they are no characters
        return c;
    }
    std::u32string characters() {
        std::u32string chars;
        for (unsigned count = next() % 12; count > 0 && more(); --count)
            chars += character();
        return chars;
    }
};

// What ImGui takes of typed and of pasted characters in a one-line field: no control characters,
// and no private-use characters of the first plane when typed (some systems send them for
// function keys).
std::u32string taken(const std::u32string& chars, bool typed) {
    std::u32string kept;
    for (char32_t c : chars) {
        if (c < 0x20 || c == 0)
            continue;
        if (typed && (c == 0x7F || (c >= 0xE000 && c <= 0xF8FF)))
            continue;
        kept += c;
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Field field;
    Bytes bytes{data, size};
    Model model;
    // The title as it was loaded, with no NUL (a title holding one keeps it only while unedited).
    model.text = taken(bytes.characters(), false);
    field.text = utf8_of(model.text);
    ++field.run;
    field.frame(true);  // asks for the keyboard, which the field takes in the next frame
    field.frame();
    field.press(home);
    while (bytes.more()) {
        const unsigned operation = bytes.next() % 9;
        const unsigned times = 1 + bytes.next() % 3;
        switch (operation) {
            case 0: {
                const std::u32string chars = bytes.characters();
                for (char32_t c : chars)
                    ImGui::GetIO().AddInputCharacter(c);
                field.frame();
                model.insert(taken(chars, true));
                break;
            }
            case 1: {
                std::u32string chars = bytes.characters();
                // The clipboard hands over a C string: it holds no NUL.
                std::erase(chars, U'\0');
                field.clipboard = utf8_of(chars);
                field.press(v, true);
                model.insert(taken(chars, false));
                break;
            }
            case 2:
                for (unsigned i = 0; i < times; ++i) {
                    field.press(backspace);
                    if (model.all_selected)
                        model.replace_selection();
                    else if (model.cursor > 0)
                        model.text.erase(--model.cursor, 1);
                }
                break;
            case 3:
                for (unsigned i = 0; i < times; ++i) {
                    field.press(del);
                    if (model.all_selected)
                        model.replace_selection();
                    else if (model.cursor < model.text.size())
                        model.text.erase(model.cursor, 1);
                }
                break;
            case 4:
                for (unsigned i = 0; i < times; ++i) {
                    field.press(left);
                    if (model.all_selected) {
                        model.cursor = 0;
                        model.all_selected = false;
                    } else if (model.cursor > 0) {
                        --model.cursor;
                    }
                }
                break;
            case 5:
                for (unsigned i = 0; i < times; ++i) {
                    field.press(right);
                    if (model.all_selected) {
                        model.cursor = model.text.size();
                        model.all_selected = false;
                    } else if (model.cursor < model.text.size()) {
                        ++model.cursor;
                    }
                }
                break;
            case 6:
                field.press(home);
                model.cursor = 0;
                model.all_selected = false;
                break;
            case 7:
                field.press(end);
                model.cursor = model.text.size();
                model.all_selected = false;
                break;
            case 8:
                field.press(a, true);
                model.all_selected = !model.text.empty();
                model.cursor = model.text.size();
                break;
        }
        // The same characters, and no NUL after them.
        if (field.text != utf8_of(model.text) || std::string_view(field.text.c_str()) != field.text)
            __builtin_trap();
    }
    ImGui::ClearActiveID();
    return 0;
}
