#pragma once
// Between the UTF-8 the program keeps and the UTF-16 of Windows' calls: for the platform's own
// Windows files.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "utf8.h"

namespace platform {

// Calls `each` with every code point of UTF-16 text in turn; an unpaired surrogate comes as
// itself (U+D800 to U+DFFF), for the caller to decide about.
template <typename Each>
void for_each_utf16_code_point(std::wstring_view text, Each each) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                each(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        each(unit);
    }
}

inline bool is_surrogate(char32_t code_point) {
    return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// UTF-16 to UTF-8 by hand: an unpaired surrogate, which Windows file names may hold, becomes
// U+FFFD, whatever the system's own converter would do with it. For what is shown to the user.
inline std::string utf16_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_utf16_code_point(text, [&](char32_t c) { append_utf8(out, is_surrogate(c) ? U'\uFFFD' : c); });
    return out;
}

// UTF-16 to UTF-8 with nothing replaced: none for text with an unpaired surrogate. For text that
// becomes the program's data (a client's new title), which must hold exactly what was sent.
inline std::optional<std::string> utf16_to_utf8_exactly(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    bool paired = true;
    for_each_utf16_code_point(text, [&](char32_t c) {
        if (is_surrogate(c))
            paired = false;
        else
            append_utf8(out, c);
    });
    if (!paired)
        return std::nullopt;
    return out;
}

// Invalid UTF-8 (none comes from the program itself) becomes U+FFFD.
inline std::wstring utf8_to_utf16(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace platform
