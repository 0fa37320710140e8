#pragma once
// The accessibility tree of each frame (access_model.h), built by the same code that lays the
// controls out: the widget helpers add each control, the panels open and close the containers
// around them. The window's tests read it, and so do the bridges to the system's screen readers.

#include <imgui.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access_model.h"

namespace ui {

using ::AccessEvent;
using ::AccessEventKind;
using ::AccessNode;
using ::AccessPoint;
using ::AccessTree;
using ::Role;

// --- Building, during a frame --------------------------------------------------------------

// update_frame begins the tree with the frame's node and publishes it at the frame's end.
// `window_active`: the window has the desktop's keyboard focus.
void access_begin_frame(std::string_view frame_name, bool window_active);
void access_end_frame();

// A container around what is laid out until its close: a panel, the list, a record's row. `key`
// 0 stands for the container's name: one of a kind with a name that stays.
void access_open(Role role, std::string_view name, std::uint64_t key);
// `left_to_right`: its controls are read in the order they stand from left to right, whatever
// the order they were laid out in (a bar laid out from both ends).
void access_close(bool left_to_right = false);

// The name and description of the next control, where its visible text does not say what it
// does (a record's "×"), or where it shows none (a field).
void access_name_next(std::initializer_list<std::string_view> name_parts, std::string_view description = {});
// The keys that do what the next control does from anywhere ("Ctrl+S"), for screen readers to say.
void access_shortcut_next(std::string_view keys);
// The next label's text is announced whenever it changes; `key` tells it from the other
// messages, which come and go beside it. An urgent one (an error) interrupts what is being said.
void access_live_next(std::uint64_t key, bool urgent = false);

// Called by the widget helpers for the item ImGui has just laid out. `hint` describes it where
// access_name_next gave no description.
void access_add_item(Role role, std::string_view visible_text, std::string_view value, std::string_view hint,
                     std::uint32_t states, std::uint32_t actions);

// The about window's close button, which ImGui's Begin lays out in its title bar.
void access_add_window_close_button();

// Whether the node at `index` is a control of a record's row.
bool in_a_record_row(const AccessTree& tree, int index);

// --- The keyboard focus --------------------------------------------------------------------

// The focused control's key; 0 for none. A click moves the focus too.
std::uint64_t access_focus();
// Whether its mark is drawn: the keyboard moved it last, not the mouse.
bool access_focus_shown();
// Moves the focus to a control of the last frame's tree. The keyboard's moves show the mark and
// scroll the control into view. A field begins editing from the next frame on, unless `edit` is
// false.
void access_focus_on(const AccessNode& node, bool by_keyboard, bool edit = true);
// The focused field's edit was taken back: screen readers are told it again, with its whole
// text selected, and so is it drawn (access_field_shown_selected), until the focus leaves it or
// it is edited again.
void access_field_taken_back();
// Whether the field ImGui knows by this id shows its whole text selected while not being edited.
bool access_field_shown_selected(ImGuiID item);
// Whether the control ImGui knows by this id has the focus.
bool access_item_focused(ImGuiID item);

// --- Requests from outside the frame (a screen reader's bridge) ----------------------------

// Queued from any thread. The window's thread carries them out at the start of a frame through
// ImGui, as the keyboard would: a press activates the control's item, which answers in the frame
// after (ImGui queues it), so that the press does exactly what the user's own does. False, and
// nothing queued, for a text that is not acceptable (client_text_acceptable) or a full queue.
bool access_request(std::uint64_t key, std::uint32_t action, std::string text = {});
// Called by update_frame before anything else; true when a request was handed to ImGui and the
// next frame must come without waiting for input.
bool access_carry_out_requests();

// The text a screen reader asked to put into this field, taken once by the field's helper, which
// applies it as the user's own typing would be.
std::optional<std::string> access_take_text_to_set(ImGuiID item);

// --- Reading -------------------------------------------------------------------------------

// The last complete frame's tree (of the current ImGui context).
const AccessTree& access_tree();

}  // namespace ui
