// title_test.cpp -- the title sequence's keys and clicks, its pictures, and
// the "not yet supported" notice.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_title.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "platform/key_buffer.h"
#include "tests/screens/screens.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"

namespace {

using screens::Screens;

// The title's phases before the waiting one take 136 + 91 + 1224 frames.
constexpr int TITLE_FRAMES = 136 + 91 + 1224;

TEST_F(Screens, TitleEscEndsItAtOnce) {
    for (const char* at : {"@f1", "@f140", "@f300"}) {
        SCOPED_TRACE(at);
        TearDown();
        SetUp();
        play({std::string(at) + " key esc"});
        app_show_title();
        int f = std::atoi(at + 2);
        EXPECT_EQ(frames(), f);
        EXPECT_FALSE(host_keys_waiting());
    }
}

TEST_F(Screens, TitleThreeKeysReachTheWaitingPhaseAndAClickEndsIt) {
    // A key with an extended code (F1, the cursor keys) is one key too.
    for (const char* key : {"a", "f1", "up"}) {
        SCOPED_TRACE(key);
        TearDown();
        SetUp();
        std::string k = key;
        play({"@f1 key " + k, "@f3 key " + k, "@f5 key " + k, "@f10 down left", "@f12 up left"});
        app_show_title();
        EXPECT_EQ(frames(), 12);
        EXPECT_FALSE(host_keys_waiting());
    }
}

TEST_F(Screens, TitleIgnoresClicksUntilTheWaitingPhase) {
    play({"@f5 click left", "@f200 click right", "@f1400 click left", "@f1460 key x"});
    app_show_title();
    static_assert(1460 > TITLE_FRAMES, "the key comes in the waiting phase");
    EXPECT_EQ(frames(), 1460);
    EXPECT_FALSE(host_keys_waiting());
}

TEST_F(Screens, TitleEndsOnTheReleaseOfAButtonHeldWhenTheWaitingBegins) {
    play({"@f1 key a", "@f2 down left", "@f3 key a", "@f5 key a", "@f20 up left"});
    app_show_title();
    EXPECT_EQ(frames(), 20);
}

TEST_F(Screens, TitleWaitingPhaseScrollsAtTheScreenEdge) {
    play({"@f1 key a", "@f3 key a", "@f5 key a", "@f6 mouse 319 100", "@f60 key a"});
    app_show_title();
    // Every third pass (SR 2) moves the view two pixels (SS 2) to the right.
    EXPECT_EQ(frames(), 60);
    EXPECT_GT(editor.view_x * 16 + editor.scroll_dx, 36 * 16 + 20);
    EXPECT_EQ(editor.view_y, 13);
}

TEST_F(Screens, TitlePictureIsDrawnKeyedWhenThereAndSkippedWhenNot) {
    // Without morvath.pcx the first frame is the map's close-up alone.
    v3test::TempDir dir;
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    play({"@f1 key esc"});
    app_show_title();
    std::vector<uint8_t> close_up(VIDEO_MEMORY, VIDEO_MEMORY + SCREEN_BYTES);

    // A title picture of colour 9 whose left half is transparent: on the
    // first frame it is stretched over (-556, -940)-(876, 1060), so its
    // right half covers the screen from x 161 on and the close-up shows
    // through left of it. Its palette becomes the editor palette.
    TearDown();
    SetUp();
    Bitmap* picture = gfx_create_bitmap(64, 64);
    std::memset(picture->pixels(), 9, 64 * 64);
    for (int y = 0; y < 64; ++y) std::memset(picture->pixels() + y * 64, 0, 32);
    Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    ASSERT_EQ(pcx_save("morvath.pcx", picture, palette), 0);
    gfx_free_bitmap(picture);
    editor_palette.fill(0);
    play({"@f1 key esc"});
    app_show_title();
    std::filesystem::current_path(here);
    for (int y = 0; y < 200; y += 9) {
        for (int x = 0; x < 155; x += 7)
            ASSERT_EQ(screen_at(x, y), close_up[y * 320 + x]) << x << ", " << y;
        for (int x = 165; x < 320; x += 7) ASSERT_EQ(screen_at(x, y), 9) << x << ", " << y;
    }
    EXPECT_EQ(editor_palette, palette);
}

TEST_F(Screens, TitleLogoIsTenTilesSideBySide) {
    app_draw_title_logo(73, 109);
    const int tiles[] = {47, 49, 57, 46, 50, 38, 37, 46, 46, 46};
    for (int k = 0; k < 10; ++k)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(back_buffer->pixels()[(109 + y) * 320 + 73 + 16 * k + x],
                          screens::tile_pixel(tiles[k], x, y));
    EXPECT_EQ(back_buffer->pixels()[109 * 320 + 72], 0);
    EXPECT_EQ(back_buffer->pixels()[109 * 320 + 233], 0);
}

// A font in which every character has its own ink (its code's bits down
// column 0 and 1), so two texts draw alike only when they are the same.
void use_coded_font() {
    for (int g = 0; g < FONT_GLYPHS; ++g)
        for (int c = 0; c < FONT_CELL; ++c)
            for (int r = 0; r < FONT_CELL; ++r)
                font_glyphs[g][c][r] = c < 2 && (((g + 1) >> (c * 6 + r)) & 1);
}

TEST_F(Screens, NoticeNamesTheMenuItemAndWaitsForAKeyOrAClick) {
    GlyphTable font = font_glyphs;
    use_coded_font();
    // What the bottom line must show, drawn as the notice draws it over a
    // once-darkened screen (the test's shade table adds 1 to a colour).
    std::memset(back_buffer->pixels(), 1, BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT);
    font_draw_string_boxed(-1, 190, "Ver:0.08 -- Function(1,1,\"Open Map      Ctrl-O\")", 12, 1,
                           MAP_RECOLOUR);
    std::vector<uint8_t> want(back_buffer->pixels() + 180 * 320, back_buffer->pixels() + 64000);

    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int frames;
    };
    const Case cases[] = {
        {"a key", {"@f3 key a"}, 3},
        {"a click", {"@f2 down left", "@f4 up left"}, 4},
        {"an extended key", {"@f3 key f5"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::memset(back_buffer->pixels(), 0, BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT);
        editor.menu_items[0] = "Open Map      Ctrl-O";
        editor.menu_items[1] = "Save Map      Ctrl-S";
        host_push_key_code('q'); // waiting before the notice: not the one that ends it
        play(c.lines);
        app_show_not_supported(1, 1);
        EXPECT_EQ(frames(), c.frames);
        EXPECT_FALSE(host_keys_waiting());
        std::vector<uint8_t> shown(VIDEO_MEMORY + 180 * 320, VIDEO_MEMORY + 64000);
        EXPECT_TRUE(shown == want) << "the Function line differs";
        EXPECT_EQ(screen_at(160, 120), 1); // the rest of the screen darkened once
    }
    font_glyphs = font;
}

} // namespace
