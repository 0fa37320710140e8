// The UI Automation provider's handler of a diff: focus changed, the Value and Name properties
// changed, structure changed for a row or a window that came or went, and a live label's new
// words as a notification (a live region change where the system has none).

#include "platform/screen_reader_uia_events.h"

#include <utility>

#include "platform/screen_reader_uia_api.h"
#include "platform/screen_reader_uia_element.h"

namespace platform::uia {

namespace {

// The node's index in the served tree, under the guard; -1 where it is not there.
int index_of(std::uint64_t key) {
    const auto found = served->index.find(key);
    return found == served->index.end() ? -1 : found->second;
}

// A record's row or a window: told by the container, not by each of its controls.
bool is_container(const AccessNode& node) {
    return node.role == Role::list_item || node.role == Role::dialog;
}

void raise_property(IRawElementProviderSimple* simple, int property, std::string_view before,
                    std::string_view now) {
    if (api.raise_property_changed == nullptr)
        return;
    VARIANT old_value = string_variant(before);
    VARIANT new_value = string_variant(now);
    api.raise_property_changed(simple, property, old_value, new_value);
    VariantClear(&old_value);
    VariantClear(&new_value);
}

// An error interrupts what is being said; a notice waits its turn, and only its newest words are
// said where several came meanwhile.
void raise_notice(IRawElementProviderSimple* simple, std::string_view text, bool urgent) {
    if (api.raise_notification != nullptr) {
        BSTR words = bstr(text);
        BSTR activity = SysAllocString(urgent ? L"tambrik-error" : L"tambrik-notice");
        api.raise_notification(simple, notification_other,
                               urgent ? notification_important_all : notification_most_recent, words,
                               activity);
        SysFreeString(activity);
        SysFreeString(words);
    } else if (api.raise_automation_event != nullptr) {
        api.raise_automation_event(simple, live_region_changed_event);
    }
}

}  // namespace

void RaisedChanges::tell(int at, Raise raise) {
    if (!listening_ || at < 0)
        return;
    raise.element = element_at(at);
    raise.element->AddRef();
    raises_.push_back(std::move(raise));
}

void RaisedChanges::node_added(const AccessNode& node, std::uint64_t /*parent_key*/) {
    if (const int at = index_of(node.key); is_container(node) && at > 0)
        tell(at, {nullptr, Tell::added, {}, {}, {}});
}

void RaisedChanges::node_changed(const AccessNode& before, const AccessNode& after,
                                 std::uint64_t /*parent_key*/) {
    const int at = index_of(after.key);
    if (after.role == Role::entry && before.value != after.value && at > 0)
        tell(at, {nullptr, Tell::value, after.value, before.value, {}});
    // Only on objects a client has seen: the theme button's, a record's row.
    if (before.name != after.name && served->elements.contains(after.key))
        tell(at, {nullptr, Tell::name, after.name, before.name, {}});
}

void RaisedChanges::node_removed(const AccessNode& node) {
    if (const auto element = served->elements.find(node.key); element != served->elements.end()) {
        element->second->gone = true;
        dropped_.push_back(element->second);
        served->elements.erase(element);
    }
    if (!is_container(node))
        return;
    // Told on its parent where that is still there, else on the root, with the gone node's id.
    const int parent = node.parent < 0 ? 0 : node.parent;
    const int still = index_of(before_.nodes[static_cast<std::size_t>(parent)].key);
    tell(still < 0 ? 0 : still, {nullptr, Tell::removed, {}, {}, runtime_id_of(node.key)});
}

void RaisedChanges::focus_moved(std::uint64_t /*before*/, std::uint64_t now) {
    if (const int at = index_of(now); now != 0 && at > 0)
        tell(at, {nullptr, Tell::focus, {}, {}, {}});
}

void RaisedChanges::announced(const AccessNode& label) {
    tell(index_of(label.key), {nullptr, Tell::announced, label.name, {}, {}, label.urgent});
}

void RaisedChanges::raise_and_let_go() {
    for (Raise& event : raises_) {
        auto* simple = static_cast<IRawElementProviderSimple*>(event.element);
        switch (event.what) {
            case Tell::focus:
                if (api.raise_automation_event != nullptr)
                    api.raise_automation_event(simple, focus_changed_event);
                break;
            case Tell::value:
                raise_property(simple, value_value_property, event.old_text, event.text);
                break;
            case Tell::name:
                raise_property(simple, name_property, event.old_text, event.text);
                break;
            case Tell::added:
                if (api.raise_structure_changed != nullptr)
                    api.raise_structure_changed(simple, structure_child_added, nullptr, 0);
                break;
            case Tell::removed:
                if (api.raise_structure_changed != nullptr)
                    api.raise_structure_changed(simple, structure_child_removed, event.runtime_id.data(),
                                                static_cast<int>(event.runtime_id.size()));
                break;
            case Tell::announced:
                raise_notice(simple, event.text, event.urgent);
                break;
        }
        event.element->Release();
    }
    raises_.clear();
    for (Element* element : dropped_) {
        if (api.disconnect_provider != nullptr)
            api.disconnect_provider(static_cast<IRawElementProviderSimple*>(element));
        element->Release();
    }
    dropped_.clear();
}

}  // namespace platform::uia
