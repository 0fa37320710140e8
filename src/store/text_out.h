#pragma once
// Where the writer's text goes: TextOut appends into room reserved beforehand, ByteCount counts
// what would be appended. The writer lays its text out once, for any output (envelope_writer.cpp):
// the room it reserves for a record, and the size the save checks, are counted by that same code,
// so no length is ever counted by hand.
//
// Every append is checked against the room reserved: a debug build stops at an append the
// reservation did not count, and any build then takes more room rather than write past its buffer.

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace store {

class TextOut {
  public:
    // The whole text, in one string sized beforehand for `expected` bytes.
    explicit TextOut(std::size_t expected) : buffer_(expected, '\0') {}
    // The text handed to `write` in pieces of about a quarter megabyte, each as soon as it is full:
    // a long text never lies in memory whole, and each piece is still in cache when it is written.
    explicit TextOut(const std::function<bool(std::string_view)>& write)
        : write_(&write), buffer_(std::size_t{256} << 10, '\0') {}

    // Room for `bytes` more; false when a full piece could not be handed on.
    bool reserve(std::size_t bytes) {
        if (buffer_.size() - used_ < bytes && write_ != nullptr && !flush())
            return false;
        if (buffer_.size() - used_ < bytes)
            grow(bytes);
        reserved_ = used_ + bytes;
        return true;
    }

    void append(std::string_view bytes) {
        assert(used_ + bytes.size() <= reserved_ && "an append the reservation did not count");
        if (buffer_.size() - used_ < bytes.size()) [[unlikely]]
            grow(bytes.size());
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void append_number(std::uint64_t value) {
        constexpr std::size_t most_digits = 20;  // 18446744073709551615
        if (buffer_.size() - used_ < most_digits) [[unlikely]]
            grow(most_digits);
        char* const at = buffer_.data() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(at, at + most_digits, value).ptr - at);
        assert(used_ <= reserved_ && "an append the reservation did not count");
    }

    // Hands on what is in the buffer (pieces only).
    bool flush() {
        if (used_ > 0 && !(*write_)(std::string_view(buffer_.data(), used_)))
            return false;
        used_ = reserved_ = 0;
        return true;
    }
    // The whole text (one string only).
    std::string take() {
        buffer_.resize(used_);
        return std::move(buffer_);
    }

  private:
    // Room for `bytes` more than is used, keeping what is there.
    void grow(std::size_t bytes) {
        buffer_.resize(std::max(used_ + bytes, buffer_.size() + buffer_.size() / 2));
    }

    const std::function<bool(std::string_view)>* write_ = nullptr;
    std::string buffer_;
    std::size_t used_ = 0;
    std::size_t reserved_ = 0;  // the end of the room reserved
};

struct ByteCount {
    std::uint64_t bytes = 0;

    void append(std::string_view text) { bytes += text.size(); }
    void append_number(std::uint64_t value) {
        // The digits from the bits: log10(2) is about 1233 / 4096, then one comparison settles it.
        static constexpr std::uint64_t powers_of_ten[] = {1,
                                                          10,
                                                          100,
                                                          1000,
                                                          10000,
                                                          100000,
                                                          1000000,
                                                          10000000,
                                                          100000000,
                                                          1000000000,
                                                          10000000000,
                                                          100000000000,
                                                          1000000000000,
                                                          10000000000000,
                                                          100000000000000,
                                                          1000000000000000,
                                                          10000000000000000,
                                                          100000000000000000,
                                                          1000000000000000000,
                                                          10000000000000000000u};
        value |= 1;  // 0 has a digit too; no other count changes
        const auto guess = static_cast<std::size_t>(std::bit_width(value) * 1233 >> 12);
        bytes += guess + (value >= powers_of_ten[guess] ? 1 : 0);
    }
};

}  // namespace store
