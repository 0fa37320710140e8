#pragma once
// The text as start-up reads it, a piece at a time: pieces of one byte and of seven cut every
// token, escape and UTF-8 sequence somewhere.

#include <algorithm>
#include <string_view>

#include "store/envelope_pieces.h"

namespace store {

inline EnvelopeRead read_in_pieces(std::string_view text, std::size_t piece) {
    std::size_t at = 0;
    return read_envelope_in_pieces([&](char* into, std::size_t room) -> Result<std::size_t> {
        const std::size_t count = std::min({piece, room, text.size() - at});
        text.copy(into, count, at);
        at += count;
        return count;
    });
}

}  // namespace store
