// flyby.h -- the fly-by over a voxel landscape made from the map's tiles.
#pragma once

// The fly-by command: -1 when its buffers cannot be allocated, and -1 after a
// flight (callers ignore it).
int flyby_run();
