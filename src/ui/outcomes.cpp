/*
 * Saves the session or adds a record and turns the result into window messages. The three save
 * paths share close_warning: a close whose save fails sets it, and a later explicit or automatic
 * save that succeeds clears it.
 */
#include "ui/outcomes.h"

#include <string>

#include "app.h"
#include "ui/ui.h"
#include "ui/words.h"

namespace ui {

void save_now(App& app, double now) {
    const store::SaveOutcome saved = store::save(app.session);
    if (!saved.saved()) {
        app.notice = Notice{"Ошибка сохранения: " + save_failure_text(*saved.failure), now + notice_seconds};
        return;
    }
    app.close_warning.clear();  // it said the changes were not saved
    app.notice =
        Notice{saved.not_durable ? "Сохранено, но " + not_durable_text(*saved.not_durable) : "Сохранено",
               now + notice_seconds};
}

void save_automatically(App& app) {
    const store::SaveOutcome saved = store::save(app.session);
    if (saved.saved()) {
        app.close_warning.clear();
        if (saved.not_durable)
            app.error_text = "Автосохранение: сохранено, но " + not_durable_text(*saved.not_durable);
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
