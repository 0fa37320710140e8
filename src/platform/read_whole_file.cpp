// read_regular_file, the same on every system: open_regular_file, then read_piece until the end.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"

namespace platform {

namespace {

#ifdef _WIN32
constexpr int out_of_memory = 8;  // ERROR_NOT_ENOUGH_MEMORY
#else
constexpr int out_of_memory = ENOMEM;
#endif

// Room for `room` bytes with what was read so far kept; uninitialised, since the read fills it.
bool make_room(FileBytes& bytes, std::size_t room) {
    std::unique_ptr<char[]> larger(new (std::nothrow) char[room]);
    if (larger && bytes.size > 0)
        std::memcpy(larger.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(larger);
    return bytes.data != nullptr;
}

}  // namespace

ReadResult read_regular_file(const path& file, std::size_t max_size) {
    ReadResult result;
    OpenedFile opened = open_regular_file(file, max_size);
    if (opened.status != ReadStatus::read) {
        result.status = opened.status;
        result.error = std::move(opened.error);
        return result;
    }

    // Room for the size seen plus one byte, so that the end shows as a read of 0 without another
    // allocation; a file that grows meanwhile gets more.
    FileBytes& bytes = result.bytes;
    std::size_t room = static_cast<std::size_t>(opened.size) + 1;
    std::string error;
    if (!make_room(bytes, room))
        error = os_error_text(out_of_memory);
    while (error.empty()) {
        if (bytes.size == room) {
            room += std::max<std::size_t>(room / 2, 65536);
            if (!make_room(bytes, room)) {
                error = os_error_text(out_of_memory);
                break;
            }
        }
        Result<std::size_t> got = read_piece(opened.file, bytes.data.get() + bytes.size, room - bytes.size);
        if (!got) {
            error = got.error();
            break;
        }
        if (*got == 0)
            break;
        bytes.size += *got;
        if (bytes.size > max_size) {
            close_file(opened.file);
            return ReadResult{ReadStatus::too_large, {}, {}};
        }
    }
    close_file(opened.file);
    if (!error.empty())
        return ReadResult{ReadStatus::failed, {}, std::move(error)};
    result.status = ReadStatus::read;
    return result;
}

}  // namespace platform
