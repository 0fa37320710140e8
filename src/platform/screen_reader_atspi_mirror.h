#pragma once
// The tree the bridge serves as ATK objects, and a new tree applied to them: the objects updated
// and the signals clients hear raised, from the difference of the two (access_diff.h). On the
// bridge's thread alone.

#include <atk/atk.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access_model.h"

namespace platform::atspi {

struct Mirror {
    AtkObject* application = nullptr;                       // the root; the frame is its child
    std::unordered_map<std::uint64_t, AtkObject*> objects;  // by key, a reference held on each
    AccessTree served;                                      // what the objects show
    AccessPoint window_origin;
    // Kept between trees for their storage alone.
    std::unordered_set<std::uint64_t> keys;
    std::vector<AtkObject*> by_index;
};

// Makes `incoming` the served tree: what differs from the one served before is applied to the
// objects and told to clients. `incoming` is left holding the tree served before, whose storage
// the next hand-over reuses.
void serve_tree(Mirror& mirror, AccessTree& incoming, AccessPoint window_origin);

// A client that begins to listen hears where the user is: the active window, and the focused
// control in it.
void tell_again(Mirror& mirror);

// At the end: every object gone, the references on them and on the root let go.
void release_objects(Mirror& mirror);

}  // namespace platform::atspi
