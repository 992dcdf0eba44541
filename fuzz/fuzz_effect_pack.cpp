// fuzz_effect_pack.cpp -- the effect pack reader on any bytes: every name of
// the six is looked for; a found effect's samples lie within the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/snd_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (const char* name : SND_EFFECT_NAMES) {
        FILE* fp = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
        if (!fp) return 0;
        SndEffect* effect = nullptr;
        int status = snd_read_pack_effect(fp, static_cast<long>(bytes.size()), name, effect);
        std::fclose(fp);
        if ((status == 0) != (effect != nullptr)) std::abort();
        if (effect) {
            if (effect->size < 0 || static_cast<size_t>(effect->size) > size) std::abort();
            delete[] effect->data;
            delete effect;
        }
    }
    return 0;
}
