#pragma once
// Strict UTF-8 decoding (no overlong forms, no surrogates, nothing above U+10FFFF) and encoding,
// shared by the store (titles, trimming, escapes) and the platform layer (paths shown to the user).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct Utf8Sequence {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0: the bytes at this place are no valid sequence
};

inline Utf8Sequence decode_utf8(std::string_view text, std::size_t i) {
    const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte_at(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return {};
    }
    if (i + length > text.size() || byte_at(i + 1) < low || byte_at(i + 1) > high)
        return {};
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte_at(i + k) & 0xC0) != 0x80)
            return {};
        code_point = (code_point << 6) | (byte_at(i + k) & 0x3F);
    }
    return {code_point, length};
}

// The characters (code points) of a valid UTF-8 text: its bytes that are not continuations.
inline std::size_t utf8_code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Whether the whole text is valid UTF-8, as decode_utf8 judges it. The save asks it of every title
// that is not ASCII, so the usual titles are judged eight bytes at a time without a branch: ASCII
// and two-byte sequences (Cyrillic among them), every lead byte followed by a continuation byte
// and every continuation byte preceded by a lead. A text with a longer sequence is decoded one
// sequence at a time.
inline bool is_valid_utf8(std::string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        constexpr std::uint64_t bits_4_to_1 = 0x1E1E1E1E1E1E1E1Eull, lows = 0x7F7F7F7F7F7F7F7Full;
        std::uint64_t errors = 0, longer = 0;
        std::uint64_t carried = 0;  // a lead byte ended the last word: this one opens with its continuation
        const auto check = [&](std::uint64_t word) {
            const std::uint64_t high = word & highs;
            const std::uint64_t leads = high & (word << 1);  // 11xxxxxx, marked in bit 7
            longer |= leads & (word << 2);                   // 111xxxxx
            // The continuations (10xxxxxx) are exactly the bytes after leads; no lead is C0 or C1.
            errors |= (high ^ leads ^ (leads << 8) ^ carried) | (leads & ~((word & bits_4_to_1) + lows));
            carried = leads >> 56;
        };
        const char* p = text.data();
        const char* const end = p + text.size();
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            check(word);
        }
        if (p != end) {
            // The last bytes in the low end of a word, NUL above them.
            const auto tail = static_cast<std::size_t>(end - p);
            std::uint64_t word = 0;
            if (text.size() >= 8) {
                std::memcpy(&word, end - 8, sizeof word);
                word >>= 8 * (8 - tail);
            } else {
                for (std::size_t i = 0; i < tail; ++i)
                    word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
            }
            check(word);
        }
        if ((longer & highs) == 0)
            return (errors | carried) == 0;
    }
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode_utf8(text, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// A code point (at most U+10FFFF, no surrogate) as UTF-8 at the end of `out`.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text with every byte that belongs to no valid sequence replaced by U+FFFD.
inline std::string replace_invalid_utf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode_utf8(text, i).length;
        if (length == 0) {
            repaired += "\xEF\xBF\xBD";
            ++i;
        } else {
            repaired.append(text, i, length);
            i += length;
        }
    }
    return repaired;
}
