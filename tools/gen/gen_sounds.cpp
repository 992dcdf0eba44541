// gen_sounds.cpp -- the six sound effects, synthesised from the layer
// descriptions in assets/sounds/, and their pack v3maped.dat.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "sound/snd_effects.h"
#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

namespace {

// All shapes but NOISE are computed from a phase that runs from 0 to 1 over one period. NOISE
// ignores the phase and draws from the layer's seeded generator.
enum class Wave { SINE, SQUARE, TRIANGLE, SAW, NOISE };

// The defaults stand for settings that a layer line leaves out. parse_layer replaces a negative to
// before rendering, while a negative length stays until render_layer, which knows the effect's
// duration.
struct Layer {
    Wave wave = Wave::SINE;
    double from = 440, to = -1; // -1: the same as from
    double level = 0.5;
    double start = 0, length = -1; // -1: to the effect's end
    // Both are in seconds. decay is a time constant, not a duration: the level falls to about 37%
    // after each such span, and 0 means no decay at all.
    double attack = 0.002, decay = 0;
    double lowpass = 0;
    int seed = 1;
};

struct Effect {
    std::string name;
    double seconds = 0;
    std::vector<Layer> layers;
};

// Filled by gen_load_sounds. The index is the effect number that gen_make_effect takes and the
// entry number in the pack.
std::vector<Effect> effects;

// Fade-out for a layer that stops before its effect does; cutting a wave off in mid-swing would be
// heard as a click.
constexpr double FADE_SECONDS = 0.002;

// Accepts only a word that is a number from end to end, and leaves out untouched on failure. The
// range test is written as a negated "inside" so that NaN is refused too.
bool parse_number(const std::string& word, double lo, double hi, double& out) {
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// A failure can leave the layer half filled, so the caller must drop it, as load_effect does.
bool parse_layer(const GenLine& line, Layer& layer, std::string& message) {
    static const std::map<std::string, Wave> waves = {{"sine", Wave::SINE},
                                                      {"square", Wave::SQUARE},
                                                      {"triangle", Wave::TRIANGLE},
                                                      {"saw", Wave::SAW},
                                                      {"noise", Wave::NOISE}};
    if (line.words.size() < 2 || !waves.count(line.words[1])) {
        message = "a layer wants a wave: sine, square, triangle, saw or noise";
        return false;
    }
    layer.wave = waves.at(line.words[1]);
    for (size_t i = 2; i < line.words.size(); i++) {
        const std::string& w = line.words[i];
        size_t eq = w.find('=');
        // A word without "=" gets an empty value, which parse_number refuses, so it ends as a bad
        // setting. The lower bound of 0 keeps -1 free to mean "not given".
        std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        double v = 0;
        bool ok = parse_number(value, 0, 100000, v);
        if (ok && key == "from")
            layer.from = v;
        else if (ok && key == "to")
            layer.to = v;
        else if (ok && key == "level" && v <= 1)
            layer.level = v;
        else if (ok && key == "start")
            layer.start = v;
        else if (ok && key == "length")
            layer.length = v;
        else if (ok && key == "attack")
            layer.attack = v;
        else if (ok && key == "decay")
            layer.decay = v;
        else if (ok && key == "lowpass")
            layer.lowpass = v;
        else if (ok && key == "seed" && v == std::floor(v))
            layer.seed = static_cast<int>(v);
        else {
            message = "bad layer setting " + w;
            return false;
        }
    }
    // This waits until the whole line is read, because from may come after to.
    if (layer.to < 0) layer.to = layer.from;
    return true;
}

// Reads one effect per source: the effect line first, then its layers. The effect joins the list
// only when every line was accepted.
bool load_effect(const std::string& path, std::string& error) {
    std::string text;
    if (!gen_read_file(path, text, error)) return false;
    Effect effect;
    for (const GenLine& line : gen_split_lines(text)) {
        std::string message;
        const std::string& word = line.words[0];
        // The test for an empty name makes a second effect line an error. The length limit keeps
        // the name inside its field in the pack entry.
        if (word == "effect" && line.words.size() == 3 && effect.name.empty() &&
            line.words[1].size() <= SND_PACK_NAME_BYTES &&
            parse_number(line.words[2], 0.001, 10, effect.seconds)) {
            effect.name = line.words[1];
            continue;
        }
        Layer layer;
        if (word == "layer" && !effect.name.empty() && parse_layer(line, layer, message)) {
            effect.layers.push_back(layer);
            continue;
        }
        // parse_layer has a more exact message when it was the one to refuse; this one covers
        // lines out of order or of an unknown kind.
        if (message.empty()) message = "expected \"effect NAME SECONDS\" and then layers";
        error = path + ":" + std::to_string(line.number) + ": " + message;
        return false;
    }
    if (effect.name.empty() || effect.layers.empty()) {
        error = path + ": no effect or no layers";
        return false;
    }
    effects.push_back(effect);
    return true;
}

// Adds one layer into the effect's samples (-1..1).
void render_layer(const Layer& layer, double seconds, std::vector<double>& out) {
    const int total = static_cast<int>(out.size());
    const int first = static_cast<int>(layer.start * GEN_SOUND_RATE);
    const double length = layer.length < 0 ? seconds - layer.start : layer.length;
    // A layer is cut at the effect's end. One that starts later gets a negative count and adds
    // nothing: total 1000 and first 1200 give -200.
    const int count = std::min(total - first, static_cast<int>(length * GEN_SOUND_RATE));
    const bool to_end = first + count >= total;
    GenRandom random;
    gen_random_seed(random, static_cast<uint64_t>(layer.seed));
    // Coefficient of a one-pole low-pass: each sample moves smoothed this fraction of the way to
    // the raw wave. At 22050 samples a second a 1000 Hz cutoff gives about 0.25; without a cutoff,
    // 1 passes the wave unchanged.
    const double filter = layer.lowpass > 0
                              ? 1 - std::exp(-2 * std::numbers::pi * layer.lowpass / GEN_SOUND_RATE)
                              : 1;
    double phase = 0, smoothed = 0;
    for (int i = 0; i < count; i++) {
        const double t = static_cast<double>(i) / GEN_SOUND_RATE;
        // The pitch glides by equal ratios, not equal steps: from 400 to 100 it is 200 halfway.
        // The lower limit avoids dividing by zero when from is 0, and the count test does the same
        // for a single sample.
        const double f =
            layer.from * std::pow(layer.to / std::max(layer.from, 1e-9),
                                  count > 1 ? static_cast<double>(i) / (count - 1) : 0);
        double v = 0;
        switch (layer.wave) {
        case Wave::SINE:
            v = std::sin(2 * std::numbers::pi * phase);
            break;
        case Wave::SQUARE:
            v = phase < 0.5 ? 1 : -1;
            break;
        case Wave::TRIANGLE:
            v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
            break;
        case Wave::SAW:
            v = 2 * phase - 1;
            break;
        case Wave::NOISE:
            v = 2 * gen_random_unit(random) - 1;
            break;
        }
        // The phase is accumulated rather than computed from t, so a gliding frequency bends the
        // wave without jumps. Dropping the whole part keeps it in the 0..1 range that the shapes
        // above expect.
        phase += f / GEN_SOUND_RATE;
        phase -= std::floor(phase);
        smoothed += filter * (v - smoothed);
        double envelope = layer.attack > 0 && t < layer.attack ? t / layer.attack : 1;
        if (layer.decay > 0 && t >= layer.attack)
            envelope *= std::exp(-(t - layer.attack) / layer.decay);
        const double left = static_cast<double>(count - i) / GEN_SOUND_RATE;
        if (!to_end && left < FADE_SECONDS) envelope *= left / FADE_SECONDS;
        // Overlapping layers simply add up and may pass -1..1 here; gen_make_effect scales the sum
        // afterwards.
        out[static_cast<size_t>(first + i)] += layer.level * envelope * smoothed;
    }
}

} // namespace

bool gen_load_sounds(const std::string& assets_dir, std::string& error) {
    effects.clear();
    std::error_code ec;
    // The pack's order is the files' order.
    const std::vector<std::string> paths = gen_text_sources(assets_dir + "/sounds", ec);
    if (ec) {
        error = "cannot read " + assets_dir + "/sounds: " + ec.message();
        return false;
    }
    for (const std::string& path : paths)
        if (!load_effect(path, error)) return false;
    if (effects.size() != SND_EFFECT_NAMES.size()) {
        error = "assets/sounds holds " + std::to_string(effects.size()) + " effects, not 6";
        return false;
    }
    // Names are compared by position, since the index alone decides which effect is which in the
    // pack.
    for (size_t i = 0; i < effects.size(); i++)
        if (effects[i].name != SND_EFFECT_NAMES[i]) {
            error = "effect " + std::to_string(i) + " is " + effects[i].name + ", not " +
                    SND_EFFECT_NAMES[i];
            return false;
        }
    return true;
}

std::vector<int8_t> gen_make_effect(int e) {
    const Effect& effect = effects.at(static_cast<size_t>(e));
    std::vector<double> samples(static_cast<size_t>(effect.seconds * GEN_SOUND_RATE), 0.0);
    for (const Layer& layer : effect.layers) render_layer(layer, effect.seconds, samples);
    // Each effect is brought to full scale: the mixer leaves room for eight.
    double peak = 0;
    for (double v : samples) peak = std::max(peak, std::abs(v));
    // A silent effect has no peak to divide by and keeps gain 1. With a peak of 0.5 the gain is 2,
    // so a sample of -0.25 becomes -0.5 and is stored as -64.
    const double gain = peak > 0 ? 1 / peak : 1;
    std::vector<int8_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        out[i] = static_cast<int8_t>(std::lround(std::clamp(samples[i] * gain, -1.0, 1.0) * 127));
    return out;
}

std::vector<uint8_t> gen_make_effect_pack() {
    const int count = static_cast<int>(effects.size());
    // The header and the whole entry table are reserved first, so sample positions count from the
    // start of the pack. The zero fill also pads names shorter than their field.
    std::vector<uint8_t> pack(
        SND_PACK_HEADER_BYTES + SND_PACK_ENTRY_BYTES * static_cast<size_t>(count), 0);
    pack[0] = static_cast<uint8_t>(count);
    pack[1] = static_cast<uint8_t>(count >> 8);
    for (int e = 0; e < count; e++) {
        std::vector<int8_t> samples = gen_make_effect(e);
        // The pointer is taken anew for each effect, because appending samples below may move the
        // vector's storage.
        uint8_t* entry = pack.data() + SND_PACK_HEADER_BYTES + SND_PACK_ENTRY_BYTES * e;
        const std::string& name = effects[static_cast<size_t>(e)].name;
        std::copy(name.begin(), name.end(), entry);
        const uint32_t position = static_cast<uint32_t>(pack.size());
        const uint32_t size = static_cast<uint32_t>(samples.size());
        for (int b = 0; b < 4; b++) {
            // Position and size are stored low byte first: 0x1234 becomes 34 12 00 00.
            entry[8 + b] = static_cast<uint8_t>(position >> (8 * b));
            entry[12 + b] = static_cast<uint8_t>(size >> (8 * b));
        }
        pack.insert(pack.end(), samples.begin(), samples.end());
    }
    return pack;
}
