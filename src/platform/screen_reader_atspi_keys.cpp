// A shortcut's keys named as GTK's accelerators name them: screen readers read ATK's keybindings
// through GTK's accelerator parser.
#include "platform/screen_reader_atspi_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>
#include <system_error>

namespace platform::atspi {

namespace {

struct Name {
    std::string_view ours;
    std::string_view gtk;
};

constexpr Name modifiers[] = {
    {"ctrl", "<Control>"}, {"control", "<Control>"}, {"shift", "<Shift>"},
    {"alt", "<Alt>"},      {"super", "<Super>"},
};

// The keys keys.h has beyond letters and digits, under the names a shortcut may give them.
constexpr Name named_keys[] = {
    {"space", "space"},    {"enter", "Return"},   {"return", "Return"},       {"tab", "Tab"},
    {"esc", "Escape"},     {"escape", "Escape"},  {"backspace", "BackSpace"}, {"delete", "Delete"},
    {"del", "Delete"},     {"insert", "Insert"},  {"ins", "Insert"},          {"left", "Left"},
    {"right", "Right"},    {"up", "Up"},          {"down", "Down"},           {"home", "Home"},
    {"end", "End"},        {"pageup", "Page_Up"}, {"pgup", "Page_Up"},        {"pagedown", "Page_Down"},
    {"pgdn", "Page_Down"},
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b,
        [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
}

std::string_view gtk_name(std::span<const Name> names, std::string_view ours) {
    const auto found =
        std::ranges::find_if(names, [&](const Name& name) { return same_ignoring_case(name.ours, ours); });
    return found == names.end() ? std::string_view{} : found->gtk;
}

// GTK names a letter's key by the small letter, and F1 to F12 as written.
std::string gtk_key(std::string_view key) {
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
    if (key.size() > 1 && (key[0] == 'F' || key[0] == 'f')) {
        int number = 0;
        const char* end = key.data() + key.size();
        const auto [stop, error] = std::from_chars(key.data() + 1, end, number);
        if (error == std::errc{} && stop == end && number >= 1 && number <= 12)
            return std::string("F").append(std::to_string(number));  // not "F" + …: g++ 12's -Wrestrict
    }
    return std::string(gtk_name(named_keys, key));
}

}  // namespace

std::string atk_keybinding(std::string_view shortcut) {
    std::string keys;
    std::string_view rest = shortcut;
    // Each "+" that has something before it ends a modifier; what is left is the key.
    for (std::size_t plus = rest.find('+'); plus != std::string_view::npos && plus > 0;
         plus = rest.find('+')) {
        const std::string_view modifier = gtk_name(modifiers, rest.substr(0, plus));
        if (modifier.empty())
            return {};
        keys += modifier;
        rest.remove_prefix(plus + 1);
    }
    const std::string key = rest == "+" ? "plus" : gtk_key(rest);
    if (key.empty())
        return {};
    return ";;" + keys + key;
}

}  // namespace platform::atspi
