// support.cpp -- shared helpers of the test programs.
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

// Gives the tests child processes with captured output, temporary folders, whole-file reads and
// writes, and decoded palette PNGs. A typical test creates a TempDir, lets run_script write the
// script there and start the program through run, then loads the captures with read_shot. Failures
// mostly come back as values, such as false, an empty vector or status -1, and the caller checks
// them; read_shot records a test failure itself.
extern char** environ;

namespace v3test {

std::string build_dir() {
    return V3_BUILD_DIR;
}
std::string source_dir() {
    return V3_SOURCE_DIR;
}

// Forks a child with its three standard streams on pipes and serves them from one poll loop, so
// output on one stream is collected while the other is quiet. The result has the child's exit
// status, or -1 if it could not be started or a signal ended it.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& working_dir, const std::string& stdin_text, int timeout_seconds) {
    RunResult result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop the original pipe ends too: while it held the write end of its own
        // standard input, it would never see the end of that input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // The folder changes before execv, so a relative program path is looked up from the
        // working folder. _exit skips the exit handlers and stream buffers copied from the test
        // program; 126 means the folder failed and 127 below that execv did.
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // As long as the parent kept the write ends open, reading the child's output would never reach
    // its end.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Without this, writing to a child that has closed its input would kill the test program; now
    // write returns an error. The setting stays in force after the call.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (stdin_text.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    // One deadline covers the whole run, so a child that keeps printing does not extend its time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        // Closed streams are left out of fds, so positions shift from round to round; -1 marks a
        // stream that is not polled this time.
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) {
            fds[n] = {out_pipe[0], POLLIN, 0};
            out_i = n++;
        }
        if (err_open) {
            fds[n] = {err_pipe[0], POLLIN, 0};
            err_i = n++;
        }
        if (in_pipe[1] >= 0) {
            fds[n] = {in_pipe[1], POLLOUT, 0};
            in_i = n++;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // When poll times out it reports no events, nothing is read, and the next round arrives
        // here. The kill then shows up in waitpid as a signal, giving status -1.
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, n, static_cast<int>(left)) < 0) break;
        char buf[65536];
        auto drain = [&](int idx, int fd, bool& open, std::string& into) {
            // A hang-up also leads to a read, because data may still be waiting in the pipe; only
            // a read that returns nothing closes the stream.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got <= 0)
                open = false;
            else
                into.append(buf, static_cast<size_t>(got));
        };
        drain(out_i, out_pipe[0], out_open, result.out);
        drain(err_i, err_pipe[0], err_open, result.err);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put =
                write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
            // A failed write counts as everything sent, so the input is closed and the child's
            // output is still collected.
            if (put <= 0)
                written = stdin_text.size();
            else
                written += static_cast<size_t>(put);
            if (written >= stdin_text.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    // The input may still be open here if the child closed its outputs early or ran out of time.
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

// mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy. If it fails,
// path stays empty and the destructor removes nothing.
TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "v3test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    path = made ? made : "";
}

TempDir::~TempDir() {
    if (path.empty()) return;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

// A missing file gives an empty vector, the same as a file with no bytes.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool write_text(const std::string& path, const std::string& text) {
    // Opening truncates the file, so a test that rewrites its script leaves nothing of the old
    // one; binary mode keeps line ends as given.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> run_files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code form, a folder that cannot be opened gives an empty list. The names come
    // in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (name.find("~v3-") != std::string::npos) names.push_back(name);
    }
    return names;
}

bool read_indexed_png(const std::string& path, IndexedImage& image) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        std::fclose(fp);
        return false;
    }
    // libpng reports errors by jumping back here, so this must precede the reading calls below. A
    // file that breaks off later returns false with image possibly already partly filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    // The colours belong to libpng's structures, so they are copied out before those are
    // destroyed.
    png_get_PLTE(png, info, &colours, &count);
    image.palette.clear();
    for (int i = 0; i < count; ++i) {
        image.palette.push_back(colours[i].red);
        image.palette.push_back(colours[i].green);
        image.palette.push_back(colours[i].blue);
    }
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    // libpng writes through one pointer per row into the single pixel buffer: at width 320, row 2
    // starts at byte 640.
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + static_cast<size_t>(y) * image.width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return true;
}

IndexedImage read_shot(const std::string& path) {
    IndexedImage img;
    EXPECT_TRUE(read_indexed_png(path, img)) << path;
    if (img.pixels.empty()) img = {320, 200, std::vector<uint8_t>(64000, 0), {}};
    return img;
}

// The host options are inserted ahead of the caller's arguments. The program works in dir.path, so
// a relative shots folder is resolved there, and each call overwrites the previous script.txt.
RunResult run_script(const TempDir& dir, const std::string& shots, const std::string& script,
                     std::vector<std::string> args) {
    write_text(dir / "script.txt", script);
    args.insert(args.begin(),
                {"--headless", "--script=" + (dir / "script.txt"), "--shots=" + shots});
    return run(build_dir() + "/v3maped", args, dir.path);
}

} // namespace v3test
