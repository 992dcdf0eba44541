// app_main.cpp -- the start-up sequence, the banner and shutdown.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/app.h"
#include "app/app_rand.h"
#include "app/app_title.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/unsaved.h"
#include "gfx/font.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

namespace {

// The message main prints when editor_init fails, before ending the program.
void init_failed(int code) {
    app_shutdown();
    if (code == -4)
        host_print("Blending table not found (TRANS.DAT)\n");
    else
        host_print("Not enough memory for the editor's buffers\n");
    host_exit(EXIT_MISSING_FILE);
}

// The window was closed, a script said "quit" or a quit signal came: unsaved
// changes are asked about first (staying returns into the program), except
// after a signal, which cannot wait for an answer: their recovery file is
// written and the program ends.
void close_requested() {
    if (host_quit_signal() != 0)
        editor_write_recovery();
    else if (!editor_settle_unsaved(true, true, PROMPT_OVER_SCREEN))
        return;
    app_quit();
}

} // namespace

[[noreturn]] void app_main(int argc, char** argv) {
    host_set_quit_handler(close_requested);
    // An orderly end shuts sound down in app_shutdown; an error exit does it
    // here, whatever ends the program, without waiting for effects to end.
    host_at_exit([] { snd_shutdown(false); }, HOST_EXIT_ERROR);

    app_print_banner();
    if (argc > 1) app_parse_command_line(argc, argv);
    vl_open(DATABASE_FILE);
    app_read_config();
    // A run killed while it saved a map left its temporary file beside it.
    host_remove_orphan_temps(game_dir.c_str());
    editor.view_x = 36;
    editor.view_y = 13;
    if (argc > 1) app_parse_command_line(argc, argv);

    int status = editor_init();
    if (status != 0) init_failed(status);
    // A fatal error (or a script that ended) does not lose the edits either.
    host_at_exit(editor_write_recovery, HOST_EXIT_ERROR);

    map_load(WORLD_MAP_FILE);
    if (!skip_title) {
        tiles_load(TILESET_FILE);
        app_show_title();
    }
    editor_run();
    app_quit();
}

void app_print_banner() {
    host_print("\n");
    host_printf("Varrow III: Map Editor%s\n", APP_AUTHOR_CREDIT);
    host_printf("Version %d.%2.2d %s (THIS IS AN ALPHA VERSION!!!!)\n", VERSION_MAJOR,
                VERSION_MINOR, VERSION_DATE);
    host_printf("Latest version at: %s\n", APP_WEB_ADDRESS);
    host_print("Type:  \"V3MAPED -?\"  for command line help\n");
}

void app_shutdown() {
    host_set_video_mode(HOST_MODE_TEXT);
    snd_shutdown();
    vl_remove_temp_files();
}

[[noreturn]] void app_quit() {
    // The window goes at once; the sound (Quit's boom) plays out after it.
    host_close_window();
    app_shutdown();
    app_print_banner();
    host_exit(EXIT_NORMAL);
}
