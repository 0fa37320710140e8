#pragma once
// Drives update_frame without a window: an ImGui context with a built font atlas and no backend,
// real mouse, key and character input through ImGuiIO, the shell's key-down events, and a clock
// the test sets. Saves go to a temporary folder. As in the shell, a frame that meets characters
// the atlas lacks is laid out once more after the atlas has them; `seen` is the second layout.

#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "keys.h"
#include "ui/seen_widgets.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {

class FrameHarness {
  public:
    FrameHarness();
    ~FrameHarness();
    FrameHarness(const FrameHarness&) = delete;
    FrameHarness& operator=(const FrameHarness&) = delete;

    App app;
    std::filesystem::path folder;    // the data folder of this test
    std::vector<SeenWidget> seen;    // what the last frame laid out
    std::vector<KeyDown> key_downs;  // handed to the next frame, then emptied
    bool window_focused = true;      // the window has the desktop's keyboard focus

    // One frame whose clock reads exactly `now` (a multiple of 1/64 keeps the sums exact).
    void frame_at(double now);
    // One frame a sixty-fourth of a second after the previous one.
    void frame();
    double now() const;

    // Mouse: each call runs one frame. A click is a press frame and a release frame; the
    // release frame is the one in which a button reports the click.
    void mouse_down(ImVec2 point);
    void mouse_up();
    void click(const SeenWidget& widget);
    void click_at(ImVec2 point);

    // Keyboard, one frame per call: characters typed; a key going down (seen by ImGui and sent
    // as the shell's key-down event) and going up again.
    void type(std::string_view utf8);
    void key_down(Key key, Mods mods = 0);
    void key_up(Key key);
    void press(Key key, Mods mods = 0);
    // Ctrl+V with `utf8` on the clipboard: a frame with the keys down, one with them up.
    void paste(std::string_view utf8);

    // Widgets of the last frame by visible text and kind; find() fails the test when absent.
    const SeenWidget* find_if_seen(std::string_view text, WidgetKind kind) const;
    const SeenWidget& find(std::string_view text, WidgetKind kind) const;
    std::vector<const SeenWidget*> all(WidgetKind kind) const;
    // The widget of this kind in the same row as the id label of this record.
    const SeenWidget& in_row_of(std::uint64_t id, WidgetKind kind) const;
    // Its text field and its "×".
    const SeenWidget& title_field(std::uint64_t id) const;
    const SeenWidget& delete_button(std::uint64_t id) const;
    // The input row's field, known by its hint.
    const SeenWidget& input_field() const;

    std::optional<std::string> data_file_text() const;
    std::optional<std::string> backup_file_text() const;

  private:
    ImGuiContext* context_ = nullptr;
    std::string clipboard_;
    void lay_out(double now, double step, const std::vector<KeyDown>& downs);
};

// The pixel size of the UI face registered for these points (the points themselves at scale 1
// with the system font; ImGui's own font serves every size where there is none).
float face_size(float points);

// Records 1 to `count` titled "запись 1", "запись 2", ..., and next_id after them.
inline void make_records(App& app, std::uint64_t count) {
    for (std::uint64_t id = 1; id <= count; ++id)
        app.session.document.items.push_back(store::Item{id, "запись " + std::to_string(id)});
    app.session.document.next_id = count + 1;
}

inline ImVec2 centre(const SeenWidget& widget) {
    return ImVec2((widget.min.x + widget.max.x) * 0.5f, (widget.min.y + widget.max.y) * 0.5f);
}

}  // namespace ui
