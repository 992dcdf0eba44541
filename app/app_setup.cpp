// app_setup.cpp -- the first-run setup: asks for the game directory, the
// digital sound answer, the MIDI device and the frame limiter, and writes the
// four-line configuration file.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "platform/host.h"

const std::array<const char*, MIDI_CHOICES> midi_menu_lines = {
    "1.  No MIDI music at all",
    "2.  AdLib or regular Soundblaster",
    "3.  Roland Sound Canvas",
    "4.  General MIDI (MPU-401)",
    "5.  Roland MT-32/LAPC-1",
    "6.  Soundblaster Pro (early)",
    "7.  Soundblaster Pro (newer)",
    "8.  Soundblaster 16 or 32",
    "9.  Soundblaster AWE-32",
    "10. Gravis Ultrasound (REQUIRES ULTRAMID)",
    "11. PC Speaker beeps -- for those without sanity",
};

const std::array<const char*, MIDI_CHOICES> midi_driver_names = {
    "none",       "adlib.adv",  "genmidi.adv", "genmidi.adv", "mt32mpu.adv", "SBP1FM.adv",
    "SBP2FM.adv", "SBP2FM.adv", "SBawe32.adv", "gf1midi.adv", "PCSPKR.adv",
};

namespace {

// Writes a text and a line break.
void print_line(const char* text) {
    host_print(text);
    host_print("\n");
}

// One typed line; false when input has ended (nothing more can be typed).
bool read_answer(std::string& line) {
    if (host_read_line(line)) return true;
    line.clear();
    return false;
}

// Ends a setup whose input ran out before the dialog was complete: asking
// again could never be answered.
[[noreturn]] void abandon_setup() {
    print_line("\nNo more input: setup abandoned, the configuration file is unchanged.");
    host_exit(EXIT_MISSING_FILE);
}

// One typed line for a question that has no way out but an answer.
std::string read_required_answer() {
    std::string line;
    if (!read_answer(line)) abandon_setup();
    return line;
}

void ask_game_dir() {
    for (;;) {
        print_line("Enter the path where you have Varrow 3 installed\n"
                   " (copy it to a hard drive first!)\n"
                   "Example: C:\\games\\varrow3  -- Enter Aborts");
        host_print(">");
        // Ended input counts as the empty line that aborts the setup.
        std::string line;
        read_answer(line);
        if (line.empty()) {
            print_line("No V3 location specified... exiting...");
            host_exit(EXIT_MISSING_FILE);
        }
        game_dir = line + "\\";
        std::string check = game_dir + INSTALL_CHECK_FILE;
        if (host_file_exists(check.c_str())) return;
        host_printf("We didn't find Varrow 3 at: %s, try again..\n", game_dir.c_str());
    }
}

// Waits for y, Y, n or N (read without echo); true for yes. Input that ends
// first abandons the setup, as at the other questions.
bool ask_digital_sound() {
    host_print("Do you want digital sound--(Y)es or (N)o? \n");
    for (;;) {
        int key = 0;
        if (!host_getch_or_end(key)) abandon_setup();
        if (key == 'y' || key == 'Y') return true;
        if (key == 'n' || key == 'N') return false;
    }
}

// The answers go to a file beside the configuration, which takes its place
// only once the dialog is complete: an aborted setup leaves the old file whole.
// The setup ends the program from inside its questions, so the save lives
// here and an exit routine discards it when the dialog did not finish.
HostSaveFile setup_file;

void discard_unfinished_setup() {
    host_save_abort(setup_file);
}

int ask_midi_choice() {
    for (;;) {
        print_line("\nNow choose your MIDI music source:\n");
        for (const char* line : midi_menu_lines) print_line(line);
        host_print("Now choose: \n");
        int choice = app_atoi(read_required_answer());
        if (choice >= 1 && choice <= MIDI_CHOICES) return choice;
        print_line("Invalid number, choose from 1-11!");
    }
}

} // namespace

[[noreturn]] void app_run_setup() {
    if (!host_save_begin(config_path.c_str(), setup_file)) {
        print_line("You must be running from a CD-ROM drive, use an alternate config location\n"
                   "by specifing a location on your hard drive with the command line\n"
                   "using the -c: option");
        host_exit(EXIT_HELP_OR_SETUP);
    }
    host_at_exit(discard_unfinished_setup);
    FILE* fp = setup_file.fp;
    print_line("*** SETUP FOR Varrow 3 Map Editor ALPHA ***\n"
               "   (Note: You can re-run setup again later by typing V3MAPED -s)");

    ask_game_dir();
    std::fprintf(fp, "%s\n", game_dir.c_str());

    print_line("\nTo use digital audio you must have the correct Blaster environment variable "
               "set");
    print_line("For example,\n SET BLASTER=A220 I5 D1\n"
               "where A = port io in hex, I = IRQ line, and D = DMA Channel");
    print_line("If you choose Yes to the digital sound question, and do not");
    print_line("Hear any digital sound, make sure the BLASTER settings are ok.");
    if (ask_digital_sound()) {
        std::fputs("yes\n", fp);
        host_print("Yes\n");
    } else {
        std::fputs("nope\n", fp);
        host_print("No\n");
    }

    int choice = ask_midi_choice();
    std::fprintf(fp, "%s\n", midi_driver_names[choice - 1]);

    print_line("\nFinally: Choose a speed limiting value, between 0 and 25");
    print_line("Good values are about 0 for 486/50 or lower\nAnd about 10 for a Pentium 133");
    print_line("Experiment with in between or higher values until you can come up");
    print_line("with a better idea of what you like.  You can use the");
    print_line("Options--Frame Rate Adjusments to find the right value.");
    host_print("\nEnter limiter value between 0-25? ");
    const std::string limiter = read_required_answer();
    editor.frame_limiter = app_atoi(limiter);
    if (!app_is_number(limiter))
        app_warn("limiter value \"%s\" is not a number; %d written", limiter.c_str(),
                 editor.frame_limiter);
    else
        app_warn_limiter("limiter value", "written as typed");
    std::fprintf(fp, "%d\n", editor.frame_limiter);

    if (!host_save_commit(setup_file)) {
        host_printf("Could not write the configuration file %s\n", config_path.c_str());
        host_exit(EXIT_HELP_OR_SETUP);
    }
    print_line("\n\n*** You have finished setup ***");
    print_line("Now all you need to do is type V3MAPED again to run the program!");
    print_line("You can re-run this setup program at anytime by typing V3MAPED -s");
    host_exit_after_text(EXIT_HELP_OR_SETUP);
}
