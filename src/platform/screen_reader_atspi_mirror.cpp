// A new tree applied to the ATK objects: its difference from the served tree (access_diff.h) told
// to a handler that updates the objects and raises the signals clients hear. What depends on the
// whole new tree (the children lists, a child's index) and what a client should hear once the
// objects are in place (children that came and went, objects gone, the focus, new text) waits for
// the end of the difference.

#include "platform/screen_reader_atspi_mirror.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "access_diff.h"
#include "platform/screen_reader_atspi_objects.h"
#include "platform/screen_reader_atspi_text.h"
#include "utf8.h"

namespace platform::atspi {

namespace {

// The role clients know a node's object by. A live label is a notification: screen readers speak
// one as it shows.
AtkRole atk_role(const AccessNode& node) {
    if (node.live)
        return ATK_ROLE_NOTIFICATION;
    switch (node.role) {
        case Role::frame:
            return ATK_ROLE_FRAME;
        case Role::panel:
            return ATK_ROLE_PANEL;
        case Role::push_button:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::check_box:
            return ATK_ROLE_CHECK_BOX;
        case Role::entry:
            return ATK_ROLE_ENTRY;
        case Role::label:
            return ATK_ROLE_LABEL;
        case Role::list:
            return ATK_ROLE_LIST;
        case Role::list_item:
            return ATK_ROLE_LIST_ITEM;
        case Role::status_bar:
            return ATK_ROLE_STATUSBAR;
        case Role::dialog:
            return ATK_ROLE_DIALOG;
    }
    return ATK_ROLE_UNKNOWN;
}

// libdbus ends the process on a string that is not UTF-8; the window's texts are, but a slip there
// must not take the program down through a screen reader.
void keep_valid_utf8(std::string& text) {
    if (is_valid_utf8(text))
        return;
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = repaired;
    g_free(repaired);
}

// Keys are unique in a tree (the frame asserts it). Should one repeat all the same, the repeat gets
// a key of its own, the same in each tree that repeats it in the same place, rather than make one
// object its own ancestor.
void make_keys_unique(AccessTree& tree, std::unordered_set<std::uint64_t>& keys) {
    keys.clear();
    bool repeated = false;
    for (const AccessNode& node : tree.nodes)
        repeated = !keys.insert(node.key).second || repeated;
    if (!repeated)
        return;
    std::unordered_set<std::uint64_t> seen;
    for (AccessNode& node : tree.nodes) {
        if (seen.insert(node.key).second)
            continue;
        std::uint64_t key = node.key;
        do
            key = key * 0x9E3779B97F4A7C15u + 1;
        while (key == 0 || keys.contains(key));
        keys.insert(key);
        seen.insert(key);
        node.key = key;
    }
}

// What goes out on the bus must be UTF-8, each node's parent must come before it, and no two
// nodes may share a key.
void make_servable(AccessTree& tree, std::unordered_set<std::uint64_t>& keys) {
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        AccessNode& node = tree.nodes[i];
        keep_valid_utf8(node.name);
        keep_valid_utf8(node.description);
        keep_valid_utf8(node.value);
        if (node.parent >= static_cast<int>(i))
            node.parent = -1;
    }
    make_keys_unique(tree, keys);
}

bool same_keys_in_order(const AccessTree& before, const AccessTree& after) {
    return std::ranges::equal(
        before.nodes, after.nodes, [](const AccessNode& a, const AccessNode& b) { return a.key == b.key; });
}

void emit_text_change(AtkObject* object, std::string_view before, std::string_view after) {
    const ChangedText changed = changed_text(before, after);
    // ATK's signals take C strings.
    if (!changed.removed.empty()) {
        const std::string removed(changed.removed);
        g_signal_emit_by_name(object, "text-remove", changed.at, char_count(removed), removed.c_str());
    }
    if (!changed.inserted.empty()) {
        const std::string inserted(changed.inserted);
        g_signal_emit_by_name(object, "text-insert", changed.at, char_count(inserted), inserted.c_str());
    }
}

// The states told when they change; the focus is told by focus_moved.
void tell_states(AtkObject* object, std::uint32_t before, std::uint32_t after) {
    constexpr std::pair<std::uint32_t, AtkStateType> told[] = {{state_focusable, ATK_STATE_FOCUSABLE},
                                                               {state_editable, ATK_STATE_EDITABLE},
                                                               {state_checked, ATK_STATE_CHECKED}};
    for (const auto& [bit, state] : told)
        if ((before ^ after) & bit)
            atk_object_notify_state_change(object, state, (after & bit) != 0);
}

void tell_window_active(AtkObject* frame, bool active) {
    g_signal_emit_by_name(frame, active ? "activate" : "deactivate");
    atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, active ? TRUE : FALSE);
}

// The focus told again on the control that kept it. A screen reader that already stands on it
// hears nothing new in that alone, so a field's text is told as replaced by itself: a restored
// text is read anew.
void tell_focus_again(AtkObject* object) {
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    const AccessNode& node = data_of(object).node;
    if (node.role != Role::entry || !ATK_IS_TEXT(object) || node.value.empty())
        return;
    const gint count = char_count(node.value);
    g_signal_emit_by_name(object, "text-remove", 0, count, node.value.c_str());
    g_signal_emit_by_name(object, "text-insert", 0, count, node.value.c_str());
}

// A live label's new words, said as a notification says them: it shows, and where ATK has the
// signal, it announces them.
void announce(AtkObject* object) {
    atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
    const std::string& words = data_of(object).node.name;
    if (g_signal_lookup("notification", ATK_TYPE_OBJECT) != 0) {
        constexpr gint polite = 1, assertive = 2;  // AtkLive, where this ATK has it
        g_signal_emit_by_name(object, "notification", words.c_str(),
                              data_of(object).node.urgent ? assertive : polite);
    } else if (g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0) {
        g_signal_emit_by_name(object, "announcement", words.c_str());
    }
}

class MirrorUpdate final : public AccessChangeHandler {
  public:
    MirrorUpdate(Mirror& mirror, const AccessTree& after) : mirror_(mirror), after_(after) {}

    void node_added(const AccessNode& node, std::uint64_t /*parent_key*/) override {
        AtkObject* object = come(node);
        if (node.role == Role::frame && (node.states & state_active))
            activated_ = object;
    }

    void node_removed(const AccessNode& node) override {
        const auto found = mirror_.objects.find(node.key);
        if (found == mirror_.objects.end())
            return;
        leave(found->second);
        mirror_.objects.erase(found);
    }

    void node_changed(const AccessNode& before, const AccessNode& after,
                      std::uint64_t /*parent_key*/) override {
        AtkObject* object = object_for(after.key);
        if (object == nullptr)
            return;
        if (!fits(object, after)) {
            // Other interfaces make another object: clients hear the old one go and the new come.
            leave(object);
            object = come(after);
        } else {
            update(object, before, after);
        }
        if (after.role == Role::frame && ((before.states ^ after.states) & state_active))
            (after.states & state_active ? activated_ : deactivated_) = object;
        if (after.role == Role::entry) {
            if (before.value != after.value)
                texts_.emplace_back(object, before.value);
            if (caret_of(before) != caret_of(after))
                carets_.push_back(object);
            if (selection_of(before) != selection_of(after))
                selections_.push_back(object);
        } else if (before.name != after.name) {
            words_before_.insert_or_assign(after.key, before.name);
        }
    }

    void focus_moved(std::uint64_t before, std::uint64_t now) override {
        focus_moved_ = true;
        focused_before_ = before;
        focused_now_ = now;
    }

    // A live label's new words: as inserted text, for clients that read a live region so, and
    // announced once they are in place.
    void announced(const AccessNode& label) override {
        AtkObject* object = object_for(label.key);
        if (object == nullptr)
            return;
        const auto before = words_before_.find(label.key);
        texts_.emplace_back(object,
                            before == words_before_.end() ? std::string() : std::move(before->second));
        announced_.push_back(object);
    }

    // Once the difference is told, with the served tree `before`: the children lists as the new
    // tree has them, then what waited for them.
    void finish(const AccessTree& before) {
        if (structure_changed_ || !same_keys_in_order(before, after_)) {
            std::vector<std::pair<AtkObject*, std::vector<AtkObject*>>> old_children;
            for (AtkObject* parent : touched_)
                if (!data_of(parent).gone && !data_of(parent).fresh)
                    old_children.emplace_back(parent, std::move(data_of(parent).children));
            rebuild_children();
            tell_children_changed(old_children);
        }
        for (AtkObject* object : gone_)
            atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        for (AtkObject* object : gone_) {
            data_of(object).children.clear();  // a client may hold it still; its children go their way
            g_object_unref(object);            // the reference the served tree held
        }
        for (AtkObject* object : came_)
            data_of(object).fresh = data_of(object).came = false;
        tell_activation();
        tell_focus();
        for (const auto& [object, text_before] : texts_)
            if (ATK_IS_TEXT(object))
                emit_text_change(object, text_before, text_of(data_of(object).node));
        for (AtkObject* object : carets_)
            if (ATK_IS_TEXT(object))
                g_signal_emit_by_name(object, "text-caret-moved", caret_of(data_of(object).node));
        for (AtkObject* object : selections_)
            if (ATK_IS_TEXT(object))
                g_signal_emit_by_name(object, "text-selection-changed");
        for (AtkObject* object : announced_)
            announce(object);
    }

  private:
    AtkObject* object_for(std::uint64_t key) const {
        const auto found = mirror_.objects.find(key);
        return found == mirror_.objects.end() ? nullptr : found->second;
    }

    // The object of the node's parent as the served objects stand: a parent comes before its
    // children, so it is there by the time they are told.
    AtkObject* parent_of(const AccessNode& node) const {
        if (node.parent < 0)
            return mirror_.application;
        AtkObject* parent = object_for(after_.nodes[static_cast<std::size_t>(node.parent)].key);
        return parent != nullptr ? parent : mirror_.application;
    }

    // A parent whose children came or went: told so at the end, where it was there before.
    void touch(AtkObject* parent) {
        if (parent != nullptr && std::ranges::find(touched_, parent) == touched_.end())
            touched_.push_back(parent);
        structure_changed_ = true;
    }

    AtkObject* come(const AccessNode& node) {
        AtkObject* object = new_accessible(node);
        NodeData& data = data_of(object);
        data.fresh = data.came = true;
        came_.push_back(object);
        AtkObject* parent = parent_of(node);
        atk_object_set_parent(object, parent);
        atk_object_set_role(object, atk_role(node));
        atk_object_set_name(object, node.name.c_str());
        atk_object_set_description(object, node.description.c_str());
        mirror_.objects.insert_or_assign(node.key, object);  // the served tree's reference
        touch(parent);
        return object;
    }

    // Defunct at the end, held only by the clients that still hold it.
    void leave(AtkObject* object) {
        data_of(object).gone = true;
        gone_.push_back(object);
        touch(object->accessible_parent);
    }

    void update(AtkObject* object, const AccessNode& before, const AccessNode& after) {
        NodeData& data = data_of(object);
        data.node = after;
        if (AtkObject* parent = parent_of(after); object->accessible_parent != parent) {
            touch(object->accessible_parent);
            touch(parent);
            data.came = true;
            came_.push_back(object);
        }
        // Setting them tells the clients that listen (a property change).
        if (atk_role(before) != atk_role(after))
            atk_object_set_role(object, atk_role(after));
        if (before.name != after.name)
            atk_object_set_name(object, after.name.c_str());
        if (before.description != after.description)
            atk_object_set_description(object, after.description.c_str());
        tell_states(object, before.states, after.states);
    }

    void rebuild_children() {
        std::vector<AtkObject*>& by_index = mirror_.by_index;
        by_index.clear();
        data_of(mirror_.application).children.clear();
        // A parent comes before its children: its list is emptied before they join it.
        for (const AccessNode& node : after_.nodes) {
            AtkObject* object = object_for(node.key);
            data_of(object).children.clear();
            by_index.push_back(object);
            AtkObject* parent =
                node.parent < 0 ? mirror_.application : by_index[static_cast<std::size_t>(node.parent)];
            NodeData& parent_data = data_of(parent);
            data_of(object).index = static_cast<int>(parent_data.children.size());
            parent_data.children.push_back(object);
            if (object->accessible_parent != parent)
                atk_object_set_parent(object, parent);
        }
    }

    // On each parent that was there before: the children that left it at their old places, those
    // that came at their new ones.
    static void tell_children_changed(
        const std::vector<std::pair<AtkObject*, std::vector<AtkObject*>>>& old_children) {
        for (const auto& [parent, before] : old_children) {
            for (std::size_t i = 0; i < before.size(); ++i)
                if (data_of(before[i]).gone || before[i]->accessible_parent != parent)
                    g_signal_emit_by_name(parent, "children-changed::remove", static_cast<gint>(i),
                                          before[i]);
            const std::vector<AtkObject*>& after = data_of(parent).children;
            for (std::size_t i = 0; i < after.size(); ++i)
                if (data_of(after[i]).came)
                    g_signal_emit_by_name(parent, "children-changed::add", static_cast<gint>(i), after[i]);
        }
    }

    // The window that comes to the front says so, and its focused control is told again: a
    // screen reader presents the window, then the control.
    void tell_activation() {
        if (deactivated_ != nullptr && !data_of(deactivated_).gone)
            tell_window_active(deactivated_, false);
        if (activated_ == nullptr || data_of(activated_).gone)
            return;
        tell_window_active(activated_, true);
        if (!focus_moved_ && (focused_now_ = focused_key(after_)) != 0) {
            focus_moved_ = true;
            focused_before_ = focused_now_;
        }
    }

    void tell_focus() {
        if (!focus_moved_)
            return;
        if (focused_before_ == focused_now_) {
            if (AtkObject* again = object_for(focused_now_))
                tell_focus_again(again);
            return;
        }
        if (AtkObject* before = object_for(focused_before_))
            atk_object_notify_state_change(before, ATK_STATE_FOCUSED, FALSE);
        if (AtkObject* now = object_for(focused_now_))
            atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
    }

    Mirror& mirror_;
    const AccessTree& after_;
    bool structure_changed_ = false;   // a node came, went, moved or became another object
    std::vector<AtkObject*> touched_;  // parents whose children came or went
    std::vector<AtkObject*> came_;     // whose `fresh` and `came` are cleared at the end
    std::vector<AtkObject*> gone_;     // left the tree, still holding the served reference
    bool focus_moved_ = false;
    std::uint64_t focused_before_ = 0;
    std::uint64_t focused_now_ = 0;
    AtkObject* activated_ = nullptr;  // the frame that became the active window
    AtkObject* deactivated_ = nullptr;
    std::vector<std::pair<AtkObject*, std::string>> texts_;        // new text, with the text before
    std::vector<AtkObject*> carets_;                               // fields whose caret moved
    std::vector<AtkObject*> selections_;                           // fields whose selection changed
    std::vector<AtkObject*> announced_;                            // live labels with new words
    std::unordered_map<std::uint64_t, std::string> words_before_;  // a label's, for its announcement
};

}  // namespace

void serve_tree(Mirror& mirror, AccessTree& incoming, AccessPoint window_origin) {
    mirror.window_origin = window_origin;
    make_servable(incoming, mirror.keys);
    MirrorUpdate update(mirror, incoming);
    diff_access_trees(mirror.served, incoming, update);
    update.finish(mirror.served);
    std::swap(mirror.served, incoming);
}

void tell_again(Mirror& mirror) {
    if (mirror.served.nodes.empty())
        return;
    const AccessNode& frame = mirror.served.nodes.front();
    const auto found = mirror.objects.find(frame.key);
    if (found != mirror.objects.end() && (frame.states & state_active))
        tell_window_active(found->second, true);
    if (const auto focused = mirror.objects.find(focused_key(mirror.served)); focused != mirror.objects.end())
        tell_focus_again(focused->second);
}

void release_objects(Mirror& mirror) {
    for (const auto& [key, object] : mirror.objects) {
        data_of(object).gone = true;
        data_of(object).children.clear();
        g_object_unref(object);
    }
    mirror.objects.clear();
    mirror.served.nodes.clear();
    if (mirror.application != nullptr) {
        data_of(mirror.application).children.clear();
        g_object_unref(mirror.application);
        mirror.application = nullptr;
    }
}

}  // namespace platform::atspi
