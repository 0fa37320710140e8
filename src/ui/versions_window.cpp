// The versions window's contents: the earlier versions of the data file (store/versions.h), newest
// first, each with its time, its records, its first titles and why it was kept, a button that
// restores it and, on a pinned one, one that removes it. Its command (ui/commands.cpp) opens it.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/words.h"
#include "utf8.h"

namespace ui {

namespace {

constexpr float details_size = 13.0f;
// The rows' width; their height stops at this share of the main window's, and the rest scrolls,
// so that however many versions are pinned the window stays inside the main one.
constexpr float rows_width = 520.0f;
constexpr float rows_height_share = 0.6f;
// A title longer than this is cut, so that the first titles of a version share their line.
constexpr std::size_t title_characters = 32;

struct WhyWords {
    store::VersionWhy why;
    const char* words;
};
constexpr WhyWords why_words[] = {
    {store::VersionWhy::saved, "перед сохранением"},
    {store::VersionWhy::loaded, "список при запуске"},
    {store::VersionWhy::before_clear, "перед очисткой списка"},
    {store::VersionWhy::earlier_backup, "прежняя резервная копия"},
    {store::VersionWhy::other_program, "файл другой программы"},
};

std::string why_text(const store::Version& version) {
    std::string text;
    for (const WhyWords& row : why_words)
        if (row.why == version.why)
            text = row.words;
    return version.pinned ? text + ", закреплена" : text;
}

// "20270105-142930" as people read it: "05.01.2027 14:29:30"; a stamp of another form as it is.
std::string when_text(std::string_view stamp) {
    if (stamp.size() != 15 || stamp[8] != '-')
        return std::string(stamp);
    const auto part = [stamp](std::size_t at, std::size_t length) {
        return std::string(stamp.substr(at, length));
    };
    return part(6, 2) + "." + part(4, 2) + "." + part(0, 4) + " " + part(9, 2) + ":" + part(11, 2) + ":" +
           part(13, 2);
}

// "1 запись", "3 записи", "5 записей", "21 запись", "11 записей".
std::string records_text(const std::optional<std::uint64_t>& records) {
    if (!records)
        return "не читается программой";
    const std::uint64_t ones = *records % 10, tens = *records % 100 / 10;
    const char* word = tens == 1                ? "записей"
                       : ones == 1              ? "запись"
                       : ones >= 2 && ones <= 4 ? "записи"
                                                : "записей";
    return std::to_string(*records) + " " + word;
}

// A title on one line, cut after `title_characters` characters.
std::string shown_title(std::string_view title) {
    std::string shown;
    std::size_t i = 0;
    for (std::size_t characters = 0; i < title.size() && characters < title_characters; ++characters) {
        const std::size_t length = std::max<std::size_t>(1, decode_utf8(title, i).length);
        // A hand-written file may hold line breaks and tabs in a title.
        if (static_cast<unsigned char>(title[i]) < 0x20)
            shown += ' ';
        else
            shown.append(title.substr(i, length));
        i += length;
    }
    if (i < title.size()) {
        shown.erase(shown.find_last_not_of(' ') + 1);
        shown += "…";
    }
    return shown;
}

std::string titles_text(const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& title : titles)
        text.append(text.empty() ? "«" : ", «").append(shown_title(title)).append("»");
    return text;
}

struct Metrics {
    ImFont* body = nullptr;
    ImFont* details = nullptr;
    float first_line = 0.0f;  // the time, the records and the buttons
    float gap = 0.0f;         // between two lines of a version
    float between = 0.0f;     // between two versions, a rule in its middle
};

Metrics metrics() {
    Metrics m;
    m.body = ui_font(body_text_size);
    m.details = ui_font(details_size);
    m.first_line = std::max(button_height(), m.body->FontSize);
    m.gap = pt(2.0f);
    m.between = std::floor(pt(14.0f));
    return m;
}

float version_height(const Metrics& m, const store::Version& version) {
    const float details_line = m.gap + m.details->FontSize;
    return m.first_line + details_line + (version.first_titles.empty() ? 0.0f : details_line);
}

struct Action {
    enum class What { restore, remove };
    What what = What::restore;
    std::size_t index = 0;
};

// One version's lines and buttons from `top_left`; the action its buttons asked for, if any.
std::optional<Action> version_row(const Metrics& m, const store::Version& version, std::size_t index,
                                  ImVec2 top_left, float width) {
    const std::string when = when_text(version.kept_at);
    // Known by its number, apart from the records' rows, whose keys count up from 1.
    // Its number in the names too: versions kept within one second share their time.
    const std::string named = std::to_string(version.number) + " от " + when;
    access_open(Role::list_item, "Версия " + named, (std::uint64_t{1} << 63) | version.number);
    ImGui::PushID(std::to_string(version.number).c_str());
    std::optional<Action> asked;

    const bool restorable = version.records.has_value();
    const ImVec2 restore_size = button_size("Восстановить"), remove_size = button_size("Удалить");
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float buttons_width =
        (restorable ? restore_size.x + spacing : 0.0f) + (version.pinned ? remove_size.x + spacing : 0.0f);

    // The lines first, then the buttons at the first line's right end: screen readers and Tab take
    // them in that order.
    Row row = begin_row(top_left, width, m.first_line);
    place_left(row, label_size(when, m.body));
    label(when, m.body, ImGui::GetColorU32(ImGuiCol_Text));
    const std::string records = records_text(version.records);
    place_left(row, label_size(records, m.body));
    label(records, m.body, secondary_grey, row.right - buttons_width - ImGui::GetCursorScreenPos().x);

    float y = top_left.y + m.first_line + m.gap;
    ImGui::SetCursorScreenPos(ImVec2(top_left.x, y));
    label(why_text(version), m.details, secondary_grey, width);
    if (!version.first_titles.empty()) {
        y += m.details->FontSize + m.gap;
        ImGui::SetCursorScreenPos(ImVec2(top_left.x, y));
        label(titles_text(version.first_titles), m.details, ImGui::GetColorU32(ImGuiCol_Text), width);
    }

    Row buttons = begin_row(ImVec2(top_left.x + width - buttons_width + spacing, top_left.y), buttons_width,
                            m.first_line);
    if (restorable) {
        place_left(buttons, restore_size);
        access_name_next({"Восстановить версию ", named});
        if (button("Восстановить"))
            asked = Action{Action::What::restore, index};
    }
    if (version.pinned) {
        place_left(buttons, remove_size);
        access_name_next({"Удалить версию ", named});
        if (button("Удалить"))
            asked = Action{Action::What::remove, index};
    }
    ImGui::PopID();
    access_close();
    return asked;
}

// What was done is a notice; what could not be, the error line, as for a save.
void tell(App& app, std::string text) {
    app.notice = Notice{std::move(text), ImGui::GetTime() + notice_seconds};
}

void tell_restored(App& app, const store::RestoreOutcome& outcome, const std::string& when) {
    switch (outcome.what) {
        case store::Restored::restored:
            return tell(app, "Восстановлена версия от " + when);
        case store::Restored::same_list:
            return tell(app, "Этот список уже на месте");
        case store::Restored::not_a_list:
            app.error_text = "Версия не читается программой";
            return;
        case store::Restored::unreadable:
            app.error_text = outcome.why.empty() ? "Версию не удалось прочитать"
                                                 : "Версию не удалось прочитать: " + outcome.why;
            return;
    }
}

void carry_out(App& app, const Action& action) {
    const store::Version& version = app.versions[action.index];
    if (action.what == Action::What::restore)
        tell_restored(app, store::restore_version(app.session, version), when_text(version.kept_at));
    else if (const Result<void> removed = store::remove_version(version); removed)
        tell(app, "Версия удалена");
    else
        app.error_text = "Версию не удалось удалить: " + removed.error();
    app.versions_listed_at.reset();
}

}  // namespace

void versions_contents(App& app) {
    // Listed when the window opens and once the versions may have changed, never every frame.
    if (ImGui::IsWindowAppearing() || app.versions_listed_at != app.session.saves) {
        app.versions = store::list_versions(store::data_file_path());
        app.versions_listed_at = app.session.saves;
    }
    const Metrics m = metrics();
    if (app.versions.empty()) {
        label("Версий пока нет.", m.body, ImGui::GetColorU32(ImGuiCol_Text));
        return;
    }
    label("Новые сверху. Закреплённые версии программа сама не удаляет.", m.details, secondary_grey);

    float rows_height = -m.between;
    for (const store::Version& version : app.versions)
        rows_height += version_height(m, version) + m.between;
    const float most = std::max(version_height(m, app.versions.front()) + m.between,
                                std::floor(ImGui::GetMainViewport()->WorkSize.y * rows_height_share));
    // The keyboard's moves are the program's own (ui/keyboard.cpp), not ImGui's.
    ImGui::BeginChild("##versions", ImVec2(pt(rows_width), std::min(rows_height, most)), false,
                      ImGuiWindowFlags_NoNavInputs);
    access_open(Role::list, "Список версий", 0);
    const float width = ImGui::GetContentRegionAvail().x;
    ImVec2 top_left = ImGui::GetCursorScreenPos();
    std::optional<Action> asked;
    for (std::size_t i = 0; i < app.versions.size(); ++i) {
        const store::Version& version = app.versions[i];
        if (i > 0) {
            const float rule_y = std::floor(top_left.y - m.between * 0.5f);
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(top_left.x, rule_y),
                                                      ImVec2(top_left.x + width, rule_y + 1.0f),
                                                      ImGui::GetColorU32(ImGuiCol_Separator));
        }
        if (std::optional<Action> row_asked = version_row(m, version, i, top_left, width))
            asked = row_asked;
        top_left.y += version_height(m, version) + m.between;
    }
    access_close();
    ImGui::EndChild();

    // Carried out after the rows, so that the list never changes under its own loop.
    if (asked)
        carry_out(app, *asked);
}

}  // namespace ui
