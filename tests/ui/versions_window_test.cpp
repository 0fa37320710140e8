// The versions window: opened by Ctrl+H, it lists the earlier versions of the data file that the
// saves kept, in words; it restores one (Ctrl+Z takes that back) and removes a pinned one, and it
// is used by keyboard alone. The versions are made as the program makes them, by saving.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frame_harness.h"
#include "store/store.h"
#include "ui/access.h"

namespace ui {

namespace {

std::string notice(const FrameHarness& ui) {
    return ui.app.notice && ui.app.notice->until > ui.now() ? ui.app.notice->text : std::string();
}

std::vector<std::string> titles(const App& app) {
    std::vector<std::string> out;
    for (const store::Item& item : app.session.document.items)
        out.push_back(item.title);
    return out;
}

// The list becomes these titles and is saved: each save after the first keeps the file it
// replaces as a version.
void save_list(FrameHarness& ui, const std::vector<std::string>& list) {
    store::DataEnvelope& document = ui.app.session.document;
    document.items.clear();
    for (const std::string& title : list)
        document.items.push_back(store::Item{document.next_id++, title});
    store::note_change(ui.app.session);
    ASSERT_TRUE(store::save(ui.app.session).saved());
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void open_versions(FrameHarness& ui) {
    ui.press(Key::h, mod_ctrl);
    ui.frame();
}

// A version's row as screen readers find it: its name, its lines and its buttons.
struct VersionRow {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> buttons;
    std::vector<const AccessNode*> button_nodes;
    std::vector<const AccessNode*> nodes;  // its lines and buttons
};

std::vector<VersionRow> version_rows() {
    const std::vector<AccessNode>& nodes = access_tree().nodes;
    int list = -1;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].role == Role::list && nodes[i].name == "Список версий")
            list = static_cast<int>(i);
    std::vector<VersionRow> rows;
    if (list < 0)
        return rows;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent == list && nodes[i].role == Role::list_item)
            rows.push_back({nodes[i].name, {}, {}, {}, {}});
        else if (!rows.empty() && nodes[static_cast<std::size_t>(nodes[i].parent)].parent == list) {
            rows.back().nodes.push_back(&nodes[i]);
            if (nodes[i].role == Role::label)
                rows.back().lines.push_back(nodes[i].name);
            else if (nodes[i].role == Role::push_button) {
                rows.back().buttons.push_back(nodes[i].name);
                rows.back().button_nodes.push_back(&nodes[i]);
            }
        }
    }
    return rows;
}

// "42 от 05.01.2027 14:29:30": the row's version as its name and its buttons' names say it.
std::string numbered(const VersionRow& row) {
    return row.name.substr(std::string("Версия ").size());
}

// The row that says `words` among its lines.
const VersionRow* row_saying(const std::vector<VersionRow>& rows, const std::string& words) {
    for (const VersionRow& row : rows)
        for (const std::string& line : row.lines)
            if (line == words)
                return &row;
    return nullptr;
}

// Clicks the button of the row that says `words` whose name begins with `action`.
void press_in_row(FrameHarness& ui, const std::string& words, const std::string& action) {
    const std::vector<VersionRow> rows = version_rows();
    const VersionRow* row = row_saying(rows, words);
    ASSERT_NE(row, nullptr) << "no version says " << words;
    for (const AccessNode* button : row->button_nodes) {
        if (button->name.starts_with(action)) {
            ui.click_at(
                ImVec2((button->min.x + button->max.x) * 0.5f, (button->min.y + button->max.y) * 0.5f));
            ui.frame();
            return;
        }
    }
    FAIL() << "no button " << action << " in the version that says " << words;
}

std::string focused() {
    for (const AccessNode& node : access_tree().nodes)
        if (node.key == access_focus())
            return node.name;
    return {};
}

const std::regex time_shown(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");

TEST(VersionsWindow, ListsTheVersionsNewestFirstWithTheirTimeRecordsTitlesAndWhy) {
    FrameHarness ui;
    ui.frame();
    open_versions(ui);
    EXPECT_TRUE(ui.find_if_seen("Версий пока нет.", WidgetKind::label));
    ui.press(Key::escape);

    // The oldest, under a name of the store's form: a time of its own.
    const std::filesystem::path folder = store::versions_folder(store::data_file_path());
    std::filesystem::create_directories(folder);
    store::DataEnvelope january;
    january.items = {store::Item{1, "из январской версии"}};
    write_file(folder / "000001-20270105-142930.saved.1.json", store::serialize_envelope(january));

    // A list of each size saved in turn: each save keeps the list before it.
    const std::string long_title = "Очень длинный заголовок записи, который не помещается в строку";
    const struct {
        std::size_t records;
        const char* count;  // how the window says it
        const char* first_titles;
    } saved[] = {
        {1, "1 запись", "«1.1»"},
        {2, "2 записи", "«2.1», «2.2»"},
        {4, "4 записи",
         "«Очень длинный заголовок записи,…», «Очень длинный заголовок записи,…», «Очень длинный "
         "заголовок записи,…»"},
        {5, "5 записей", "«5.1», «5.2», «5.3»"},
        {11, "11 записей", "«11.1», «11.2», «11.3»"},
        {12, "12 записей", "«12.1», «12.2», «12.3»"},
        {14, "14 записей", "«14.1», «14.2», «14.3»"},
        {21, "21 запись", "«21.1», «21.2», «21.3»"},
        {22, "22 записи", "«22.1», «22.2», «22.3»"},
        {111, "111 записей", "«111.1», «111.2», «111.3»"},
        {0, "0 записей", nullptr},
    };
    for (const auto& list : saved) {
        std::vector<std::string> list_titles;
        for (std::size_t i = 1; i <= list.records; ++i)
            list_titles.push_back(std::to_string(list.records) + "." + std::to_string(i));
        if (list.records == 4)
            std::fill_n(list_titles.begin(), 3, long_title);
        save_list(ui, list_titles);
    }
    save_list(ui, {"на месте"});

    open_versions(ui);
    const std::vector<VersionRow> rows = version_rows();
    ASSERT_EQ(rows.size(), std::size(saved) + 1);
    for (std::size_t i = 0; i < std::size(saved); ++i) {
        const auto& list = saved[std::size(saved) - 1 - i];  // newest first
        const VersionRow& row = rows[i];
        SCOPED_TRACE(list.count);
        ASSERT_GE(row.lines.size(), 3u);
        EXPECT_TRUE(std::regex_match(row.lines[0], time_shown)) << row.lines[0];
        EXPECT_TRUE(std::regex_match(row.name, std::regex("Версия [0-9]+ от " + row.lines[0]))) << row.name;
        std::vector<std::string> lines = {row.lines[0], list.count, "перед сохранением"};
        if (list.first_titles != nullptr)
            lines.push_back(list.first_titles);
        EXPECT_EQ(row.lines, lines);
        EXPECT_EQ(row.buttons, std::vector<std::string>{"Восстановить версию " + numbered(row)});
    }
    EXPECT_TRUE(rows.back().name.ends_with(" от 05.01.2027 14:29:30")) << rows.back().name;
    // Versions kept within one second are told apart by their numbers.
    std::set<std::string> names;
    for (const VersionRow& row : rows)
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(rows.back().lines, (std::vector<std::string>{"05.01.2027 14:29:30", "1 запись",
                                                           "перед сохранением", "«из январской версии»"}));

    // Every line and button stands inside the window: a line too long for it is cut there.
    ImGuiWindow* window = ImGui::FindWindowByName("Версии");
    ASSERT_NE(window, nullptr);
    for (const VersionRow& row : rows) {
        for (const AccessNode* node : row.nodes) {
            SCOPED_TRACE(node->name);
            EXPECT_GE(node->min.x, window->InnerRect.Min.x);
            EXPECT_LE(node->max.x, window->InnerRect.Max.x);
        }
    }
}

TEST(VersionsWindow, SaysWhyEachWasKeptAndRemovesOnlyPinnedOnes) {
    FrameHarness ui;
    save_list(ui, {"молоко"});
    // The list as a run loaded it, replaced by that run's first save.
    ui.app.session = store::load_session().session;
    save_list(ui, {"молоко", "хлеб"});
    // A clear pins the list it took away.
    store::clear_records(ui.app.session);
    ASSERT_TRUE(store::save(ui.app.session).saved());
    // Another program's file where the data file was: pinned, and no list the program reads.
    write_file(store::data_file_path(), "не список");
    save_list(ui, {"сыр"});

    ui.frame();
    open_versions(ui);
    std::vector<VersionRow> rows = version_rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string when = rows[0].lines.at(0);
    EXPECT_EQ(rows[0].lines, (std::vector<std::string>{when, "не читается программой",
                                                       "файл другой программы, закреплена"}));
    EXPECT_EQ(rows[0].buttons, std::vector<std::string>{"Удалить версию " + numbered(rows[0])});
    EXPECT_EQ(rows[1].lines,
              (std::vector<std::string>{rows[1].lines.at(0), "2 записи", "перед очисткой списка, закреплена",
                                        "«молоко», «хлеб»"}));
    EXPECT_EQ(rows[1].buttons, (std::vector<std::string>{"Восстановить версию " + numbered(rows[1]),
                                                         "Удалить версию " + numbered(rows[1])}));
    EXPECT_EQ(rows[2].lines,
              (std::vector<std::string>{rows[2].lines.at(0), "1 запись", "список при запуске", "«молоко»"}));
    EXPECT_EQ(rows[2].buttons, std::vector<std::string>{"Восстановить версию " + numbered(rows[2])});

    press_in_row(ui, "перед очисткой списка, закреплена", "Удалить");
    EXPECT_EQ(notice(ui), "Версия удалена");
    ui.frame();
    rows = version_rows();
    EXPECT_EQ(row_saying(rows, "перед очисткой списка, закреплена"), nullptr);
    EXPECT_NE(row_saying(rows, "файл другой программы, закреплена"), nullptr);

    // A folder in the version's place, behind the window's back: the removal says why it failed.
    for (const store::Version& version : store::list_versions(store::data_file_path())) {
        if (version.why == store::VersionWhy::other_program) {
            std::filesystem::remove(version.file);
            std::filesystem::create_directories(version.file / "inside");
        }
    }
    press_in_row(ui, "файл другой программы, закреплена", "Удалить");
    EXPECT_TRUE(ui.app.error_text.starts_with("Версию не удалось удалить: ")) << ui.app.error_text;
    EXPECT_GT(ui.app.error_text.size(), std::string("Версию не удалось удалить: ").size());
}

TEST(VersionsWindow, RestoresAVersionWhichCtrlZTakesBack) {
    FrameHarness ui;
    save_list(ui, {"молоко", "хлеб"});
    save_list(ui, {"сыр"});
    ui.frame();
    open_versions(ui);
    const std::vector<VersionRow> rows = version_rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::string when = rows[0].lines.at(0);

    press_in_row(ui, "2 записи", "Восстановить");
    EXPECT_EQ(titles(ui.app), (std::vector<std::string>{"молоко", "хлеб"}));
    EXPECT_EQ(notice(ui), "Восстановлена версия от " + when);
    EXPECT_TRUE(ui.find_if_seen(notice(ui), WidgetKind::label));  // in the status bar
    EXPECT_TRUE(ui.app.session.dirty);                            // the automatic save writes it
    press_in_row(ui, "2 записи", "Восстановить");
    EXPECT_EQ(notice(ui), "Этот список уже на месте");

    ui.press(Key::z, mod_ctrl);
    EXPECT_EQ(titles(ui.app), std::vector<std::string>{"сыр"});
    EXPECT_EQ(notice(ui), "Отменено: восстановление версии");
    EXPECT_TRUE(ui.find_if_seen(notice(ui), WidgetKind::label));
    ui.press(Key::y, mod_ctrl);
    EXPECT_EQ(titles(ui.app), (std::vector<std::string>{"молоко", "хлеб"}));
    EXPECT_EQ(notice(ui), "Повторено: восстановление версии");

    // A save while the window is open keeps the list it replaces, and the window lists it.
    ASSERT_TRUE(store::save(ui.app.session).saved());
    ui.frame();
    ASSERT_EQ(version_rows().size(), 2u);
    EXPECT_EQ(version_rows()[0].lines.at(1), "1 запись");
}

TEST(VersionsWindow, SaysWhatARestoreCouldNotRead) {
    FrameHarness ui;
    save_list(ui, {"первая"});
    save_list(ui, {"вторая", "третья"});
    save_list(ui, {"четвёртая"});
    ui.frame();
    open_versions(ui);
    const std::vector<store::Version> versions = store::list_versions(store::data_file_path());
    ASSERT_EQ(versions.size(), 2u);

    // Changed and removed behind the window's back: the window lists what it read, until a save,
    // a restore or a removal.
    write_file(versions[0].file, "не список");
    ui.frame();
    press_in_row(ui, "2 записи", "Восстановить");
    EXPECT_EQ(ui.app.error_text, "Версия не читается программой");
    std::filesystem::remove(versions[1].file);
    ui.frame();
    press_in_row(ui, "1 запись", "Восстановить");
    EXPECT_TRUE(ui.app.error_text.starts_with("Версию не удалось прочитать")) << ui.app.error_text;
    EXPECT_EQ(titles(ui.app), std::vector<std::string>{"четвёртая"});

    // Closed and opened again, it lists them anew.
    ui.press(Key::escape);
    std::filesystem::remove(versions[0].file);
    open_versions(ui);
    EXPECT_TRUE(ui.find_if_seen("Версий пока нет.", WidgetKind::label));
}

// Twenty versions and a pinned one at the smallest window: the rows scroll inside it, Tab reaches
// the last one's button and scrolls it into view, Space presses it, Escape closes the window.
TEST(VersionsWindow, StaysInsideTheSmallestWindowAndIsUsedByKeyboardAlone) {
    FrameHarness ui;
    ImGui::GetIO().DisplaySize = ImVec2(720.0f, 480.0f);
    save_list(ui, {"старейшая"});
    store::clear_records(ui.app.session);
    ASSERT_TRUE(store::save(ui.app.session).saved());
    for (int i = 1; i <= 24; ++i)
        save_list(ui, {"список " + std::to_string(i)});
    ui.frame();
    ui.frame();
    ASSERT_EQ(focused(), "Новая запись");

    open_versions(ui);
    ui.frame();
    EXPECT_EQ(focused(), "Закрыть");
    ImGuiWindow* window = ImGui::FindWindowByName("Версии");
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, 480.0f);
    EXPECT_LE(window->Pos.x + window->Size.x, 720.0f);

    // The pinned one is the oldest: the last row.
    const std::vector<VersionRow> rows = version_rows();
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows.back().lines.at(2), "перед очисткой списка, закреплена");
    ASSERT_EQ(rows.back().button_nodes.size(), 2u);
    const std::uint64_t last_restore = rows.back().button_nodes[0]->key;
    const std::uint64_t restore_above = rows[rows.size() - 2].button_nodes.at(0)->key;
    EXPECT_GT(rows.back().button_nodes[0]->min.y, window->InnerRect.Max.y);  // out of view at first
    bool reached = false;
    for (int i = 0; i < 100 && !reached; ++i) {
        ui.press(Key::tab);
        ui.frame();
        reached = access_focus() == last_restore;
    }
    ASSERT_TRUE(reached);
    const AccessNode* button = nullptr;
    for (const AccessNode& node : access_tree().nodes)
        if (node.key == last_restore)
            button = &node;
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->min.y, window->InnerRect.Min.y);
    EXPECT_LE(button->max.y, window->InnerRect.Max.y);

    // Up and Down: the same button of the version above, and back.
    ui.press(Key::up);
    ui.frame();
    EXPECT_EQ(access_focus(), restore_above);
    ui.press(Key::down);
    ui.frame();
    EXPECT_EQ(access_focus(), last_restore);

    ui.press(Key::space);
    ui.frame();
    EXPECT_EQ(titles(ui.app), std::vector<std::string>{"старейшая"});
    EXPECT_EQ(access_focus(), last_restore);

    // Its "Удалить" next; once the version is gone the focus stays in the window, on what took
    // its place.
    ui.press(Key::tab);
    ui.frame();
    EXPECT_EQ(focused(), "Удалить версию " + numbered(rows.back()));
    ui.press(Key::space);
    ui.frame();
    EXPECT_EQ(notice(ui), "Версия удалена");
    EXPECT_EQ(row_saying(version_rows(), "перед очисткой списка, закреплена"), nullptr);
    EXPECT_TRUE(focused().starts_with("Восстановить версию ")) << focused();

    ui.press(Key::escape);
    ui.frame();
    EXPECT_FALSE(ui.find_if_seen("Восстановить", WidgetKind::button));
    EXPECT_EQ(focused(), "Новая запись");  // the control that had it before the window opened
}

// Opened while the input row is being edited, the window takes the keyboard with the focus: Space
// presses its close button instead of typing into the row, whose draft stays.
TEST(VersionsWindow, TakesTheKeyboardFromAFieldBeingEdited) {
    FrameHarness ui;
    ui.frame();
    ui.type("черновик");
    ui.frame();
    ASSERT_EQ(ui.app.new_title, "черновик");
    open_versions(ui);
    ASSERT_EQ(focused(), "Закрыть");
    ImGui::GetIO().AddInputCharactersUTF8(" ");  // as the shell hands it over with the key
    ui.press(Key::space);
    ui.frame();
    EXPECT_FALSE(ui.find_if_seen("Версий пока нет.", WidgetKind::label));
    EXPECT_EQ(ui.app.new_title, "черновик");
}

}  // namespace

}  // namespace ui
