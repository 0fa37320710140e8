#pragma once
// The ATK objects that screen readers call through atk-bridge: one per node of the served tree,
// each showing its node. Made, read and changed on the bridge's thread alone.

#include <atk/atk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access_model.h"

namespace platform::atspi {

// What one object shows: its node as last served, and its children in reading order.
struct NodeData {
    AccessNode node;
    bool application = false;
    bool gone = false;  // left the tree; a client may still hold it
    int index = 0;      // in its parent
    std::vector<AtkObject*> children;
    // While a new tree is applied (screen_reader_atspi_mirror.cpp): the object was made for it,
    // or it came to its parent in it (made, or moved from another).
    bool fresh = false;
    bool came = false;
    std::string keybinding;  // the last keybinding a client was given: ATK keeps the pointer
};

NodeData& data_of(void* object);

// A new object showing `node`, with the interfaces its node needs. Its caller holds its one
// reference.
AtkObject* new_accessible(const AccessNode& node);

// Whether `object` has the interfaces `node` needs: where not, the node needs a new object.
bool fits(AtkObject* object, const AccessNode& node);

// The root atk-bridge serves: the application, named as it is.
AtkObject* new_application(std::string_view name);

// What an object's Text interface reads: a field's text, a label's words.
const std::string& text_of(const AccessNode& node);

// Makes this process's toolkit, as ATK asks it of atk-bridge, the one whose root is served_root().
void serve_as_toolkit();

// Hands a client's request to the window: only for an object still in the tree whose node offers
// the action. False when it is not asked, or the window refused it.
bool ask(const NodeData& data, std::uint32_t action, std::string text = {});

// A name and value for an attribute set; the set's owner frees both.
AtkAttribute* attribute(const char* name, const char* value);

// A field's caret, and its one selection (none where it is empty), within its text.
int caret_of(const AccessNode& node);
std::optional<std::pair<int, int>> selection_of(const AccessNode& node);

// The interfaces' tables (screen_reader_atspi_objects_text.cpp).
void text_interface_init(gpointer iface, gpointer data);
void editable_text_interface_init(gpointer iface, gpointer data);

// --- What the objects ask of the bridge (screen_reader_atspi.cpp), on its thread ---------------

AtkObject* served_root();

// Where the window's client area lies on the screen, as the served tree was handed over.
AccessPoint served_window_origin();

// Hands a client's request to the window through the bridge's gate; false where the bridge is
// closing or the window refused it.
bool pass_to_window(std::uint64_t key, std::uint32_t action, std::string text);

}  // namespace platform::atspi
