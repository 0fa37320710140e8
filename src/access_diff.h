#pragma once
// What changed from one frame's accessibility tree (access_model.h) to the next, told to a handler
// in the order a listener should hear it. The one place that compares two trees: the window's
// tests collect it as events, and each screen reader's bridge implements the handler on its own
// thread, against the last tree it served.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "access_model.h"

class AccessChangeHandler {
  public:
    virtual ~AccessChangeHandler() = default;
    // A node that was not in the tree before; parents come before their children. `parent_key`
    // is 0 for the frame.
    virtual void node_added(const AccessNode& node, std::uint64_t parent_key) = 0;
    // A node in both trees that differs in anything but its index: its name, value, states,
    // rectangle, actions, or its parent.
    virtual void node_changed(const AccessNode& before, const AccessNode& after,
                              std::uint64_t parent_key) = 0;
    // A node that has left the tree, after every node that came.
    virtual void node_removed(const AccessNode& node) = 0;
    // The keyboard focus moved: the focused node's key before and now (0 for none). `before` equals
    // `now` where the focused control is to be told again (AccessTree::focus_told).
    virtual void focus_moved(std::uint64_t before, std::uint64_t now) = 0;
    // A live label (the status bar's messages) that says something new: it came, or its words
    // changed. Never for an empty label.
    virtual void announced(const AccessNode& label) = 0;
};

inline std::uint64_t parent_key_of(const AccessTree& tree, const AccessNode& node) {
    return node.parent < 0 ? 0 : tree.nodes[static_cast<std::size_t>(node.parent)].key;
}

inline std::uint64_t focused_key(const AccessTree& tree) {
    for (const AccessNode& node : tree.nodes)
        if (node.states & state_focused)
            return node.key;
    return 0;
}

// Tells `handler` what changed from `before` to `after`: the nodes that came, those that went, the
// focus, then each node that changed and each live label with new words, in reading order. Keys
// are unique in a tree (the frame asserts it).
inline void diff_access_trees(const AccessTree& before, const AccessTree& after,
                              AccessChangeHandler& handler) {
    std::unordered_map<std::uint64_t, const AccessNode*> old_nodes;
    old_nodes.reserve(before.nodes.size());
    for (const AccessNode& node : before.nodes)
        old_nodes.emplace(node.key, &node);
    std::unordered_map<std::uint64_t, const AccessNode*> new_nodes;
    new_nodes.reserve(after.nodes.size());

    for (const AccessNode& node : after.nodes) {
        new_nodes.emplace(node.key, &node);
        if (!old_nodes.contains(node.key))
            handler.node_added(node, parent_key_of(after, node));
    }
    for (const AccessNode& node : before.nodes)
        if (!new_nodes.contains(node.key))
            handler.node_removed(node);

    if (const std::uint64_t now = focused_key(after), was = focused_key(before);
        now != was || (now != 0 && after.focus_told != before.focus_told))
        handler.focus_moved(was, now);

    for (const AccessNode& node : after.nodes) {
        const auto old = old_nodes.find(node.key);
        const bool was_there = old != old_nodes.end();
        if (was_there) {
            const AccessNode& was = *old->second;
            const std::uint64_t parent_key = parent_key_of(after, node);
            AccessNode same_place = was;
            same_place.parent = node.parent;  // an index alone moves with the nodes before it
            if (!(same_place == node) || parent_key_of(before, was) != parent_key)
                handler.node_changed(was, node, parent_key);
        }
        if (node.live && !node.name.empty() && (!was_there || old->second->name != node.name))
            handler.announced(node);
    }
}

// The changes as the events a listener hears (access_model.h's AccessEvent): the rows and windows
// that came and went (told by the container, not by each of its controls), the focus, a field's
// new text and a live label's new words.
class AccessEventCollector final : public AccessChangeHandler {
  public:
    std::vector<AccessEvent> events;

    void node_added(const AccessNode& node, std::uint64_t /*parent_key*/) override {
        if (is_container(node))
            events.push_back({AccessEventKind::added, node.key, node.name});
    }
    void node_changed(const AccessNode& before, const AccessNode& after,
                      std::uint64_t /*parent_key*/) override {
        if (after.role == Role::entry && before.value != after.value)
            events.push_back({AccessEventKind::text_changed, after.key, after.value});
    }
    void node_removed(const AccessNode& node) override {
        if (is_container(node))
            events.push_back({AccessEventKind::removed, node.key, node.name});
    }
    void focus_moved(std::uint64_t /*before*/, std::uint64_t now) override {
        events.push_back({AccessEventKind::focus_moved, now, {}});
    }
    void announced(const AccessNode& label) override {
        events.push_back({AccessEventKind::announced, label.key, label.name});
    }

    // The events from one tree to the next, in the order a listener should hear them.
    static std::vector<AccessEvent> of(const AccessTree& before, const AccessTree& after) {
        AccessEventCollector collector;
        diff_access_trees(before, after, collector);
        return std::move(collector.events);
    }

  private:
    static bool is_container(const AccessNode& node) {
        return node.role == Role::list_item || node.role == Role::dialog;
    }
};
