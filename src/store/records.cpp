// The list operations: add a record from the input text, clear the list, delete by id.

#include <algorithm>
#include <string_view>

#include "store/store.h"

namespace {

// Decodes one UTF-8 sequence at text[i]; returns the code point and its length, or a length of
// 0 for a malformed sequence (which is never white space).
struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;
};

Decoded decode_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
        return {};
    }
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return {};
        }
        code_point = (code_point << 6) | (byte(i + k) & 0x3F);
    }
    return {code_point, length};
}

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Start of the white space that ends the text.
std::size_t trailing_white_space_start(std::string_view text, std::size_t from) {
    std::size_t end = from;
    for (std::size_t i = from; i < text.size();) {
        const Decoded d = decode_at(text, i);
        const std::size_t step = d.length == 0 ? 1 : d.length;
        if (d.length == 0 || !is_white_space(d.code_point)) {
            end = i + step;
        }
        i += step;
    }
    return end;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (d.length == 0 || !is_white_space(d.code_point)) {
            break;
        }
        begin += d.length;
    }
    const std::size_t end = trailing_white_space_start(text, begin);
    return text.substr(begin, end - begin);
}

}  // namespace

void add_record(App& app) {
    const std::string_view title = trim_white_space(app.new_title);
    if (title.empty()) {
        app.error_text = "Введите текст записи";
        return;
    }
    const std::uint64_t id = app.next_id == 0 ? 1 : app.next_id;
    app.next_id = id + 1;
    app.items.push_back(Item{id, std::string(title)});
    app.new_title.clear();
    app.dirty = true;
}

void clear_records(App& app) {
    app.items.clear();
    app.dirty = true;
}

void delete_record(App& app, std::uint64_t id) {
    std::erase_if(app.items, [id](const Item& item) { return item.id == id; });
    app.dirty = true;
}
