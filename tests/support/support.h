// support.h -- shared helpers of the test programs: running the real program
// headless, temporary folders, reading captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v3test {

// What this build has of the host's outside libraries (the V3_WINDOW,
// V3_FLUIDSYNTH, V3_ALSA and V3_PNG options); a test of what it lacks skips.
inline constexpr bool HAS_WINDOW = V3_HAS_WINDOW;
inline constexpr bool HAS_FLUIDSYNTH = V3_HAS_FLUIDSYNTH;
inline constexpr bool HAS_ALSA = V3_HAS_ALSA;
inline constexpr bool HAS_PNG = V3_HAS_PNG;

// Folders of the build (where build/v3maped and build/vldb are) and sources.
std::string build_dir();
std::string source_dir();

struct RunResult {
    int status = -1; // exit status 0..255, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a program with the arguments in a working folder (empty: the current
// one), feeding stdin_text to its standard input. Gives up after
// timeout_seconds (status -1).
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& working_dir = "", const std::string& stdin_text = "",
              int timeout_seconds = 120);

// A fresh empty folder under the system's temporary folder, removed with all
// it holds when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::vector<uint8_t> read_file(const std::string& path);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool write_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// The names in folder `dir` that carry a run's mark ("~v3-" and a process
// id): temporary files of the program's runs.
std::vector<std::string> run_files(const std::string& dir);

// An indexed (palette) PNG as written by the program's captures.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height palette indices
    std::vector<uint8_t> palette; // 3 bytes an entry, 8-bit components
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// False when the file is not an indexed 8-bit PNG.
bool read_indexed_png(const std::string& path, IndexedImage& image);

// A capture of the program: the picture at `path`, or (with a test failure
// naming it) a black 320 x 200 one, so a missing shot fails its checks
// instead of crashing them.
IndexedImage read_shot(const std::string& path);

// Runs build/v3maped headless in `dir` with `script` (written there as
// script.txt) and its captures in `shots`; `args` follow the host options.
RunResult run_script(const TempDir& dir, const std::string& shots, const std::string& script,
                     std::vector<std::string> args = {});

} // namespace v3test
