// screens.h -- running the modal screens (title, notice, tile chooser, tile
// editor) inside the test program: the editor's buffers with contents a test
// can predict, and a headless host that plays a script into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace screens {

// Tile t's pixel (x, y) in the test's tile set: never 0 for tiles 0..82.
inline uint8_t tile_pixel(int t, int x, int y) {
    return static_cast<uint8_t>(1 + (t * 7 + x + 16 * y) % 250);
}
// The colours of the saved strip and menu bar images.
inline constexpr uint8_t STRIP_COLOUR = 251;
inline constexpr uint8_t MENU_BAR_COLOUR = 252;

// Makes the long-lived buffers once (BackBuffer, snapshot, strip and menu
// bar images, tile set, blending table made so that a translucent pixel
// shows the sprite's own colour, shade table c -> c + 1), fills them afresh,
// resets the editor state and starts a headless host with sound off.
class Screens : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Plays these script lines from now on ("@f3 click left", "@0.5 key i").
    static void play(const std::vector<std::string>& lines);
    // Frames shown since SetUp.
    static int64_t frames();
    // The screen (video memory) pixel at (x, y).
    static uint8_t screen_at(int x, int y);
};

} // namespace screens
