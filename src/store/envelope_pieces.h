#pragma once
// The data file's text formed piece by piece, for the save: the same bytes as
// serialize_envelope, without ever holding the whole text of a long list.

#include <functional>
#include <string_view>

#include "app.h"

// Hands the text to `write` in pieces, in order; stops as soon as `write` returns false.
// Returns true when every piece was taken.
bool write_envelope_in_pieces(const App& app, const std::function<bool(std::string_view)>& write);
