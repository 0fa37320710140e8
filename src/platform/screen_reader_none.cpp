// Systems without a screen reader bridge yet: the window builds nothing for one.

#include "platform/screen_reader.h"

namespace platform {

void start_screen_reader_bridge(std::string_view /*app_name*/, ScreenReaderRequest /*on_request*/) {}

bool screen_reader_bridge_running() {
    return false;
}

void publish_to_screen_readers(ScreenReaderFrame /*frame*/) {}

void stop_screen_reader_bridge() {}

}  // namespace platform
