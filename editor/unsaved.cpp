// unsaved.cpp -- the user's unsaved work: the changed state of the map and
// the tile set, the saves that clear it, the box that asks before it would be
// dropped, the recovery file and the window's title.
#include "editor/unsaved.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/map.h"
#include "editor/menu.h"
#include "editor/status.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "tiles/tiles.h"

namespace {

constexpr int KEY_ESC = 27;
constexpr int PROMPT_TOP = 88;       // the question's row; the choices 9 rows below
constexpr int PROMPT_LINE_GAP = 9;   // rows from one line's top to the next one's
constexpr int PROMPT_MAX_CHARS = 52; // a line of the box fits the screen
constexpr char TITLE_SUFFIX[] = " - V3MAPED";
constexpr char SAVE_CHOICES[] = "Y: save   N: discard   Esc: stay";
constexpr char OVERWRITE_CHOICES[] = "Y: save over it   N or Esc: do not save";

// The pictures the box covers, put back when it closes, and the one behind
// it: allocated once.
struct PromptState {
    bool open = false;
    std::array<uint8_t, SCREEN_BYTES> screen{};
    std::array<uint8_t, static_cast<size_t>(BACK_BUFFER_WIDTH) * BACK_BUFFER_HEIGHT> back{};
    std::array<uint8_t, SCREEN_BYTES> behind{};
};
PromptState prompt;

struct TitleState {
    bool set = false;
    std::string map_path;
    bool mark = false;
    bool tiles_unsaved = false; // as last looked at
};
TitleState title;

// Map files whose recovery file this run has told of.
std::vector<std::string> recoveries_told;

const char* tile_file_name() {
    return cga_tiles ? CGA_FILE : TILESET_FILE;
}

// A line of `width` characters with `text` in its middle, so that the two
// lines' boxes make one.
std::string centred(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    const size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

// A failed save's lines: what was not saved, the file's name and, when the
// system said why, the cause: in short on the screen ("Map not saved:
// aldmere.vrw: disk full"), in the system's words with the whole path on
// standard error.
void report_not_saved(const char* what, const std::string& name, const std::string& path) {
    const int err = errno;
    std::string line = std::string(what) + ": " + name;
    std::string detail = std::string(what) + ": " + path;
    if (err != 0) {
        line += ": " + host_error_short(err);
        detail += ": " + host_error_text(err);
    }
    editor_report_failure(line.c_str(), detail.c_str());
}

// Another program changed the file since it was read: true when the user
// says to save over it all the same.
bool may_save_over(const std::string& name) {
    return editor_prompt(name + " changed on disk since it was read", OVERWRITE_CHOICES) ==
           PROMPT_YES;
}

// The host's whole path of a file, for a command the user may type.
std::string absolute_path(const std::string& dos_name) {
    return host_folder_of(dos_name.c_str()) + "/" + editor_file_name(host_path(dos_name.c_str()));
}

// What pressing is in the box: outside it, on no choice, or on a choice.
constexpr int PRESSED_OUTSIDE = -2;
constexpr int PRESSED_NO_CHOICE = -1;

int answer_of(char key) {
    return key == 'Y' ? PROMPT_YES : key == 'N' ? PROMPT_NO : PROMPT_STAY;
}

// The choice of the choices line (drawn centred, `line` padded to its
// width) under screen pixel (x, y): the answer its first letter names (Y, N,
// anything else stays), or PRESSED_NO_CHOICE. Choices stand three spaces
// apart.
int choice_at(const std::string& line, int x, int y) {
    const int row = PROMPT_TOP + PROMPT_LINE_GAP;
    if (y < row - 2 || y > row + 6) return PRESSED_NO_CHOICE;
    const int left = SCREEN_WIDTH / 2 - 3 * static_cast<int>(line.size()) - 1;
    if (x < left) return PRESSED_NO_CHOICE;
    const size_t at = static_cast<size_t>((x - left) / FONT_CELL);
    // The choices are the runs of the line that three spaces do not break.
    for (size_t first = line.find_first_not_of(' '); first < line.size();) {
        size_t end = line.find("   ", first);
        if (end == std::string::npos) end = line.find_last_not_of(' ') + 1;
        if (at >= first && at < end) return answer_of(line[first]);
        first = line.find_first_not_of(' ', end);
    }
    return PRESSED_NO_CHOICE;
}

// The BackBuffer as the frame pass composes it before the pointer and the
// status lines: the box goes over this.
void compose_frame_behind_box() {
    gfx_set_target(back_buffer);
    view_draw_map(editor.view_cols, editor.view_rows, editor.view_left, editor.view_top);
    view_paste_strip_and_menu_bar();
    if (editor.open_menu > 0) menu_blit();
}

} // namespace

std::string editor_file_name(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool editor_map_unsaved() {
    return undo_changed_since_mark();
}

bool editor_tiles_unsaved() {
    return tiles_changed();
}

bool editor_save_map() {
    const std::string name = editor_file_name(map_path);
    if (map_changed_on_disk() && !may_save_over(name)) return false;
    errno = 0;
    if (map_save("") != 0) {
        report_not_saved("Map not saved", name, map_path);
        return false;
    }
    undo_mark_saved();
    editor_report(("Map saved: " + name).c_str());
    return true;
}

bool editor_save_tile_set() {
    const std::string name = tile_file_name();
    if (tiles_changed_on_disk() && !may_save_over(name)) return false;
    // The CGA shapes report their own result; tiles_save only says which kind
    // of save it made.
    errno = 0;
    const bool saved = cga_tiles ? tiles_save_cga() : tiles_save(TILESET_FILE) == 0;
    if (!saved) {
        report_not_saved("Tile set not saved", name, cga_tiles ? game_dir + CGA_FILE : name);
        return false;
    }
    editor_report(("Tile set saved: " + name).c_str());
    editor_tiles_touched();
    return true;
}

PromptAnswer editor_prompt(const std::string& question, const std::string& choices,
                           PromptBase base) {
    if (prompt.open || !back_buffer || host_video_mode() != HOST_MODE_13H) return PROMPT_STAY;
    prompt.open = true;
    const size_t back_bytes = static_cast<size_t>(back_buffer->width) * back_buffer->height;
    const size_t kept = std::min(back_bytes, prompt.back.size());
    std::memcpy(prompt.back.data(), back_buffer->pixels(), kept);
    std::memcpy(prompt.screen.data(), VIDEO_MEMORY, SCREEN_BYTES);
    if (base == PROMPT_OVER_FRAME) {
        compose_frame_behind_box();
        std::memcpy(prompt.behind.data(), back_buffer->pixels(), SCREEN_BYTES);
    } else {
        prompt.behind = prompt.screen;
    }

    const size_t width =
        std::min<size_t>(std::max(question.size(), choices.size()), PROMPT_MAX_CHARS);
    const std::string lines[2] = {centred(question, width), centred(choices, width)};
    // The box the two boxed lines make, as the font draws them centred.
    const int half = 3 * static_cast<int>(width);
    const ScreenBox box = {SCREEN_WIDTH / 2 - half - 2, PROMPT_TOP - 2, SCREEN_WIDTH / 2 + half,
                           PROMPT_TOP + PROMPT_LINE_GAP + 6};

    PromptAnswer answer = PROMPT_STAY;
    int pressed = PRESSED_NO_CHOICE;
    int buttons_before = editor.mouse_buttons;
    // A quit signal cannot wait for an answer: the box gives way to the
    // program's end (the quit handler writes the recovery file).
    for (bool answered = false; !answered && host_quit_signal() == 0;) {
        std::memcpy(back_buffer->pixels(), prompt.behind.data(), SCREEN_BYTES);
        gfx_set_target(back_buffer);
        for (int i = 0; i < 2; ++i)
            font_draw_string_boxed(-1, PROMPT_TOP + PROMPT_LINE_GAP * i, lines[i].c_str(), PC_WHITE,
                                   PC_DARK_GREY, MAP_RECOLOUR);
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        view_draw_pointer();
        view_present();

        // A click (press and release) outside the box stays; one on a choice
        // answers as its key does.
        const bool inside = editor.mouse_x >= box.x0 && editor.mouse_x <= box.x1 &&
                            editor.mouse_y >= box.y0 && editor.mouse_y <= box.y1;
        const int choice =
            inside ? choice_at(lines[1], editor.mouse_x, editor.mouse_y) : PRESSED_OUTSIDE;
        if (editor.mouse_buttons != 0 && buttons_before == 0) pressed = choice;
        if (editor.mouse_buttons == 0 && buttons_before != 0 && pressed == choice &&
            pressed != PRESSED_NO_CHOICE) {
            answer = pressed >= 0 ? static_cast<PromptAnswer>(pressed) : PROMPT_STAY;
            answered = true;
        }
        buttons_before = editor.mouse_buttons;

        while (!answered && input_kbhit()) {
            const int key = input_getch();
            if (key == 0) {
                input_getch(); // a key without a character
            } else if (key == 'y' || key == 'Y') {
                answer = PROMPT_YES;
                answered = true;
            } else if (key == 'n' || key == 'N') {
                answer = PROMPT_NO;
                answered = true;
            } else if (key == KEY_ESC) {
                answered = true;
            }
        }
    }
    std::memcpy(back_buffer->pixels(), prompt.back.data(), kept);
    gfx_copy(VIDEO_MEMORY, prompt.screen.data(), SCREEN_BYTES);
    prompt.open = false;
    return answer;
}

bool editor_settle_unsaved(bool map, bool tiles, PromptBase base) {
    const bool map_unsaved = map && editor_map_unsaved();
    const bool tiles_unsaved = tiles && editor_tiles_unsaved();
    if (!map_unsaved && !tiles_unsaved) return true;
    if (host_video_mode() != HOST_MODE_13H) {
        // No box can be shown (the text screen): the edits go to the recovery
        // file instead.
        editor_write_recovery();
        return true;
    }
    std::string files;
    if (map_unsaved) files = editor_file_name(map_path);
    if (tiles_unsaved) files += std::string(map_unsaved ? " and " : "") + tile_file_name();
    switch (editor_prompt("Save changes to " + files + "?", SAVE_CHOICES, base)) {
    case PROMPT_STAY:
        return false;
    case PROMPT_NO:
        return true;
    case PROMPT_YES:
        break;
    }
    if (map_unsaved && !editor_save_map()) return false;
    if (tiles_unsaved && !editor_save_tile_set()) return false;
    return true;
}

void editor_write_recovery() {
    if (!editor_map_unsaved()) return;
    const std::string copy = map_path + MAP_RECOVERY_SUFFIX;
    if (map_save_copy(copy.c_str()) == 0)
        host_print_error(
            ("v3maped: the unsaved edits of " + map_path + " are in " + copy + "\n").c_str());
    else
        host_print_error(("v3maped: the unsaved edits of " + map_path +
                          " could not be written to " + copy + "\n")
                             .c_str());
}

void editor_tell_recovery() {
    const std::string copy = map_path + MAP_RECOVERY_SUFFIX;
    if (!host_file_exists(copy.c_str())) return;
    if (std::find(recoveries_told.begin(), recoveries_told.end(), map_path) !=
        recoveries_told.end())
        return;
    recoveries_told.push_back(map_path);
    const std::string map_file = absolute_path(map_path);
    const std::string copy_file = absolute_path(copy);
    host_print_error(("v3maped: " + copy_file + " holds edits of " + editor_file_name(map_path) +
                      " that an earlier run did not save\n" + "  compare: v3map diff " + map_file +
                      " " + copy_file + "\n" + "  take them: mv " + copy_file + " " + map_file +
                      "\n")
                         .c_str());
    editor_report(("Unsaved edits found: " + editor_file_name(copy)).c_str());
}

void editor_tiles_touched() {
    title.tiles_unsaved = tiles_changed();
}

void editor_update_title() {
    const bool mark = editor_map_unsaved() || title.tiles_unsaved;
    if (title.set && mark == title.mark && map_path == title.map_path) return;
    title.set = true;
    title.mark = mark;
    title.map_path = map_path;
    host_set_window_title(((mark ? "*" : "") + editor_file_name(map_path) + TITLE_SUFFIX).c_str());
}
