// app_input.cpp -- what the command line, the configuration file and the
// setup's answers have in common: their numbers, and the warnings about what
// they give.
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "editor/editor_state.h"
#include "platform/host.h"

// Turns typed words into ints and prints warnings about them on standard error. app_atoi skips
// leading blanks and leaves the rest to app_parse_int, which stops at the first non-digit, so
// "12x" gives 12. app_is_number checks the whole text separately, which lets a caller use that 12
// and still warn.
bool app_parse_int(const std::string& word, int& value) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    if (i >= word.size() || !std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    long long v = 0;
    // Digits past the limit are consumed but not added, so v cannot overflow: 99999999999 stops at
    // 9999999999.
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
        if (v < 0x80000000LL) v = v * 10 + (word[i] - '0');
    value = static_cast<int>(negative ? -v : v);
    return true;
}

int app_atoi(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    int value = 0;
    if (!app_parse_int(text.substr(i), value)) return 0;
    return value;
}

bool app_is_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Blanks or a lone sign end here; the loop below would accept them.
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

void app_warn(const char* format, ...) {
    // vsnprintf cuts a longer message to 511 characters.
    std::array<char, 512> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    host_print_error((std::string("v3maped: ") + text.data() + "\n").c_str());
}

// Reads editor.frame_limiter, so the new value must be stored before the call.
void app_warn_limiter(const char* what, const char* outcome) {
    const int fl = editor.frame_limiter;
    if (fl < FRAME_LIMITER_LOW || fl > FRAME_LIMITER_HIGH)
        app_warn("%s %d is outside %d-%d; %s", what, fl, FRAME_LIMITER_LOW, FRAME_LIMITER_HIGH,
                 outcome);
}
