#pragma once
// What the window does with what the store did: a save, an add, a close, each with the status
// bar's lines and notices (their words: ui/words.h).

struct App;

namespace ui {

// The explicit save: the notice "Сохранено" (or "Сохранено, но " and what it could not promise) or
// "Ошибка сохранения: ..." until now + 3.5 s. A success answers a refused close.
void save_now(App& app, double now);
// The automatic save, which speaks only of what went wrong, on the error line.
void save_automatically(App& app);
// The input row's text as a record; where it holds nothing but white space, the error line says
// so and the text stays.
void add_from_input(App& app);
// answer_close_request (ui.h) is here too: a close answers with a save.

}  // namespace ui
