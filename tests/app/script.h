// script.h -- lines of a headless run's script for the editor's tests.
#pragma once

#include <string>

namespace apptest {

// The script line that sends `event` at frame `frame`.
inline std::string at(int frame, const std::string& event) {
    return "@f" + std::to_string(frame) + " " + event + "\n";
}

// Press and release on a menu title, then on one of its items.
inline std::string menu_choice(int frame, int title_x, int item_x, int item_y) {
    std::string item = "mouse " + std::to_string(item_x) + " " + std::to_string(item_y);
    return at(frame, "mouse " + std::to_string(title_x) + " 3") + at(frame + 1, "click left") +
           at(frame + 4, item) + at(frame + 6, "down left") + at(frame + 10, "up left");
}

} // namespace apptest
