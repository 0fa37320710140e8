/*
 * Builds the Russian status lines for a failed or incomplete save and for a start without a loaded
 * list, using only the structs and reasons passed in. A start's line is assembled in order: why
 * the data file was not loaded, where it is now, then where an earlier list lies. The later parts
 * open with "; ", so they make sense only when appended to the first. Empty reasons and unset
 * optionals carry meaning here and choose between wordings.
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
    // Outcomes without a wording of their own break out to the general line after the switch.
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new one.
    switch (unloaded.why) {
        case Outcome::not_a_file:
            return "На месте файла данных не обычный файл, он не прочитан: " +
                   platform::display_path(unloaded.data_file);
        case Outcome::too_large:
            // The limit is spelled out in the text here and again in save_failure_text, so both
            // strings change together; the record limit below comes from the store's constant.
            return "Файл данных больше 512 МБ и не прочитан";
        case Outcome::too_many_records:
            return "В файле данных больше " + std::to_string(store::max_records) + " записей, он не прочитан";
        case Outcome::out_of_memory:
            return "Записям файла данных не хватило памяти, он не прочитан";
        case Outcome::unreadable:
            return "Файл данных не удалось прочитать (" + unloaded.read_error + ")";
        case Outcome::blank:
            return "Файл данных пуст";
        case Outcome::refused:
        case Outcome::missing:
        case Outcome::read:
            break;
    }
    return "Файл данных не прочитан";
}

// An empty reason means that no free name was left for the copy; any other text is passed on
// unchanged.
std::string reason_or_names_taken(const std::string& reason) {
    return reason.empty() ? "все имена для копии заняты" : reason;
}

// Where the file that was not loaded is now.
std::string where_kept(const store::Unloaded& unloaded) {
    // Tested before `kept`, so a failure hides whatever `kept` holds. The optional being set is
    // what counts: an empty string inside it is still a failure, worded as names taken.
    if (unloaded.keep_failed)
        return "; отложить его не удалось (" + reason_or_names_taken(*unloaded.keep_failed) +
               "), сохранение его не заменит";
    if (!unloaded.kept)
        return {};
    const store::KeptFile& kept = *unloaded.kept;
    const std::string name = platform::display_path(kept.file.filename());
    switch (kept.as) {
        case store::KeptFile::As::copy:
            return "; его копия сохранена как " + name;
        // A set `why_no_copy`, even an empty one, tells of a copy that failed first; unset, the
        // second name was already there.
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

// The system's reason is appended as it is, except that data_file_stays ignores it and
// other_file_stays gives an empty one its own wording.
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
        case Step::other_file_stays:
            return "замена файла: файл данных изменила другая программа, а сохранить его в версиях не "
                   "удалось (" +
                   reason_or_names_taken(failure.reason) + "), он останется как есть";
    }
    return failure.reason;
}

std::string not_durable_text(std::string_view reason) {
    return "запись папки на диск не удалась (" + std::string(reason) +
           "): при сбое питания может вернуться прежний файл";
}

std::string place_in_data_folder(const std::filesystem::path& file) {
    // Keeps only the last folder and the name: "/home/u/app_data.json.versions/a.json" is shown
    // from "app_data.json.versions" on.
    return platform::display_path(file.parent_path().filename() / file.filename());
}

std::string version_not_kept_text(std::string_view reason) {
    return "прежний список не сохранён в версиях (" + reason_or_names_taken(std::string(reason)) + ")";
}

std::string other_program_text(const store::SaveOutcome::OtherProgram& other) {
    // Removal is tested first, so `kept` is not looked at then. With neither set, the last line
    // reports the change alone.
    if (other.removed)
        return "Файл данных удалила другая программа; записан список из окна";
    if (other.kept)
        return "Файл данных изменила другая программа; её файл сохранён в версиях: " +
               place_in_data_folder(*other.kept) + " (окно «Версии»)";
    return "Файл данных изменила другая программа";
}

std::string start_problem_text(const store::Loaded& loaded) {
    const std::optional<store::EarlierList>& earlier = loaded.earlier_list;
    // A missing or empty file holds nothing to lose: it is said only where an earlier list is.
    if (!earlier && (!loaded.unloaded || loaded.unloaded->why == Outcome::blank))
        return {};
    // An earlier list gets even a missing or blank file reported: without `unloaded` the line
    // starts with "не найден", and a blank file starts with "пуст" followed by where it was kept.
    std::string text = loaded.unloaded ? why_not_loaded(*loaded.unloaded) + where_kept(*loaded.unloaded)
                                       : "Файл данных не найден";
    // A list in the versions is shown with its folder, a backup by its file name alone.
    if (earlier && earlier->in_versions)
        text += "; прежний список сохранён в версиях: " + place_in_data_folder(earlier->file) +
                " (окно «Версии»)";
    else if (earlier)
        text += "; прежняя резервная копия сохранена как " + platform::display_path(earlier->file.filename());
    return text;
}

}  // namespace ui
