// effect_pack.cpp -- the effect pack v3maped.dat: all six effects loaded from
// it as the start-up loads them (a name missing from the pack ends the run).
#include "fuzz/fuzz.h"
#include "sound/snd_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file("v3maped.dat", {data, size});
    snd_set_pack("v3maped.dat");
    fuzz_run([size] {
        for (int e = 0; e < SND_EFFECT_COUNT; e++) {
            const int status = snd_load_effect(e, SND_EFFECT_NAMES[static_cast<size_t>(e)]);
            FUZZ_CHECK(status == 0 || status == -1);
            const SndEffect* effect = snd_effects[static_cast<size_t>(e)];
            if (status == 0)
                FUZZ_CHECK(effect && effect->size >= 0 &&
                           static_cast<size_t>(effect->size) <= size);
        }
    });
    snd_free_effects();
    snd_clear_pack();
    return 0;
}
