// app_title.h -- the title sequence (at start-up and from "About Map Editor")
// and the "not yet supported" notice.
#pragma once

// The title sequence: logo approach, the tile logo rising, the zoom out to
// the editor and the waiting phase under the live editor.
void app_show_title();
// Draws the tile logo with its top-left corner at (x, y) of the BackBuffer.
void app_draw_title_logo(int x, int y);
// The notice for a menu item that has no implementation.
void app_show_not_supported(int menu, int item);
