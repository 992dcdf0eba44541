// world.h -- a small editor world for the map views, made in memory: the
// long-lived buffers, a tile set and a map whose contents a test chooses,
// and a headless host playing a script of the test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewstest {

// Fills tile t's pixel (x, y) with pixel(t, x, y) for all 256 tiles.
void fill_tiles(const std::function<uint8_t(int t, int x, int y)>& pixel);
// Sets map cell (x, y) to tile(x, y) for the 64 x 64 cells (the grid's spare
// area stays 0).
void fill_map(const std::function<int(int x, int y)>& tile);

// Allocates the buffers once, resets the host and the editor's state, and
// puts the display in mode 13h with the BackBuffer as draw target.
void reset_world();
// As reset_world, with a headless host that plays these script lines
// ("@f3 key x", ...); the lines must parse.
void start_script(const std::vector<std::string>& lines);

// Runs `probe` from inside the next input poll after a script's "quit" line
// (the host's quit handler), for looking at a view while it runs.
void set_probe(void (*probe)());

} // namespace viewstest
