// app_number.cpp -- reading numbers as the command line, the configuration
// file and the setup's answers give them.
#include <cctype>
#include <string>

#include "app/app.h"

// Reads a signed decimal integer from the start of a text: app_atoi passes over leading blanks,
// and app_parse_int takes the sign and digits, its refusal becoming 0.
bool app_parse_int(const std::string& word, int& value) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    // A sign with no digit after it fails here, before value is written.
    if (i >= word.size() || !std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    long long v = 0;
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
