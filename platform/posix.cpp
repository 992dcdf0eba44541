// posix.cpp -- the host layer's calls into the operating system beside its
// files: signals, standard input, the terminal, memory and the time zone.
#include "platform/posix.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The handler raises signal_count and a poll moves signals_seen up to it, so a signal waits while
// the first is larger. volatile sig_atomic_t is the type a handler may share with the code it
// interrupts.
volatile sig_atomic_t signal_count = 0;
volatile sig_atomic_t signals_seen = 0; // how many of them a poll has taken
volatile sig_atomic_t first_signal = 0;
volatile sig_atomic_t quitting = 0;
void (*exit_cleanup)() = nullptr;

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int signo) {
    // Judged before this signal is counted; otherwise the first one would find itself waiting and
    // end the program.
    bool busy = signal_count > signals_seen || quitting;
    signal_count = signal_count + 1;
    if (first_signal == 0) first_signal = signo;
    if (busy) {
        // The signal is blocked while its own handler runs, so the raised one takes the default
        // action once the handler returns.
        signal(signo, SIG_DFL);
        raise(signo);
    }
}

void end_on_signal(int signo) {
    if (exit_cleanup) exit_cleanup();
    ::_exit(128 + signo);
}

void install(void (*handler)(int)) {
    // sa_flags stays 0, without SA_RESTART, so a signal makes a waiting read fail with EINTR,
    // which posix_read_stdin relies on.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signo : QUIT_SIGNALS) sigaction(signo, &action, nullptr);
}

} // namespace

void posix_catch_quit_signals() {
    install(on_signal);
}

void posix_end_on_quit_signals(void (*cleanup)()) {
    // Stored before the handler is installed, so a signal that comes right after finds it.
    exit_cleanup = cleanup;
    install(end_on_signal);
}

PosixQuitSignalBlock::PosixQuitSignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : QUIT_SIGNALS) sigaddset(&set, signo);
    pthread_sigmask(SIG_BLOCK, &set, &old);
}

PosixQuitSignalBlock::~PosixQuitSignalBlock() {
    // Puts the earlier mask back rather than unblocking, so these blocks can nest.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool posix_quit_signal_waiting() {
    return signal_count > signals_seen;
}

bool posix_take_quit_signal() {
    if (signal_count <= signals_seen) return false;
    signals_seen = signal_count;
    return true;
}

int posix_quit_signals_received() {
    return signal_count;
}

int posix_first_quit_signal() {
    return first_signal;
}

void posix_set_quitting(bool on) {
    quitting = on ? 1 : 0;
}

void posix_reset_quit_signals() {
    signal_count = 0;
    signals_seen = 0;
    first_signal = 0;
}

int posix_read_stdin(unsigned char& byte) {
    ssize_t got;
    // An interruption that leaves no quit signal waiting just starts the read again.
    do got = read(0, &byte, 1);
    while (got < 0 && errno == EINTR && signal_count == signals_seen);
    if (got < 0 && errno == EINTR) return -1;
    return got > 0 ? 1 : 0;
}

bool posix_stdout_is_terminal() {
    return isatty(STDOUT_FILENO);
}

uint64_t posix_free_memory() {
    long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    // Widened before multiplying, so the product cannot overflow a 32-bit long.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

bool posix_utc_offset(int64_t seconds, int64_t& offset) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return false;
    offset = local.tm_gmtoff;
    return true;
}
