// host_options.h -- the host options as parsed at start-up (see host_start).
#pragma once

#include "platform/backend.h"

#include <string>

// The options in force: the defaults until host_start has parsed the command line.
const HostOptions& host_options();

enum class HostParse { OK, HELP, ERROR };

// Takes every word that begins with "--" out of argc/argv into `options`;
// the other words keep their order. ERROR sets `error` to a one-line message.
HostParse host_parse_options(int& argc, char** argv, HostOptions& options, std::string& error);

// The usage line and the option list printed by --help.
const char* host_usage_line();
const char* host_help_text();
