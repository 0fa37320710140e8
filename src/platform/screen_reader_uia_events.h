#pragma once
// The UI Automation events of what changed from the tree served until now to the next one
// (access_diff.h), and the letting go of the objects whose nodes left it. On the apartment's
// thread, never the window's: a raise may wait on a client that is itself waiting for the window.

#include <cstdint>
#include <string>
#include <vector>

#include "access_diff.h"

namespace platform::uia {

struct Element;

class RaisedChanges final : public AccessChangeHandler {
  public:
    // Told by diff_access_trees under the served tree's guard, with the next tree served already;
    // `before` is the one it replaced. Nothing is raised while no client listens.
    RaisedChanges(const AccessTree& before, bool listening) : before_(before), listening_(listening) {}
    RaisedChanges(const RaisedChanges&) = delete;
    RaisedChanges& operator=(const RaisedChanges&) = delete;

    void node_added(const AccessNode& node, std::uint64_t parent_key) override;
    void node_changed(const AccessNode& before, const AccessNode& after, std::uint64_t parent_key) override;
    void node_removed(const AccessNode& node) override;
    void focus_moved(std::uint64_t before, std::uint64_t now) override;
    void announced(const AccessNode& label) override;

    // Once the guard is let go, since UI Automation may call back into the objects: raises what
    // the diff told, in its order, then lets go of the objects that left the tree.
    void raise_and_let_go();

  private:
    enum class Tell : std::uint8_t { focus, value, name, added, removed, announced };
    struct Raise {
        Element* element = nullptr;  // referenced
        Tell what = Tell::focus;
        std::string text;
        std::string old_text;
        std::vector<int> runtime_id;  // of a removed node, told on its parent
        bool urgent = false;          // an announcement that interrupts
    };

    void tell(int at, Raise raise);

    const AccessTree& before_;
    const bool listening_;
    std::vector<Raise> raises_;
    std::vector<Element*> dropped_;  // gone, one reference each
};

}  // namespace platform::uia
