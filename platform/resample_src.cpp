// resample_src.cpp -- the rate converter on libsamplerate's fastest sinc
// filter: images of the input's spectrum stay far below audibility.
#include "platform/resample.h"

#include <samplerate.h>

struct HostResampler {
    SRC_STATE* state = nullptr;
};

void HostResamplerDeleter::operator()(HostResampler* r) const {
    if (r && r->state) src_delete(r->state);
    delete r;
}

HostResamplerPtr host_resampler_new() {
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_FASTEST, 1, &error);
    if (!state) return nullptr;
    HostResamplerPtr r(new HostResampler);
    r->state = state;
    return r;
}

int host_resample(HostResampler& r, const float* in, int in_count, int& in_used, float* out,
                  int out_max, double ratio) {
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = in_count;
    data.output_frames = out_max;
    data.src_ratio = ratio;
    data.end_of_input = 0;
    in_used = 0;
    // A change of rate takes effect at once rather than gliding over a block.
    src_set_ratio(r.state, ratio);
    if (src_process(r.state, &data) != 0) return 0;
    in_used = static_cast<int>(data.input_frames_used);
    return static_cast<int>(data.output_frames_gen);
}

bool host_resampler_band_limited() {
    return true;
}
