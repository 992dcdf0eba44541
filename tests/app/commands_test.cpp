// commands_test.cpp -- the map cell under a screen pixel, and the command
// table's rows: no key or menu item runs two commands, and every item lies
// inside its menu.
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "editor/commands.h"
#include "editor/geometry.h"
#include "editor/menu.h"

namespace {

TEST(ViewCellAt, WrapsAndKeepsTheCellBoxOnScreen) {
    struct Case {
        int view_x, view_y, dx, dy, px, py;
        ViewCell want;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 8, {0, 0, 0, 8}},              // the view's first pixel
        {0, 0, 0, 0, 15, 23, {0, 0, 0, 8}},            // the last pixel of that cell
        {0, 0, 0, 0, 16, 24, {1, 1, 16, 24}},          // the next cell on both axes
        {36, 13, 5, 3, 10, 20, {36, 13, -5, 5}},       // offsets move the box up and left
        {36, 13, 5, 3, 11, 21, {37, 14, 11, 21}},      // ... and the cell on
        {63, 63, 0, 0, 16, 24, {0, 0, 16, 24}},        // past the map's edge: wrapped once
        {63, 0, 16, 16, 286, 199, {17, 12, 272, 184}}, // the far corner, offsets of 16
        {10, 10, 0, 0, 100, 3, {16, 10, 96, 8}},       // above the view: its first row
        {10, 10, 0, 12, 100, 0, {16, 10, 96, -4}},     // ... truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view_x << "," << c.view_y << " offsets "
                                        << c.dx << "," << c.dy << " pixel " << c.px << "," << c.py);
        const ViewCell got = view_cell_at(c.view_x, c.view_y, c.dx, c.dy, c.px, c.py);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.box_x, c.want.box_x);
        EXPECT_EQ(got.box_y, c.want.box_y);
    }
}

TEST(CommandTable, EachKeyAndItemHasOneCommandInsideItsMenu) {
    std::set<int> keys;
    std::set<std::pair<int, int>> items;
    for (const EditorCommand& c : editor_commands()) {
        ASSERT_NE(c.run, nullptr);
        for (int key : c.keys) {
            if (key == 0) continue;
            EXPECT_TRUE(keys.insert(key).second) << "key " << key;
        }
        if (c.menu == 0) {
            EXPECT_NE(c.keys[0], 0) << "a command with neither key nor item";
            continue;
        }
        ASSERT_GE(c.menu, 1);
        ASSERT_LE(c.menu, MENU_COUNT);
        EXPECT_GE(c.item, 1);
        EXPECT_LE(c.item + c.items - 1, menu_defs[c.menu - 1].item_count)
            << "menu " << c.menu << " item " << c.item;
        for (int i = c.item; i < c.item + c.items; ++i)
            EXPECT_TRUE(items.insert({c.menu, i}).second) << "menu " << c.menu << " item " << i;
    }
}

} // namespace
