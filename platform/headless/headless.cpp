// headless.cpp -- the backend without a window: pictures go nowhere, input
// comes only from the script or standard input, and time is virtual.
#include "platform/backend.h"

#include <chrono>
#include <thread>

namespace {

// Nothing to open, show or read events from; what tells the two apart is
// their clock.
class WindowlessBackend : public HostBackend {
  public:
    bool open(const HostOptions&, std::string&) override { return true; }
    void close() override {}
    void present(const HostPicture&) override {}
    void poll_events(HostEventSink&) override {}
    bool is_headless() const override { return true; }
};

class HeadlessBackend final : public WindowlessBackend {
  public:
    // Waiting is the clock jumping forward: nothing else can happen meanwhile.
    void wait_until(int64_t deadline_us) override {
        if (deadline_us > clock_us_) clock_us_ = deadline_us;
    }
    int64_t now_us() override { return clock_us_; }

  private:
    int64_t clock_us_ = 0;
};

// No display: what the program prints reaches the terminal through standard
// output, keys come from standard input, and time is the host's.
class TerminalBackend final : public WindowlessBackend {
  public:
    void wait_until(int64_t deadline_us) override {
        int64_t now = now_us();
        if (deadline_us > now)
            std::this_thread::sleep_for(std::chrono::microseconds(deadline_us - now));
    }
    int64_t now_us() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

std::unique_ptr<HostBackend> host_make_terminal_backend() {
    return std::make_unique<TerminalBackend>();
}

std::unique_ptr<HostBackend> host_make_headless_backend() {
    return std::make_unique<HeadlessBackend>();
}
