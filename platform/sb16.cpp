// sb16.cpp -- the Sound Blaster 16's DSP.
#include "platform/sb16.h"
#include "platform/dma.h"
#include "platform/pic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr uint8_t DSP_READY = 0xAA; // the answer to a reset
constexpr int QUEUE_SIZE = 16;

// The DSP's commands (written to the write port, base + 0Ch).
constexpr uint8_t CMD_DIRECT_8BIT = 0x10;   // one sample at once (not played)
constexpr uint8_t CMD_SINGLE_8BIT = 0x14;   // 8-bit single-cycle output, length - 1
constexpr uint8_t CMD_AUTO_8BIT = 0x1C;     // 8-bit auto-init output of the block size
constexpr uint8_t CMD_TIME_CONSTANT = 0x40; // rate as 256 - 1000000 / rate
constexpr uint8_t CMD_OUTPUT_RATE = 0x41;   // rate in Hz, high byte first
constexpr uint8_t CMD_INPUT_RATE = 0x42;    // the same for input (one rate for both)
constexpr uint8_t CMD_BLOCK_SIZE = 0x48;    // block length - 1 for the auto-init output
constexpr uint8_t CMD_PAUSE_8BIT = 0xD0;
constexpr uint8_t CMD_SPEAKER_ON = 0xD1;
constexpr uint8_t CMD_SPEAKER_OFF = 0xD3;
constexpr uint8_t CMD_CONTINUE_8BIT = 0xD4;
constexpr uint8_t CMD_PAUSE_16BIT = 0xD5;
constexpr uint8_t CMD_CONTINUE_16BIT = 0xD6;
constexpr uint8_t CMD_SPEAKER_STATUS = 0xD8;  // FFh on, 00h off
constexpr uint8_t CMD_EXIT_AUTO_16BIT = 0xD9; // stop after the block that plays
constexpr uint8_t CMD_EXIT_AUTO_8BIT = 0xDA;
constexpr uint8_t CMD_VERSION = 0xE1; // major, then minor
// Bxh (16-bit) and Cxh (8-bit) take a mode byte and length - 1 after them:
// bit 3 of the command says input, bit 2 auto-init; bit 4 of the mode, signed.
constexpr uint8_t CMD_GROUP_MASK = 0xF0;
constexpr uint8_t CMD_GROUP_16BIT = 0xB0;
constexpr uint8_t CMD_GROUP_8BIT = 0xC0;
constexpr uint8_t CMD_BIT_INPUT = 0x08;
constexpr uint8_t CMD_BIT_AUTO_INIT = 0x04;
constexpr uint8_t MODE_BIT_SIGNED = 0x10;
constexpr uint8_t SPEAKER_ON_ANSWER = 0xFF;
constexpr uint8_t SPEAKER_OFF_ANSWER = 0x00;

// The card's ports, as offsets from its base.
constexpr int PORT_RESET = 0x06;
constexpr int PORT_READ_DATA = 0x0A;
constexpr int PORT_WRITE = 0x0C;       // commands and data; read: write status
constexpr int PORT_READ_STATUS = 0x0E; // read: data waits; acknowledges 8-bit
constexpr int PORT_ACK_16BIT = 0x0F;
constexpr uint8_t STATUS_BIT_BUSY = 0x80;
constexpr int IDLE_RATE = 22050;

enum class Output { NONE, PCM8, PCM16 };

struct Dsp {
    SbSettings settings;
    // Reset port: 1 then 0.
    bool in_reset = false;
    // Bytes waiting at the read data port.
    std::array<uint8_t, QUEUE_SIZE> queue{};
    int queue_head = 0, queue_count = 0;
    uint8_t last_read = 0xFF;
    // A command being assembled.
    uint8_t command = 0;
    int args_wanted = 0, args_got = 0;
    std::array<uint8_t, 3> args{};
    // Playback.
    int rate = IDLE_RATE;
    uint16_t block_size = 0x7FF; // the block size command's value: length - 1
    Output output = Output::NONE;
    bool auto_init = false;
    bool is_signed = false;
    bool paused = false;
    bool exit_after_block = false;
    bool speaker = false;
    int32_t left_in_block = 0;
    int32_t block_length = 0;
    bool irq8_pending = false, irq16_pending = false;
};
Dsp dsp;
std::mutex sb_lock;

void push(uint8_t value) {
    if (dsp.queue_count == QUEUE_SIZE) return;
    dsp.queue[static_cast<size_t>((dsp.queue_head + dsp.queue_count) % QUEUE_SIZE)] = value;
    dsp.queue_count++;
}

void reset_state() {
    SbSettings keep = dsp.settings;
    dsp = Dsp{};
    dsp.settings = keep;
}

// Arguments each command takes; -1 for a command this DSP version lacks.
int args_of(uint8_t c) {
    const int major = dsp.settings.major;
    const uint8_t group = c & CMD_GROUP_MASK;
    switch (c) {
    case CMD_DIRECT_8BIT:
    case CMD_TIME_CONSTANT:
        return 1;
    case CMD_SINGLE_8BIT:
        return 2;
    case CMD_BLOCK_SIZE:
        return major >= 2 ? 2 : -1;
    case CMD_AUTO_8BIT:
        return major >= 2 ? 0 : -1;
    case CMD_OUTPUT_RATE:
    case CMD_INPUT_RATE:
        return major >= 4 ? 2 : -1;
    case CMD_PAUSE_8BIT:
    case CMD_SPEAKER_ON:
    case CMD_SPEAKER_OFF:
    case CMD_CONTINUE_8BIT:
    case CMD_PAUSE_16BIT:
    case CMD_CONTINUE_16BIT:
    case CMD_SPEAKER_STATUS:
    case CMD_EXIT_AUTO_16BIT:
    case CMD_EXIT_AUTO_8BIT:
    case CMD_VERSION:
        return 0;
    }
    if (group == CMD_GROUP_16BIT || group == CMD_GROUP_8BIT) return major >= 4 ? 3 : -1;
    return -1;
}

void start_output(Output out, bool auto_init, bool is_signed, int length) {
    dsp.output = out;
    dsp.auto_init = auto_init;
    dsp.is_signed = is_signed;
    dsp.paused = false;
    dsp.exit_after_block = false;
    dsp.left_in_block = length;
    dsp.block_length = length;
}

void execute() {
    const uint8_t c = dsp.command;
    const auto& a = dsp.args;
    const int word = a[0] | a[1] << 8;
    switch (c) {
    case CMD_TIME_CONSTANT:
        dsp.rate = 1000000 / (256 - a[0]);
        break;
    case CMD_OUTPUT_RATE:
    case CMD_INPUT_RATE:
        dsp.rate = a[0] << 8 | a[1]; // high byte first
        if (dsp.rate < 5000) dsp.rate = 5000;
        if (dsp.rate > 45000) dsp.rate = 45000;
        break;
    case CMD_BLOCK_SIZE:
        dsp.block_size = static_cast<uint16_t>(word);
        break;
    case CMD_SINGLE_8BIT:
        start_output(Output::PCM8, false, false, word + 1);
        break;
    case CMD_AUTO_8BIT:
        start_output(Output::PCM8, true, false, dsp.block_size + 1);
        break;
    case CMD_PAUSE_8BIT:
    case CMD_PAUSE_16BIT:
        dsp.paused = true;
        break;
    case CMD_CONTINUE_8BIT:
    case CMD_CONTINUE_16BIT:
        dsp.paused = false;
        break;
    case CMD_SPEAKER_ON:
        dsp.speaker = true;
        break;
    case CMD_SPEAKER_OFF:
        dsp.speaker = false;
        break;
    case CMD_SPEAKER_STATUS:
        push(dsp.speaker ? SPEAKER_ON_ANSWER : SPEAKER_OFF_ANSWER);
        break;
    case CMD_EXIT_AUTO_16BIT:
    case CMD_EXIT_AUTO_8BIT:
        dsp.exit_after_block = true;
        break;
    case CMD_VERSION:
        push(static_cast<uint8_t>(dsp.settings.major));
        push(static_cast<uint8_t>(dsp.settings.minor));
        break;
    default:
        if ((c & CMD_GROUP_MASK) == CMD_GROUP_16BIT || (c & CMD_GROUP_MASK) == CMD_GROUP_8BIT) {
            if (c & CMD_BIT_INPUT) break; // recording: not played
            const int length = (a[1] | a[2] << 8) + 1;
            start_output((c & CMD_GROUP_MASK) == CMD_GROUP_16BIT ? Output::PCM16 : Output::PCM8,
                         (c & CMD_BIT_AUTO_INIT) != 0, (a[0] & MODE_BIT_SIGNED) != 0, length);
        }
        break;
    }
}

void write_command(uint8_t value) {
    if (dsp.args_wanted > 0) {
        dsp.args[static_cast<size_t>(dsp.args_got++)] = value;
        if (dsp.args_got == dsp.args_wanted) {
            dsp.args_wanted = 0;
            execute();
        }
        return;
    }
    int n = args_of(value);
    if (n < 0) return; // not a command of this DSP: ignored
    dsp.command = value;
    dsp.args_got = 0;
    dsp.args_wanted = n;
    if (n == 0) execute();
}

// The number after `letter` at the start of a word: found says the word is
// there; -1 when its digits are not a number of the base.
int field(std::string_view text, char letter, int base, bool& found) {
    found = false;
    for (size_t i = 0; i < text.size(); i++) {
        if ((i == 0 || text[i - 1] == ' ') &&
            std::toupper(static_cast<unsigned char>(text[i])) == letter) {
            size_t end = text.find(' ', i);
            std::string digits(
                text.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
            found = true;
            if (digits.empty() || digits.size() > 4) return -1;
            char* stop = nullptr;
            long v = std::strtol(digits.c_str(), &stop, base);
            return *stop == '\0' ? static_cast<int>(v) : -1;
        }
    }
    return -1;
}

} // namespace

bool sb_parse_settings(std::string_view text, SbSettings& s) {
    if (text == "none") {
        s.present = false;
        return true;
    }
    // Every word must be a known letter with digits.
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (std::string_view("AIDHTPM").find(c) == std::string_view::npos) return false;
        while (i < text.size() && text[i] != ' ') i++;
    }
    bool a = false, irq = false, d = false, h = false, unused = false;
    int port = field(text, 'A', 16, a);
    int n_irq = field(text, 'I', 10, irq);
    int d8 = field(text, 'D', 10, d);
    int d16 = field(text, 'H', 10, h);
    if (!a || !irq || !d) return false;
    if (field(text, 'T', 10, unused) == -1 && unused) return false;
    if (port < 0x210 || port > 0x280 || (port & 0xF) != 0) return false;
    if (n_irq < 2 || n_irq > 15) return false;
    if (d8 != 0 && d8 != 1 && d8 != 3) return false;
    if (h && (d16 < 5 || d16 > 7)) return false;
    s.present = true;
    s.port = static_cast<uint16_t>(port);
    s.irq = n_irq;
    s.dma8 = d8;
    s.dma16 = h ? d16 : 0;
    return true;
}

bool sb_parse_version(std::string_view t, SbSettings& s) {
    if (t.size() != 4 || t[0] < '1' || t[0] > '4' || t[1] != '.' ||
        !std::isdigit(static_cast<unsigned char>(t[2])) ||
        !std::isdigit(static_cast<unsigned char>(t[3])))
        return false;
    s.major = t[0] - '0';
    s.minor = (t[2] - '0') * 10 + (t[3] - '0');
    return true;
}

void sb_configure(const SbSettings& settings) {
    std::lock_guard<std::mutex> hold(sb_lock);
    dsp = Dsp{};
    dsp.settings = settings;
}

bool sb_port(uint16_t port) {
    const SbSettings& s = dsp.settings;
    return s.present && port >= s.port && port <= s.port + 0x0F;
}

uint8_t sb_in(uint16_t port) {
    std::lock_guard<std::mutex> hold(sb_lock);
    if (!sb_port(port)) return 0xFF;
    switch (port - dsp.settings.port) {
    case PORT_READ_DATA:
        if (dsp.queue_count > 0) {
            dsp.last_read = dsp.queue[static_cast<size_t>(dsp.queue_head)];
            dsp.queue_head = (dsp.queue_head + 1) % QUEUE_SIZE;
            dsp.queue_count--;
        }
        return dsp.last_read;
    case PORT_WRITE: // write status: never busy, ready for a byte
        return static_cast<uint8_t>(~STATUS_BIT_BUSY);
    case PORT_READ_STATUS: // the busy bit set while data waits
        dsp.irq8_pending = false;
        return dsp.queue_count > 0 ? 0xFF : static_cast<uint8_t>(~STATUS_BIT_BUSY);
    case PORT_ACK_16BIT:
        dsp.irq16_pending = false;
        return 0xFF;
    }
    return 0xFF;
}

void sb_out(uint16_t port, uint8_t value) {
    std::lock_guard<std::mutex> hold(sb_lock);
    if (!sb_port(port)) return;
    switch (port - dsp.settings.port) {
    case PORT_RESET: // 1 then 0
        if (value & 1) {
            dsp.in_reset = true;
        } else if (dsp.in_reset) {
            reset_state();
            push(DSP_READY);
        }
        break;
    case PORT_WRITE:
        if (!dsp.in_reset) write_command(value);
        break;
    }
}

int sb_rate_hz() {
    std::lock_guard<std::mutex> hold(sb_lock);
    return dsp.output == Output::NONE ? IDLE_RATE : dsp.rate;
}

namespace {

// Card samples of `units` DMA units of the output format.
void convert_units(const uint16_t* units, int n, int16_t* out, bool wide, bool is_signed,
                   bool muted) {
    if (muted) {
        std::fill_n(out, n, int16_t{0});
    } else if (wide && is_signed) {
        for (int i = 0; i < n; i++) out[i] = static_cast<int16_t>(units[i]);
    } else if (wide) {
        for (int i = 0; i < n; i++) out[i] = static_cast<int16_t>(units[i] - 32768);
    } else if (is_signed) {
        for (int i = 0; i < n; i++)
            out[i] = static_cast<int16_t>(static_cast<int8_t>(units[i]) * 256);
    } else {
        for (int i = 0; i < n; i++) out[i] = static_cast<int16_t>((units[i] - 128) * 256);
    }
}

} // namespace

int sb_play(int16_t* out, int samples, int& irq_vector) {
    std::lock_guard<std::mutex> hold(sb_lock);
    irq_vector = -1;
    const bool playing = dsp.output != Output::NONE && !dsp.paused && !dsp.in_reset;
    if (!playing || samples <= 0) {
        if (out) std::fill_n(out, std::max(samples, 0), int16_t{0});
        return std::max(samples, 0);
    }
    const bool wide = dsp.output == Output::PCM16;
    const int channel = wide ? dsp.settings.dma16 : dsp.settings.dma8;
    // Before DSP 4 the speaker switch mutes 8-bit output.
    const bool muted = !wide && dsp.settings.major < 4 && !dsp.speaker;
    const int want = std::min(samples, dsp.left_in_block);
    std::array<uint16_t, 512> units;
    int n = 0;
    while (n < want) {
        const int piece = std::min(want - n, static_cast<int>(units.size()));
        const int got = dma_read(channel, out ? units.data() : nullptr, piece);
        if (out) convert_units(units.data(), got, out + n, wide, dsp.is_signed, muted);
        n += got;
        dsp.left_in_block -= got;
        if (got < piece) {
            // The DMA channel gives nothing more: the DSP waits, silent.
            if (out) std::fill(out + n, out + samples, int16_t{0});
            return samples;
        }
    }
    if (dsp.left_in_block == 0) {
        bool& pending = wide ? dsp.irq16_pending : dsp.irq8_pending;
        // The line is still up from the last block when it was never
        // acknowledged: no new edge reaches the controller.
        if (!pending) irq_vector = pic_vector_of_irq(dsp.settings.irq);
        pending = true;
        if (dsp.auto_init && !dsp.exit_after_block)
            dsp.left_in_block = dsp.block_length;
        else
            dsp.output = Output::NONE;
    }
    return n;
}

void sb_reset() {
    std::lock_guard<std::mutex> hold(sb_lock);
    reset_state();
}
