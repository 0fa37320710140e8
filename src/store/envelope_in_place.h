#pragma once
// The reader for a text read into a buffer with room after its end: simdjson reads a little past
// the end of the text, and where that room is there, the text is parsed where it lies instead of
// being copied once more.

#include <cstddef>
#include <string_view>

#include "result.h"
#include "store/envelope.h"

// Bytes after the text that the reader may read (their values do not matter).
inline constexpr std::size_t envelope_padding = 64;

// parse_envelope, with the same result, for a text followed by `envelope_padding` readable bytes.
Result<DataEnvelope> parse_envelope_padded(std::string_view text);
