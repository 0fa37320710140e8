#pragma once
// The reader for a text that was just read into a string of its own: the string's spare
// capacity serves the parser as padding, so a long file is not copied once more.

#include <string>

#include "result.h"
#include "store/envelope.h"

// parse_envelope, with the same result; may grow the capacity of `text`, never its contents.
Result<DataEnvelope> parse_envelope_in_place(std::string& text);
