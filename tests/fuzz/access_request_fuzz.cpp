// A screen reader's requests under libFuzzer: random presses, focus moves, scrolls and texts, sent
// to the controls of the last frame or to keys that never were, mixed with the user deleting
// records, taking changes back and doing them again between frames, on a list whose ids repeat.
// After every frame: each title is its own record's title or a text some request sent to that
// record's field (no byte a client did not send, no record touched through another's field), valid
// UTF-8 without NUL, and no two nodes of the tree share a key. Run by tools/fuzz.sh.

#include <fuzzer/FuzzedDataProvider.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "app.h"
#include "keys.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/access_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "access_request_fuzz: %s\n", what);
        std::abort();
    }
}

struct Window {
    ImGuiContext* context = nullptr;
    double now = 0.0;

    Window() {
        // Nothing here saves (the automatic save is held off), but nothing may land beside the
        // fuzzer either.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tambrik-access-fuzz";
        std::filesystem::create_directories(folder);
        store::override_data_dir_for_tests(folder);
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1000.0f, 400.0f);  // a few rows in view, the rest scrolled away
        ui::ignore_system_fonts_for_tests(true);
        ui::install_fonts(1.0f);
        ui::install_style(1.0f);
        ui::apply_theme(true);
    }

    void frame(App& app) {
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().DeltaTime = 1.0f / 64.0f;
        now += 1.0 / 64.0;
        ImGui::NewFrame();
        ui::update_frame(app, context, FrameInput{});
        ImGui::Render();
        if (ui::font_atlas_stale())
            ui::rebuild_font_atlas();
    }
};

// Whether the node lies in the records panel, where every press changes the list and nothing
// starts another program (the folder button) or saves.
bool in_records_panel(const AccessTree& tree, std::size_t index) {
    for (int at = static_cast<int>(index); at >= 0; at = tree.nodes[static_cast<std::size_t>(at)].parent)
        if (tree.nodes[static_cast<std::size_t>(at)].role == Role::panel &&
            tree.nodes[static_cast<std::size_t>(at)].name == "Записи")
            return true;
    return false;
}

// The key of the row that shows this record.
std::uint64_t row_key(store::RecordKey record) {
    return ui::access_key(2 + static_cast<std::uint64_t>(Role::list_item), record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Window window;
    FuzzedDataProvider input(data, size);

    App app;
    app.last_autosave = 1e300;  // no automatic save: what is checked is the list in memory
    // Ids repeat, as in a hand-edited file; every title differs, so a title tells its record.
    for (int i = 0; i < 40; ++i)
        app.session.document.items.push_back(
            {static_cast<std::uint64_t>(i % 3), "\x02запись " + std::to_string(i)});
    std::map<store::RecordKey, std::set<std::string>> allowed;  // by record: what its title may be
    for (const store::Item& item : app.session.document.items)
        allowed[item.key].insert(item.title);
    std::set<std::string> sent_to_input;  // texts for the input row, of which an add makes a record
    int serial = 0;

    window.frame(app);
    while (input.remaining_bytes() > 0) {
        const AccessTree& tree = ui::access_tree();
        check(!tree.nodes.empty(), "a frame has a tree");
        const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, tree.nodes.size() - 1);
        const AccessNode node = tree.nodes[at];
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0: {
                // A text ending in a serial of its own, so that every title stays one of a kind.
                std::string text = input.ConsumeRandomLengthString(64) + "\x1e" + std::to_string(++serial);
                const bool taken = ui::access_request(node.key, action_set_text, text);
                check(taken == client_text_acceptable(text), "a text is taken exactly when acceptable");
                if (!taken || node.role != Role::entry)
                    break;
                const int parent = node.parent;
                if (parent >= 0 && tree.nodes[static_cast<std::size_t>(parent)].role == Role::list_item) {
                    // The row is known by its record's key. Its name is no guide: it is the title
                    // as the row began, before a text the same frame gave the field.
                    const std::uint64_t row = tree.nodes[static_cast<std::size_t>(parent)].key;
                    for (const store::Item& item : app.session.document.items)
                        if (row_key(item.key) == row)
                            allowed[item.key].insert(text);
                } else {
                    sent_to_input.insert(text);
                }
                break;
            }
            case 1:
                if (in_records_panel(tree, at))
                    (void)ui::access_request(node.key, action_press);
                break;
            case 2:
                (void)ui::access_request(node.key, action_focus);
                break;
            case 3:
                (void)ui::access_request(node.key, action_scroll_into_view);
                break;
            case 4: {
                // Anything at all: a key no node has, actions that are none or several.
                const std::uint64_t key = input.ConsumeIntegral<std::uint64_t>();
                const std::uint32_t action = input.ConsumeIntegral<std::uint32_t>();
                const bool taken = ui::access_request(key, action, input.ConsumeRandomLengthString(16));
                check(!taken || action == action_press || action == action_focus ||
                          action == action_set_text || action == action_scroll_into_view,
                      "one action a request");
                break;
            }
            case 5:
                // The user deletes a record between a request and the frame that carries it out.
                if (const std::vector<store::Item>& items = app.session.document.items; !items.empty())
                    store::delete_record(
                        app.session,
                        items[input.ConsumeIntegralInRange<std::size_t>(0, items.size() - 1)].key);
                break;
            case 6:
                (void)(input.ConsumeBool() ? store::undo(app.session) : store::redo(app.session));
                break;
            case 7:
                break;
        }
        window.frame(app);

        std::unordered_set<std::uint64_t> keys;
        for (const AccessNode& each : ui::access_tree().nodes)
            check(keys.insert(each.key).second, "no two nodes share a key");
        for (const store::Item& item : app.session.document.items) {
            check(client_text_acceptable(item.title), "a title is valid UTF-8 without NUL");
            auto found = allowed.find(item.key);
            if (found == allowed.end()) {
                // Added from the input row: a trimmed text that a request put there.
                bool from_input = false;
                for (const std::string& text : sent_to_input)
                    from_input =
                        from_input || (!item.title.empty() && text.find(item.title) != std::string::npos);
                check(from_input, "an added record holds what was sent to the input row");
                found = allowed.emplace(item.key, std::set<std::string>{item.title}).first;
            }
            check(found->second.contains(item.title), "a title holds only what was sent to its own field");
        }
    }
    // The queue is left empty for the next input.
    window.frame(app);
    window.frame(app);
    return 0;
}
