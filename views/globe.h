// globe.h -- the map texture (four random samples of each cell's tile) and
// the map turning on a globe.
#pragma once

struct Bitmap;

// Renders the map into the map texture in snapshot_bitmap (the editor passes
// 256, 256).
void globe_build_texture(int width, int height);
// Turns the texture on a globe until a key or a button; with live 0 the
// editor's frame keeps being composed behind it.
void globe_run(Bitmap* texture, int live);
