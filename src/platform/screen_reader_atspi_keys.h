#pragma once
// A control's shortcut ("Ctrl+Shift+Z", as access_model.h writes it) as ATK's keybinding of its
// press, in the form screen readers parse: "mnemonic;sequence;shortcut", keys named as GTK names
// its accelerators ("<Control><Shift>z").

#include <string>
#include <string_view>

namespace platform::atspi {

// ";;<Control>s" for "Ctrl+S". Empty for no shortcut, and for one with a modifier or key it does
// not know: a client hears nothing rather than keys that do something else.
std::string atk_keybinding(std::string_view shortcut);

}  // namespace platform::atspi
