// resample_linear.cpp -- the rate converter of a host built without
// libsamplerate: linear interpolation between neighbouring samples.
#include "platform/resample.h"

#include <cstdint>

struct HostResampler {
    float previous = 0, current = 0;
    double phase = 1; // from previous toward current; 1 or more: take a sample
};

void HostResamplerDeleter::operator()(HostResampler* r) const {
    delete r;
}

HostResamplerPtr host_resampler_new() {
    return HostResamplerPtr(new HostResampler);
}

int host_resample(HostResampler& r, const float* in, int in_count, int& in_used, float* out,
                  int out_max, double ratio) {
    const double step = ratio > 0 ? 1.0 / ratio : 1.0;
    int used = 0, made = 0;
    while (made < out_max) {
        while (r.phase >= 1.0) {
            if (used == in_count) {
                in_used = used;
                return made;
            }
            r.previous = r.current;
            r.current = in[used++];
            r.phase -= 1.0;
        }
        out[made++] = r.previous + (r.current - r.previous) * static_cast<float>(r.phase);
        r.phase += step;
    }
    in_used = used;
    return made;
}

bool host_resampler_band_limited() {
    return false;
}
