#pragma once
// The data file's text in pieces, so that a long list never has its whole text in memory: formed
// piece by piece for the save (the same bytes as serialize_envelope), and read piece by piece at
// start (the same rules as parse_envelope), keeping only the records.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "store/envelope.h"
#include "store/json_pull.h"  // ReadPiece

namespace store {

// Hands the text to `write` in pieces, in order; stops as soon as `write` returns false.
// Returns true when every piece was taken.
bool write_envelope_in_pieces(const DataEnvelope& document,
                              const std::function<bool(std::string_view)>& write);

struct EnvelopeRead {
    Result<DataEnvelope> envelope;  // the document, or why it was refused
    bool blank = false;             // refused for holding nothing but white space (or nothing)
    bool too_many_records = false;  // refused for a list longer than max_records
    bool out_of_memory = false;     // the records did not fit in memory; `envelope` fails
    // Why a piece could not be read; then nothing is known of the text and `envelope` fails.
    std::optional<std::string> unreadable;
};

// The data file's reader, over a text that arrives in pieces (parse_envelope hands it the whole
// text as one piece). A refused text is still read to its end, so that a failing read is told
// apart from a refusal. `expected_size`, the text's size when known (0 if not), only helps to size
// the buffer and the list of records.
EnvelopeRead read_envelope_in_pieces(const ReadPiece& read, std::size_t expected_size = 0);

}  // namespace store
