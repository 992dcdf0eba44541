// cmdline.cpp -- the command line: the host's options, then the editor's.
// The input is the arguments, each ended by a zero byte.
#include "app/app.h"
#include "fuzz/fuzz.h"
#include "platform/host_options.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    std::vector<std::string> words{"v3maped"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty()) words.push_back(word);
    for (size_t i = 1; i < words.size(); ++i) {
        std::string lower = words[i];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The setup is a dialog of its own, and -mid copies the file it
        // names: one outside the working folder is not the reader's business.
        if (lower == "-s") return 0;
        if (lower == "-mid" && i + 1 < words.size() &&
            words[i + 1].find_first_of("/\\:") != std::string::npos)
            return 0;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    fuzz_run([&] {
        HostOptions options;
        std::string error;
        HostParse parsed = host_parse_options(argc, argv.data(), options, error);
        FUZZ_CHECK(parsed != HostParse::ERROR || !error.empty());
        if (parsed != HostParse::OK) return;
        FUZZ_CHECK(argc >= 1 && argc <= static_cast<int>(words.size()));
        app_parse_command_line(argc, argv.data());
    });
    return 0;
}
