// posix.h -- what the host layer asks of the operating system beside files:
// the quit signals, standard input as the keyboard, whether standard output
// is a terminal, free memory and the local time zone.
#pragma once

#include <signal.h>

#include <cstdint>

// ------------------------------------------------------------ quit signals

// Catches SIGINT, SIGTERM and SIGHUP (a hang-up, the terminal closed, ends
// the program like SIGTERM). A signal only counts here until a poll takes it;
// one that comes while the one before still waits for a poll, or while the
// quit handler runs for a signal (posix_set_quitting), ends the program at
// once: the orderly way has had its chance.
void posix_catch_quit_signals();
// True when a quit signal came that no poll has taken yet.
bool posix_quit_signal_waiting();
// Takes the waiting quit signals: true when there was one.
bool posix_take_quit_signal();
// How many quit signals have come in all, to tell whether one came during a
// wait.
int posix_quit_signals_received();
// The first quit signal's number, 0 while none came: an orderly end it asked
// for reports it in the exit status (128 plus the number), as shells expect.
int posix_first_quit_signal();
// Set while the quit handler runs: a signal then ends the program at once.
void posix_set_quitting(bool quitting);
// Forgets every signal seen (tests).
void posix_reset_quit_signals();

// For a program that does not poll: a quit signal runs `cleanup` (which must
// only do what a signal handler may) and ends the process at once with
// status 128 plus the signal's number.
void posix_end_on_quit_signals(void (*cleanup)());

// Holds back the quit signals on this thread for its lifetime: what it
// guards is not cut in half by one.
struct PosixQuitSignalBlock {
    sigset_t old;
    PosixQuitSignalBlock();
    ~PosixQuitSignalBlock();
    PosixQuitSignalBlock(const PosixQuitSignalBlock&) = delete;
    PosixQuitSignalBlock& operator=(const PosixQuitSignalBlock&) = delete;
};

// ------------------------------------------------------------ the rest

// Reads one byte of standard input, waiting for it: 1 with the byte, 0 at its
// end (or an error), -1 when a quit signal interrupted the wait.
int posix_read_stdin(unsigned char& byte);
// True when standard output is a terminal.
bool posix_stdout_is_terminal();
// Bytes of free physical memory, 0 when the system does not say.
uint64_t posix_free_memory();
// The local time zone's offset from UTC in seconds at `seconds` since 1970;
// false when the system does not know it.
bool posix_utc_offset(int64_t seconds, int64_t& offset);
