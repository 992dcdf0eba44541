// headless.cpp -- the backend without a window: pictures go nowhere, input
// comes only from the script or standard input, and time is virtual.
#include "platform/backend.h"

namespace {

class HeadlessBackend final : public HostBackend {
  public:
    bool open(const HostOptions&, std::string&) override { return true; }
    void close() override {}
    void present(const HostPicture&) override {}
    void poll_events(HostEventSink&) override {}
    // Waiting is the clock jumping forward: nothing else can happen meanwhile.
    void wait_until(int64_t deadline_us) override {
        if (deadline_us > clock_us_) clock_us_ = deadline_us;
    }
    int64_t now_us() override { return clock_us_; }
    bool is_headless() const override { return true; }

  private:
    int64_t clock_us_ = 0;
};

} // namespace

std::unique_ptr<HostBackend> host_make_headless_backend() {
    return std::make_unique<HeadlessBackend>();
}
