// What a screen reader asks of the window (ui/access.h): queued from its bridge's thread, checked
// as it comes, carried out on the window's thread at the start of the next frame. One queue for
// the process, which has one window.

#include <imgui_internal.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/access.h"
#include "ui/access_state.h"

namespace ui {

namespace {

struct Request {
    std::uint64_t key;
    std::uint32_t action;
    std::string text;
};

// The texts waiting at most: a few fields' worth, however many clients ask at once.
constexpr std::size_t max_queued_text_bytes = 4 * max_client_text_bytes;

std::mutex requests_mutex;
std::vector<Request> requests;        // guarded by requests_mutex
std::size_t requests_text_bytes = 0;  // of their texts; guarded by requests_mutex

}  // namespace

bool access_request(std::uint64_t key, std::uint32_t action, std::string text) {
    // One action a request; a text only for a field, and only one that a field can hold as it is.
    const bool one_action = action == action_press || action == action_focus || action == action_set_text ||
                            action == action_scroll_into_view;
    if (!one_action || (action != action_set_text && !text.empty()) || !client_text_acceptable(text))
        return false;
    const std::lock_guard lock(requests_mutex);
    if (requests.size() >= max_queued_requests || requests_text_bytes + text.size() > max_queued_text_bytes)
        return false;
    requests_text_bytes += text.size();
    requests.push_back({key, action, std::move(text)});
    return true;
}

bool access_carry_out_requests() {
    std::vector<Request> taken;
    {
        const std::lock_guard lock(requests_mutex);
        taken.swap(requests);
        requests_text_bytes = 0;
    }
    bool handed = false;
    const AccessTree& tree = current_access().published;
    for (Request& request : taken) {
        const auto found = std::find_if(tree.nodes.begin(), tree.nodes.end(),
                                        [&](const AccessNode& node) { return node.key == request.key; });
        // A control gone since the request was made (its row deleted) is passed over.
        if (found == tree.nodes.end() || (found->actions & request.action) == 0)
            continue;
        if (request.action == action_scroll_into_view) {
            current_access().scroll_to = found->key;
            handed = true;
            continue;
        }
        if (found->item == 0)
            continue;
        switch (request.action) {
            case action_press:
                ImGui::ActivateItem(found->item);
                break;
            case action_focus:
                access_focus_on(*found, true);
                break;
            case action_set_text: {
                // Of several texts for one field, the last asked for is what the field holds.
                auto& texts = current_access().texts_to_set;
                const auto same = std::find_if(texts.begin(), texts.end(),
                                               [&](const auto& text) { return text.first == found->item; });
                if (same != texts.end())
                    same->second = std::move(request.text);
                else
                    texts.emplace_back(found->item, std::move(request.text));
                break;
            }
        }
        handed = true;
    }
    return handed;
}

std::optional<std::string> access_take_text_to_set(ImGuiID item) {
    auto& texts = current_access().texts_to_set;
    const auto found =
        std::find_if(texts.begin(), texts.end(), [item](const auto& text) { return text.first == item; });
    if (found == texts.end())
        return std::nullopt;
    std::string text = std::move(found->second);
    texts.erase(found);
    return text;
}

}  // namespace ui
