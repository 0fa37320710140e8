#pragma once
// The reader the program had before its own, on simdjson's DOM: the judge of what the program's
// reader must accept and refuse.

#include <string_view>

#include "result.h"
#include "store/envelope.h"

namespace store {

namespace simdjson_reader {

Result<DataEnvelope> parse_envelope(std::string_view text);

}  // namespace simdjson_reader

}  // namespace store
