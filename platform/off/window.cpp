// off/window.cpp -- the window backend of a build without one: it never
// opens, so a run without --headless goes on as on a machine without a
// display (text mode on the terminal; the switch to graphics ends the run).
#include "platform/backend.h"

namespace {

class NoWindowBackend final : public HostBackend {
  public:
    bool open(const HostOptions&, std::string& error) override {
        error = "no window in this build (try --headless)";
        return false;
    }
    void close() override {}
    void present(const HostPicture&) override {}
    void poll_events(HostEventSink&) override {}
    void wait_until(int64_t) override {}
    int64_t now_us() override { return 0; }
    bool is_headless() const override { return true; }
};

} // namespace

std::unique_ptr<HostBackend> host_make_window_backend() {
    return std::make_unique<NoWindowBackend>();
}
