// status.cpp -- the lines over the editor's frame: the rates while their
// menu is open, the mouse line, the frame-rate line and the failure line.
#include "editor/status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/map.h"
#include "editor/tools.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"

namespace {

constexpr uint8_t BALLOON_TEXT = PC_LIGHT_MAGENTA;
constexpr uint8_t BALLOON_SHADOW = PC_MAGENTA;
constexpr int RATE_FRAMES = 900; // frames of one frame-rate measurement
constexpr int RATES_MENU = 5;    // the menu whose rates the rates line shows

// About two seconds of BIOS ticks for the failure line.
constexpr uint32_t FAILURE_TICKS = 37;
constexpr int FAILURE_LINE_Y = 96;
constexpr size_t SCREEN_LINE_CHARS = SCREEN_WIDTH / FONT_CELL;

struct StatusLines {
    bool show_rate_line = false;
    bool show_mouse_line = false;
    int frame_rate = 0;
};
StatusLines lines;

struct FailureLine {
    std::string text;
    uint32_t since = 0;
    bool shown = false;
};
FailureLine failure;

void rates_line() {
    std::snprintf(msg_buffer.data(), msg_buffer.size(), " FL: %d SR: %d SS: %d",
                  editor.frame_limiter, editor.scroll_rate, editor.scroll_step);
    font_draw_string_boxed(-1, 160, msg_buffer.data(), PC_WHITE, PC_DARK_GREY, MAP_RECOLOUR);
}

void mouse_line() {
    // The line counts cells without the view's pixel offsets.
    const ViewCell cell =
        view_cell_at(editor.view_x, editor.view_y, 0, 0, editor.mouse_x, editor.mouse_y);
    // Then the tile of that cell and, while a rectangle or a copy is
    // dragged, its size in cells.
    int n = std::snprintf(msg_buffer.data(), msg_buffer.size(),
                          "Mouse: %d, %d, %d, %d, %d, tile %d", editor.mouse_x, editor.mouse_y,
                          editor.mouse_buttons, cell.x, cell.y, map_cell(cell.x, cell.y));
    int w = 0, h = 0;
    if (tool_drag_size(w, h) && n > 0 && static_cast<size_t>(n) < msg_buffer.size())
        std::snprintf(msg_buffer.data() + n, msg_buffer.size() - static_cast<size_t>(n),
                      ", %d x %d", w, h);
    n = static_cast<int>(std::strlen(msg_buffer.data()));
    view_darken(0, 178, 6 * n + 3, 185);
    font_draw_string(1, 180, msg_buffer.data(), BALLOON_TEXT, BALLOON_SHADOW);
}

void rate_line() {
    const uint32_t now = input_ticks();
    const uint32_t elapsed = now - static_cast<uint32_t>(editor.fc_start_ticks);
    // A machine fast enough to show the frames within one tick keeps
    // counting instead of dividing by zero.
    const bool measured = editor.frame_count > RATE_FRAMES && elapsed > 0;
    if (measured)
        lines.frame_rate =
            static_cast<int>(static_cast<uint32_t>(editor.frame_count) * 182u / elapsed);
    if (lines.frame_rate > 0)
        std::snprintf(msg_buffer.data(), msg_buffer.size(), "FR: %d FL:%d LC:%d FC:%d Mem:%u",
                      lines.frame_rate, editor.frame_limiter, editor.loop_count, editor.frame_count,
                      gfx_free_memory());
    else
        std::snprintf(msg_buffer.data(), msg_buffer.size(), "FR: (Calculating) FL:%d LC:%d FC: %d",
                      editor.frame_limiter, editor.loop_count, editor.frame_count);
    int n = static_cast<int>(std::strlen(msg_buffer.data()));
    view_darken(0, 188, 6 * n + 3, 195);
    font_draw_string(0, 190, msg_buffer.data(), BALLOON_TEXT, FONT_NO_COLOUR);
    if (measured) {
        editor.frame_count = 0;
        editor.fc_start_ticks = static_cast<int>(now);
    }
}

void failure_line() {
    if (!failure.shown) return;
    if (input_ticks() - failure.since >= FAILURE_TICKS) {
        failure.shown = false;
        return;
    }
    font_draw_string_boxed(-1, FAILURE_LINE_Y, failure.text.c_str(), PC_WHITE, PC_DARK_GREY,
                           MAP_RECOLOUR);
}

} // namespace

void editor_toggle_rate_line(int) {
    lines.show_rate_line = !lines.show_rate_line;
}

void editor_toggle_mouse_line(int) {
    lines.show_mouse_line = !lines.show_mouse_line;
}

void editor_draw_status_lines() {
    if (editor.open_menu == RATES_MENU) rates_line();
    if (lines.show_mouse_line) mouse_line();
    if (lines.show_rate_line) rate_line();
    failure_line();
}

void editor_report(const char* line) {
    failure.text = line;
    if (failure.text.size() > SCREEN_LINE_CHARS) failure.text.resize(SCREEN_LINE_CHARS);
    failure.since = input_ticks();
    failure.shown = true;
}

void editor_report_failure(const char* line, const char* detail) {
    editor_report(line);
    host_print_error((std::string("v3maped: ") + detail + "\n").c_str());
}
