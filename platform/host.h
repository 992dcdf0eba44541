// host.h -- the program's one door to the machine: the PC it was written for
// (VGA, DAC ports, mouse driver, DOS console, BIOS clock, DOS files, DPMI),
// stood in for by a window (SDL2) or by memory and a script (headless).
//
// Nothing outside platform/ includes SDL or touches files, time or the console
// any other way: the program's files are compiled with platform/forbidden.h
// forced in, where the C library's own ways do not compile. --headless
// chooses the headless backend, otherwise the run has the build's window.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// ---------------------------------------------------------------- start, end

// Takes the host options (words that begin with "--") out of argc/argv and sets
// the layer up (window or headless, script, clock). An unknown option prints a
// usage line on stderr and exits with status 2; --help lists the options and
// exits 0. Without --headless and without a display, text mode runs on the
// terminal alone (keys from standard input); the switch to graphics then ends
// the program with a message on stderr, status 1.
void host_start(int& argc, char** argv);

// Ends the process with the program's status (-1 reaches the host as 255).
// When the status is non-zero and the text screen is showing, a window stays
// open on it until a key is pressed or it is closed. A run that a quit signal
// (SIGINT, SIGTERM, SIGHUP) ended reports 128 plus the signal's number in
// place of status 0.
[[noreturn]] void host_exit(int status);
// host_exit after a text that is complete in itself (the help, a finished
// setup): when standard output is a terminal, which shows that text already,
// the window is not held open for it.
[[noreturn]] void host_exit_after_text(int status);

// An orderly end has begun and nothing more will be shown: the window closes
// now, while the sound plays out until host_exit. Later pictures go nowhere.
void host_close_window();

// The routine run when the user closes the window, presses Ctrl-C, or a script
// says "quit": it ends the program in an orderly way, or returns when the
// program goes on after all (the user chose to stay). Called from inside the
// next host call that polls input. While it runs for a quit signal, another
// one ends the program at once; while it runs for the window's closing, a
// signal that comes shows in host_quit_signal, and the handler runs again
// for it once it has returned.
void host_set_quit_handler(void (*handler)());

// True once a quit was asked for and no handler has run yet.
bool host_quit_requested();
// The number of the first quit signal (SIGINT, SIGTERM, SIGHUP) that came,
// 0 while none has: a quit handler tells by it a signal from the window's
// closing or a script's "quit".
int host_quit_signal();

// Which exits an exit routine runs on: an orderly end (status 0), an error
// exit (any other status: a fatal message, the help, a failed setup), or both.
enum HostExitRun : int {
    HOST_EXIT_NORMAL = 1,
    HOST_EXIT_ERROR = 2,
    HOST_EXIT_ANY = 3,
};

// Registers a routine run at the exits `run` names through host_exit, in
// reverse order of registration (like atexit); registering the same routine
// for the same exits again changes nothing.
void host_at_exit(void (*routine)(), HostExitRun run = HOST_EXIT_ANY);

// The one fatal path: switches to text mode (where graphics were showing),
// prints `message` as it stands and ends the program with `status` through
// host_exit, so the error-exit routines run.
[[noreturn]] void host_fatal(int status, const char* message);

// For harnesses that run the program's code many times in one process (the
// fuzz targets): a routine host_exit calls with the status after the exit
// routines, in place of ending the process. It must not return (it unwinds
// back into the harness); null restores the real exit.
void host_set_exit_hook(void (*hook)(int status));

// ------------------------------------------------- conventional memory, ports

// One megabyte of conventional memory (plus the high area) with real linear
// addresses: host_linear(0xA0000) is the VGA frame buffer.
inline constexpr uint32_t HOST_LOW_MEMORY_SIZE = 0x110000;
uint8_t* host_linear(uint32_t address);

// I/O ports of the emulated devices (VGA DAC 3C7h/3C8h/3C9h so far).
void host_outp(uint16_t port, uint8_t value);
uint8_t host_inp(uint16_t port);

// ------------------------------------------------------------ video (INT 10h)

inline constexpr int HOST_MODE_TEXT = 0x03;
inline constexpr int HOST_MODE_13H = 0x13;

// BIOS video mode set: clears the screen, loads the VGA default palette.
void host_set_video_mode(int mode);
int host_video_mode();

// A finished picture is in video memory (a whole-frame copy, a zoom step, a
// fly-by frame): show it and wait for the next frame time at --fps.
void host_frame();

// The window's title ("V3MAPED" until the program names it). Headless there
// is no window, but the title is kept all the same: host_window_title and a
// script's "title" report it.
void host_set_window_title(const char* title);
const std::string& host_window_title();

// ---------------------------------------------------- console (DOS, text mode)

// Writes to standard output and to the text screen.
void host_write(const char* text, size_t length);
void host_print(const char* text);
int host_printf(const char* format, ...) __attribute__((format(__printf__, 1, 2)));
int host_vprintf(const char* format, va_list args);
// Writes to standard error only: a command-line tool's messages, kept apart
// from the data it writes to standard output.
void host_print_error(const char* text);
// Standard output as a stream, for a tool that writes data there (flushed
// of what host_print wrote first).
FILE* host_standard_output();
// From now on the console's text (host_print and the fatal messages) goes to
// standard error instead of standard output, which then carries only data.
void host_console_to_stderr();

// kbhit and getch of the DOS console: codes 1..255, and 0 then the BIOS scan
// code for keys without a character. host_getch waits (without busy-spinning).
bool host_kbhit();
int host_getch();
// host_getch for a question that can be abandoned: false at once when no key
// can come any more (the script or standard input has ended).
bool host_getch_or_end(int& code);

// The BIOS keyboard flags (INT 16h function 02h): which of Shift, Ctrl and
// Alt are held now, read with the mouse to give its buttons a modifier.
inline constexpr uint8_t HOST_FLAG_RIGHT_SHIFT = 0x01;
inline constexpr uint8_t HOST_FLAG_LEFT_SHIFT = 0x02;
inline constexpr uint8_t HOST_FLAG_CTRL = 0x04; // either Ctrl key
inline constexpr uint8_t HOST_FLAG_ALT = 0x08;  // either Alt key
uint8_t host_shift_flags();

// Reads one line with echo on the text screen (Enter ends it, Backspace edits).
// The line is returned without its line break. False when input has ended.
bool host_read_line(std::string& line);

// ------------------------------------------------------- mouse driver (INT 33h)

struct MouseRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
// Functions 0 (reset), 1 (show pointer), 2 (hide), 3 (read: CX 0..639, DX
// 0..199, BX buttons) in AX; the answer comes back in the same record.
void host_int33(MouseRegs& regs);

// ------------------------------------------------------------ clock, memory

// BIOS tick count since midnight (INT 1Ah function 0): 1573040 per day.
uint32_t host_bios_ticks();
// Lets `ms` milliseconds pass without reading input (the compiler library's
// delay): the virtual clock headless, the backend's wait in a window; the sound card
// plays on meanwhile.
void host_delay(int ms);
// Seconds since 1970: --time, or the host clock (virtual headless).
int64_t host_time();
// DPMI 0500h: size of the largest block that can still be allocated.
uint32_t host_free_memory();

// ------------------------------------------------------------- processor

// Instruction sets that inner loops may choose at run time (SSE2 is
// x86-64's own). On a processor other than x86-64 (the browser's, say)
// every one is false and the portable forms run.
enum class HostCpu { SSE2, AVX2, BMI2, AVX512_VBMI };
bool host_cpu_has(HostCpu feature);
// With false, host_cpu_has answers false for every set, so every loop runs
// its portable form; true (the default) gives the processor's answers. Both
// forms give the same results: the tests compare them.
void host_allow_vector_code(bool allow);

// ----------------------------------------------------------------- files

// DOS names reach host files here: backslash separators, --mount drive
// letters, names matched without regard to case (a new file is spelled as
// given). Binary and text modes are the same on the host.
FILE* host_fopen(const char* dos_name, const char* mode);

// Owns a stream (possibly null) and closes it at the end of its scope.
struct HostFile {
    FILE* fp = nullptr;
    explicit HostFile(FILE* stream) : fp(stream) {}
    ~HostFile() { close(); }
    // Closes the stream now: false when there was none or closing failed
    // (buffered data not written).
    bool close();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
};
int host_remove(const char* dos_name);             // 0 on success
int host_rename(const char* from, const char* to); // 0; replaces an existing target
bool host_file_exists(const char* dos_name);
long host_file_size(const char* dos_name); // -1 when absent
// True when both names reach one existing file (through any spelling, link
// or mount).
bool host_same_file(const char* a, const char* b);
// The absolute host folder the file of a name lies in, for messages.
std::string host_folder_of(const char* dos_name);
// The host path a name resolves to ("" for a drive letter that names nothing).
std::string host_path(const char* dos_name);

// Creates a temporary file of a fixed name afresh, for writing: whatever
// stands at that name but a folder (a stale copy, a symbolic link) is removed
// first and the file is made exclusively, so nothing is written through a
// link. Null (errno set) when it cannot be made.
FILE* host_create_temp(const char* dos_name);

// This run's own name for a temporary file whose name the format fixes
// ("DVLBTEMP.$$$"): the name with the run's mark, "~v3-" and the process id,
// after it. Two programs in one folder so never share a temporary file, and
// the fixed name itself is never written.
std::string host_run_name(const char* dos_name);
// Removes from a folder (a DOS name, "" the current one) the temporary files
// that ended runs left behind: names with a run's mark (host_run_name, the
// saves' temporary files) whose process is gone. Those of live runs stay.
void host_remove_orphan_temps(const char* dos_folder);

// An exclusive lock on a file that is rewritten by replacing it (the
// database): held from before the file is read for a rewrite until the new
// file is in place, so that a second writer waits rather than building on
// contents that are about to go. Released at the end of its scope.
struct HostFileLock {
    int fd = -1;
    HostFileLock() = default;
    ~HostFileLock();
    HostFileLock(const HostFileLock&) = delete;
    HostFileLock& operator=(const HostFileLock&) = delete;
};
// Takes the lock, waiting up to `wait_ms` while another program holds it.
// Once held, the file at the name is the one locked (a rewrite that replaced
// it meanwhile is seen). False (errno set; EWOULDBLOCK when the wait ran
// out) when it cannot be had.
bool host_lock_file(const char* dos_name, HostFileLock& lock, int wait_ms);

// What a file was when it was read, to tell later whether anything has
// written or replaced it since: its identity, size and time of change.
struct HostFileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t changed_ns = 0;
    bool operator==(const HostFileStamp&) const = default;
};
// The stamp of the file a name reaches now (exists false when there is none).
HostFileStamp host_file_stamp(const char* dos_name);

// Makes drive letter `drive` (A..Z, either case) name host folder `folder`
// in place of what --mount says ("" gives the letter back to --mount).
void host_set_mount(char drive, const char* folder);

// For a program that does not poll for input (the vldb tool): SIGINT,
// SIGTERM and SIGHUP end the process at once with status 128 plus the
// signal's number, after removing the temporary file of any save under way.
void host_end_on_signals();

// A file written beside its final place and put there in one rename only when
// every byte was written and it closed without error, so a failed save leaves
// the old file whole. A save that is not committed is discarded when the
// record goes out of scope. A symbolic link at the name is followed: the save
// writes beside, and renames over, the file the link names, and the link
// stays. The saved file keeps the old one's mode and (where the program may
// give it) owner. A file with several hard links is not replaced but written
// over in place once the new contents are complete beside it, so that every
// link sees them; a copy of the old contents stays beside it until then.
// A save that fails leaves errno saying why.
struct HostSaveFile {
    FILE* fp = nullptr;
    std::string final_path;
    std::string temp_path;
    bool in_place = false; // several hard links: written over, not renamed over
    HostSaveFile() = default;
    ~HostSaveFile();
    HostSaveFile(const HostSaveFile&) = delete;
    HostSaveFile& operator=(const HostSaveFile&) = delete;
};
// Opens the temporary file; false (nothing changed) when it cannot be created.
bool host_save_begin(const char* dos_name, HostSaveFile& save);
// The same for a file that is made anew rather than edited (the music
// driver's copy, an entry taken out of the database): a link at the name,
// symbolic or hard, is replaced, never written through.
bool host_save_begin_replacing(const char* dos_name, HostSaveFile& save);
// The same through a temporary file of a given name (a DOS name; whatever
// stands there but a folder is removed first and the file is made afresh, as
// host_create_temp does; through a link, it goes beside the link's file), for
// formats whose rewrite file has a fixed name.
bool host_save_begin_named(const char* dos_name, const char* temp_name, HostSaveFile& save);
// Flushes, closes and renames over the old file; false (old file whole, the
// temporary removed) when anything failed.
bool host_save_commit(HostSaveFile& save);
// Closes and removes the temporary file (nothing when there is none).
void host_save_abort(HostSaveFile& save);
// Makes `bytes` the whole content of a file through the steps above: false,
// with the old file whole, when anything failed.
bool host_save_bytes(const char* dos_name, std::span<const uint8_t> bytes);
// The same for a file the program makes anew each time (a capture): a link
// at the name is replaced, never written through.
bool host_save_bytes_replacing(const char* dos_name, std::span<const uint8_t> bytes);

// Why a file operation failed: the system's words for errno value `err`
// ("No space left on device"), and a short form for a line on the screen
// ("disk full").
std::string host_error_text(int err);
std::string host_error_short(int err);
// Makes a width x height picture of palette indices (rows from the top) with
// 256 8-bit RGB palette entries the whole content of a file, as an indexed
// 8-bit PNG, through the same steps: false, the old file whole, on failure.
bool host_save_png(const char* dos_name, int width, int height, const uint8_t* pixels,
                   const uint8_t* palette_rgb);

// ------------------------------------------------------------- environment

// The environment the program sees (BLASTER reads as the configured card when
// the host has none).
const char* host_getenv(const char* name);
