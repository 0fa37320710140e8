#include "ui/outcomes.h"

#include <optional>
#include <string>

#include "app.h"
#include "ui/ui.h"
#include "ui/words.h"

namespace ui {

namespace {

// What a save that went through could not promise: the folder on the disk, the version kept.
std::optional<std::string> but_text(const store::SaveOutcome& saved) {
    std::optional<std::string> text;
    if (saved.not_durable)
        text = not_durable_text(*saved.not_durable);
    if (saved.version_not_kept)
        text = (text ? *text + "; " : std::string()) + version_not_kept_text(*saved.version_not_kept);
    return text;
}

// Another program's file, found by a save of either kind: a lasting line, since it tells where
// that program's list went.
void tell_other_program(App& app, const store::SaveOutcome& saved) {
    if (saved.other_program && saved.saved())
        app.error_text = other_program_text(*saved.other_program);
}

}  // namespace

void save_now(App& app, double now) {
    const store::SaveOutcome saved = store::save(app.session);
    if (!saved.saved()) {
        app.notice = Notice{"Ошибка сохранения: " + save_failure_text(*saved.failure), now + notice_seconds};
        return;
    }
    app.close_warning.clear();  // it said the changes were not saved
    const std::optional<std::string> but = but_text(saved);
    app.notice = Notice{but ? "Сохранено, но " + *but : "Сохранено", now + notice_seconds};
    tell_other_program(app, saved);
}

void save_automatically(App& app) {
    const store::SaveOutcome saved = store::save(app.session);
    if (saved.saved()) {
        app.close_warning.clear();
        if (const std::optional<std::string> but = but_text(saved))
            app.error_text = "Автосохранение: сохранено, но " + *but;
        tell_other_program(app, saved);
    } else {
        app.error_text = "Автосохранение: " + save_failure_text(*saved.failure);
    }
}

void add_from_input(App& app) {
    // Emptying new_title also makes follow_emptied_input drop the copy ImGui keeps while the field
    // is edited.
    if (store::add_record(app.session, app.new_title))
        app.new_title.clear();
    else
        app.error_text = "Введите текст записи";
}

// Empty means the window stays open; a Failure lets it close with the changes lost.
std::optional<Result<void>> answer_close_request(App& app) {
    if (!app.session.dirty)
        return Result<void>{};
    const store::SaveOutcome saved = store::save(app.session);
    if (saved.saved())
        return Result<void>{};
    const std::string message = save_failure_text(*saved.failure);
    // A standing warning means the user has already been told, so a second failed close goes
    // through.
    if (!app.close_warning.empty())
        return Result<void>{Failure{message}};
    app.close_warning =
        "Изменения не сохранены (" + message + "); закрытие ещё раз завершит программу без них";
    return std::nullopt;
}

}  // namespace ui
