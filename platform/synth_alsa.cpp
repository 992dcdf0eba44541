// synth_alsa.cpp -- the music driver's output to an ALSA sequencer port.
#include "platform/synth.h"

#include <alsa/asoundlib.h>

namespace {

// ALSA reports a missing device on the terminal itself, in several lines;
// the program gives the reason in its own line instead.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Turns raw MIDI channel messages into ALSA sequencer events and sends them at once to whatever is
// subscribed to its own port. synth_open_alsa opens the sequencer, creates that port and connects
// it to the requested address, and only then hands the object out. From there message builds one
// event per call and send delivers it. The destructor owns the sequencer handle, so an open that
// fails halfway is also closed by it.
class AlsaOutput : public MusicOutput {
  public:
    snd_seq_t* seq = nullptr;
    int port = -1;
    ~AlsaOutput() override {
        if (seq) {
            all_notes_off();
            snd_seq_close(seq);
        }
    }
    void send(snd_seq_event_t& ev) {
        snd_seq_ev_set_source(&ev, port);
        // Addressed to the port's subscribers, so the connection made in synth_open_alsa decides
        // who receives it.
        snd_seq_ev_set_subs(&ev);
        // Direct events skip the sequencer's queues, and the unbuffered output call needs no drain
        // afterwards.
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq, &ev);
    }
    void message(uint8_t status, uint8_t d1, uint8_t d2) override {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
            snd_seq_ev_set_noteoff(&ev, ch, d1, d2);
            break;
        case 0x90:
            snd_seq_ev_set_noteon(&ev, ch, d1, d2);
            break;
        case 0xA0:
            snd_seq_ev_set_keypress(&ev, ch, d1, d2);
            break;
        case 0xB0:
            snd_seq_ev_set_controller(&ev, ch, d1, d2);
            break;
        case 0xC0:
            snd_seq_ev_set_pgmchange(&ev, ch, d1);
            break;
        case 0xD0:
            snd_seq_ev_set_chanpress(&ev, ch, d1);
            break;
        case 0xE0:
            // Two 7-bit halves, low first, recentred on zero: 00h 40h gives 8192 - 8192 = 0, 7Fh
            // 7Fh gives 8191.
            snd_seq_ev_set_pitchbend(&ev, ch, (d1 | d2 << 7) - 8192);
            break;
        default:
            return;
        }
        send(ev);
    }
    void all_notes_off() override {
        // Controller 123 is MIDI's All Notes Off, which acts on one channel.
        for (int ch = 0; ch < 16; ch++) message(static_cast<uint8_t>(0xB0 | ch), 123, 0);
    }
    void render(int32_t*, int, int, float) override {}
};

} // namespace

bool synth_has_alsa() {
    return true;
}

void synth_quiet_alsa_errors() {
    snd_lib_error_set_handler(quiet_alsa_error);
}

std::unique_ptr<MusicOutput> synth_open_alsa(const std::string& port, std::string& error) {
    auto out = std::make_unique<AlsaOutput>();
    // Must precede snd_seq_open, whose failure would otherwise print ALSA's own lines.
    synth_quiet_alsa_errors();
    int status = snd_seq_open(&out->seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (status < 0) {
        // Keeps the destructor from using a handle that never opened.
        out->seq = nullptr;
        error = std::string("no ALSA sequencer (") + snd_strerror(status) + ")";
        return nullptr;
    }
    snd_seq_set_client_name(out->seq, "V3MAPED");
    out->port = snd_seq_create_simple_port(
        out->seq, "music", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t addr;
    if (out->port < 0 || snd_seq_parse_address(out->seq, &addr, port.c_str()) < 0) {
        error = "no ALSA MIDI port " + port;
        return nullptr;
    }
    if (snd_seq_connect_to(out->seq, out->port, addr.client, addr.port) < 0) {
        error = "ALSA MIDI port " + port + " cannot be connected";
        return nullptr;
    }
    return out;
}
