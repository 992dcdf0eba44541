// resample.h -- the host's rate converter for the sound card's mono stream:
// band-limited (libsamplerate) in a normal build, linear interpolation where
// the host is built without that library.
#pragma once

#include <memory>

struct HostResampler;
struct HostResamplerDeleter {
    void operator()(HostResampler* r) const;
};
using HostResamplerPtr = std::unique_ptr<HostResampler, HostResamplerDeleter>;

// A converter at its start (null when the library cannot make one).
HostResamplerPtr host_resampler_new();
// Converts from `in` (in_count samples) into `out` (at most out_max samples)
// at ratio = output rate / input rate; in_used says how many input samples
// were taken. Returns the number of output samples made. Samples are floats
// of -1..1; the converter keeps what it needs of the past itself.
int host_resample(HostResampler& r, const float* in, int in_count, int& in_used, float* out,
                  int out_max, double ratio);
// True when the converter is band-limited (not the linear stand-in).
bool host_resampler_band_limited();
