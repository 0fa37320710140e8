/*
 * Turns the store's result structs into Russian status lines. A start's message is joined from up
 * to three clauses: why the data file was not loaded, where it is now, and where an earlier backup
 * went. The later clauses carry their own leading "; ", so an absent one leaves no stray
 * separator. A failed save becomes a single phrase chosen by its step.
 */
#include "ui/words.h"

#include <string>

#include "platform/system.h"

namespace ui {

namespace {

using Step = store::SaveOutcome::Step;
using Outcome = store::DataFileRead::Outcome;

// Why a data file that was there was not loaded.
std::string why_not_loaded(const store::Unloaded& unloaded) {
    switch (unloaded.why) {
        case Outcome::not_a_file:
            return "На месте файла данных не обычный файл, он не прочитан: " +
                   platform::display_path(unloaded.data_file);
        case Outcome::too_large:
            return "Файл данных больше 512 МБ и не прочитан";
        case Outcome::too_many_records:
            return "В файле данных больше " + std::to_string(store::max_records) + " записей, он не прочитан";
        case Outcome::out_of_memory:
            return "Записям файла данных не хватило памяти, он не прочитан";
        case Outcome::unreadable:
            return "Файл данных не удалось прочитать (" + unloaded.read_error + ")";
        case Outcome::blank:
            return "Файл данных пуст";
        // These outcomes have no wording of their own and fall through to the general sentence
        // after the switch.
        case Outcome::refused:
        case Outcome::missing:
        case Outcome::read:
            break;
    }
    return "Файл данных не прочитан";
}

// An empty reason is worded as every candidate name being in use, so a caller with any other
// failure must pass some text.
std::string reason_or_names_taken(const std::string& reason) {
    return reason.empty() ? "все имена для копии заняты" : reason;
}

// Where the file that was not loaded is now.
std::string where_kept(const store::Unloaded& unloaded) {
    // Presence is tested, not content: a failure holding an empty string still counts. It also
    // wins over `kept`, which is then not looked at.
    if (unloaded.keep_failed)
        return "; отложить его не удалось (" + reason_or_names_taken(*unloaded.keep_failed) +
               "), сохранение его не заменит";
    if (!unloaded.kept)
        return {};
    const store::KeptFile& kept = *unloaded.kept;
    // Only the file name is shown, without its folder, to keep the line short.
    const std::string name = platform::display_path(kept.file.filename());
    switch (kept.as) {
        case store::KeptFile::As::copy:
            return "; его копия сохранена как " + name;
        case store::KeptFile::As::second_name:
            // Not called a copy: until a save replaces the data file, a change made in it in place
            // is a change of the kept file too.
            return (kept.why_no_copy
                        ? "; копию сделать не удалось (" + reason_or_names_taken(*kept.why_no_copy) +
                              "), у него теперь второе имя "
                        : std::string("; у него уже есть второе имя ")) +
                   name + " (это тот же файл, а не копия)";
        case store::KeptFile::As::moved:
            return "; он перенесён в " + name;
    }
    return {};
}

}  // namespace

// The size and data_file_stays steps explain themselves and ignore `failure.reason`; the others
// append it.
std::string save_failure_text(const store::SaveOutcome::Failure& failure) {
    switch (failure.step) {
        case Step::size:
            return "размер файла: текст списка больше 512 МБ, такой файл программа не прочтёт при запуске";
        case Step::create:
            return "создание файла: " + failure.reason;
        case Step::write:
            return "запись: " + failure.reason;
        case Step::replace:
            return "замена файла: " + failure.reason;
        case Step::data_file_stays:
            return "замена файла: прежний файл данных не прочитан и не отложен, он останется как есть";
    }
    return failure.reason;
}

std::string not_durable_text(std::string_view reason) {
    // The view is copied into a string because `+` does not join a std::string and a string_view
    // in C++20.
    return "запись папки на диск не удалась (" + std::string(reason) +
           "): при сбое питания может вернуться прежний файл";
}

// For example, a blank file with nothing kept and an earlier backup named "b" gives "Файл данных
// пуст; прежняя резервная копия сохранена как b"; without that backup the result is empty, meaning
// nothing to report.
std::string start_problem_text(const store::Unloaded& unloaded) {
    // An empty file holds nothing to lose: it is said only where an earlier backup is there.
    if (unloaded.why == Outcome::blank && !unloaded.earlier_backup)
        return {};
    std::string text = why_not_loaded(unloaded) + where_kept(unloaded);
    if (unloaded.earlier_backup)
        text += "; прежняя резервная копия сохранена как " +
                platform::display_path(unloaded.earlier_backup->filename());
    return text;
}

}  // namespace ui
