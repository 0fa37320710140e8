/*
 * Turns test calls into ImGui input state and queued key-down events, then runs the application's
 * frame on them and keeps a record of the widgets it laid out. Each input call ends in a frame,
 * and frames pass through frame_at to lay_out, which sets the clock, calls update_frame and
 * refills the record. The lookups search that record, so a frame has to run first, and what they
 * find points into it only until the next frame. The data folder override and the current ImGui
 * context are shared state that the constructor sets up and the destructor takes down.
 */
#include "frame_harness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

constexpr double frame_step = 1.0 / 64.0;       // exact in binary
constexpr double relayout_step = 1.0 / 4096.0;  // ImGui wants time to pass between two frames

// Each key its own slot in ImGui's key array, past the slots ImGui's key map leaves unused (0).
int key_index(Key key) {
    return 1 + static_cast<int>(key);
}

std::filesystem::path fresh_folder() {
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() /
                  ("tambrik-ui-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

// An absent file gives nullopt and an empty one an empty string, so tests can tell them apart.
// Binary mode keeps line ends as they are on disk.
std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

FrameHarness::FrameHarness() : folder(fresh_folder()) {
    store::override_data_dir_for_tests(folder);
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a settings file, window positions from one test cannot carry over into the next.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1000.0f, 680.0f);
    // The keys ImGui's fields read, mapped as the GLFW backend maps them.
    const std::pair<ImGuiKey_, Key> keys[] = {
        {ImGuiKey_Tab, Key::tab},
        {ImGuiKey_LeftArrow, Key::left},
        {ImGuiKey_RightArrow, Key::right},
        {ImGuiKey_UpArrow, Key::up},
        {ImGuiKey_DownArrow, Key::down},
        {ImGuiKey_PageUp, Key::page_up},
        {ImGuiKey_PageDown, Key::page_down},
        {ImGuiKey_Home, Key::home},
        {ImGuiKey_End, Key::end},
        {ImGuiKey_Insert, Key::insert},
        {ImGuiKey_Delete, Key::delete_key},
        {ImGuiKey_Backspace, Key::backspace},
        {ImGuiKey_Space, Key::space},
        {ImGuiKey_Enter, Key::enter},
        {ImGuiKey_Escape, Key::escape},
        {ImGuiKey_A, Key::a},
        {ImGuiKey_C, Key::c},
        {ImGuiKey_V, Key::v},
        {ImGuiKey_X, Key::x},
        {ImGuiKey_Y, Key::y},
        {ImGuiKey_Z, Key::z},
    };
    for (const auto& [imgui_key, key] : keys)
        io.KeyMap[imgui_key] = key_index(key);
    // ImGui keeps this pointer to a member, which stays valid because the harness cannot be copied
    // or moved.
    io.ClipboardUserData = &clipboard_;
    io.GetClipboardTextFn = [](void* clipboard) {
        return static_cast<const std::string*>(clipboard)->c_str();
    };
    install_fonts(1.0f);
    install_style(1.0f);
    apply_theme(app.session.document.dark);
}

// The context goes first, while the clipboard string it points to still exists. The error code
// overload keeps a failed removal from throwing out of the destructor.
FrameHarness::~FrameHarness() {
    destroy_context(context_);
    store::override_data_dir_for_tests(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void FrameHarness::lay_out(double now, double step, const std::vector<KeyDown>& downs) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = static_cast<float>(step);
    // NewFrame adds DeltaTime to Time, so the clock is set back by one step first. For
    // frame_at(11.0) it starts at 10.984375, gains 0.015625 and reads exactly 11.0 inside
    // update_frame.
    context_->Time = now - step;
    seen.clear();
    watch_widgets(&seen);
    ImGui::NewFrame();
    update_frame(app, context_, FrameInput{downs, 0.0f, 0.0f, window_focused});
    ImGui::Render();
    watch_widgets(nullptr);
}

void FrameHarness::frame_at(double now) {
    // The events are taken out before the layout, so neither the second layout nor the next frame
    // can run a shortcut again.
    const std::vector<KeyDown> downs = std::move(key_downs);
    key_downs.clear();
    lay_out(now, frame_step, downs);
    // As the shell does: a frame that met characters the atlas lacks is laid out once more, at the
    // same moment and with no new input, after the atlas has taken them in.
    if (font_atlas_stale()) {
        rebuild_font_atlas();
        lay_out(now, relayout_step, {});
    }
}

void FrameHarness::frame() {
    frame_at(now() + frame_step);
}

double FrameHarness::now() const {
    return context_->Time;
}

void FrameHarness::mouse_down(ImVec2 point) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = point;
    io.MouseDown[0] = true;
    frame();
}

void FrameHarness::mouse_up() {
    ImGui::GetIO().MouseDown[0] = false;
    frame();
}

void FrameHarness::click_at(ImVec2 point) {
    mouse_down(point);
    mouse_up();
}

void FrameHarness::click(const SeenWidget& widget) {
    // The centre is computed before any frame runs, because the press frame clears the list that
    // the widget usually lives in.
    click_at(centre(widget));
}

void FrameHarness::type(std::string_view utf8) {
    // ImGui needs a terminated string, which a string_view does not promise, hence the copy.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
    frame();
}

// The key takes two routes: ImGui's own fields read the io state, while the application's
// shortcuts read the queued KeyDown. Alt and the system key travel only in the KeyDown. The key
// stays held over later frames until key_up.
void FrameHarness::key_down(Key key, Mods mods) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = (mods & mod_ctrl) != 0;
    io.KeyShift = (mods & mod_shift) != 0;
    io.KeysDown[key_index(key)] = true;
    key_downs.push_back(KeyDown{key, mods});
    frame();
}

void FrameHarness::key_up(Key key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key_index(key)] = false;
    io.KeyCtrl = false;
    io.KeyShift = false;
    frame();
}

// No KeyDown is queued, so only ImGui's active field reacts. The second frame releases V, so that
// a following paste counts as a new press.
void FrameHarness::paste(std::string_view utf8) {
    clipboard_ = std::string(utf8);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key_index(Key::v)] = true;
    frame();
    io.KeysDown[key_index(Key::v)] = false;
    io.KeyCtrl = false;
    frame();
}

void FrameHarness::press(Key key, Mods mods) {
    key_down(key, mods);
    key_up(key);
}

const SeenWidget* FrameHarness::find_if_seen(std::string_view text, WidgetKind kind) const {
    for (const SeenWidget& widget : seen)
        if (widget.kind == kind && widget.text == text)
            return &widget;
    return nullptr;
}

const SeenWidget& FrameHarness::find(std::string_view text, WidgetKind kind) const {
    if (const SeenWidget* widget = find_if_seen(text, kind))
        return *widget;
    ADD_FAILURE() << "no widget \"" << text << "\" in the last frame";
    // ADD_FAILURE does not stop the test, so a reference that outlives the call is still needed.
    static const SeenWidget nothing;
    return nothing;
}

std::vector<const SeenWidget*> FrameHarness::all(WidgetKind kind) const {
    std::vector<const SeenWidget*> found;
    for (const SeenWidget& widget : seen)
        if (widget.kind == kind)
            found.push_back(&widget);
    return found;
}

const SeenWidget& FrameHarness::in_row_of(std::uint64_t id, WidgetKind kind) const {
    char id_text[24];
    // The text must equal the row's label exactly, padding included: id 7 becomes two spaces and
    // "7", id 30 one space and "30". The buffer holds the 20 digits of the largest id.
    std::snprintf(id_text, sizeof id_text, "%3llu", static_cast<unsigned long long>(id));
    const SeenWidget& id_label = find(id_text, WidgetKind::label);
    const float row_centre = centre(id_label).y;
    // A widget is in the row when its height spans the label's centre: a label from 100 to 120 has
    // its centre at 110, so a field from 97 to 123 matches. The first match in layout order wins.
    for (const SeenWidget& widget : seen)
        if (widget.kind == kind && widget.min.y <= row_centre && row_centre <= widget.max.y)
            return widget;
    ADD_FAILURE() << "no widget of that kind in the row of record " << id;
    static const SeenWidget nothing;
    return nothing;
}

const SeenWidget& FrameHarness::title_field(std::uint64_t id) const {
    return in_row_of(id, WidgetKind::text_field);
}

const SeenWidget& FrameHarness::delete_button(std::uint64_t id) const {
    return in_row_of(id, WidgetKind::small_button);
}

const SeenWidget& FrameHarness::input_field() const {
    // The hint stays the same while the text changes with typing, and it sets this field apart
    // from the records' title fields.
    for (const SeenWidget* field : all(WidgetKind::text_field))
        if (field->hint == "текст записи…")
            return *field;
    ADD_FAILURE() << "no input field";
    static const SeenWidget nothing;
    return nothing;
}

float face_size(float points) {
    return ui_font(points)->FontSize;
}

std::optional<std::string> FrameHarness::data_file_text() const {
    return read_text(folder / "app_data.json");
}

std::optional<std::string> FrameHarness::backup_file_text() const {
    return read_text(folder / "app_data.json.bak");
}

}  // namespace ui
