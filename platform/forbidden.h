// forbidden.h -- forced into every file of the program's layers (the layer
// machinery in cmake/ compiles them with -include): the program reaches
// files, the console, the process's end and the environment through host.h
// only, so the C library's own ways to them, and SDL, are poisoned names
// there: a direct fopen, printf, exit or SDL_Init does not compile. The
// standard headers that declare them come first, so that including them
// again later still compiles.
#pragma once

#include <cstdio>
#include <cstdlib>

// Files: host_fopen, HostFile, HostSaveFile, host_create_temp.
#pragma GCC poison fopen freopen tmpfile tmpnam fclose
// The console: host_print, host_printf, host_print_error, host_getch,
// host_read_line, host_standard_output.
#undef stdin
#undef stdout
#undef stderr
#pragma GCC poison printf vprintf puts putchar getchar scanf perror stdin stdout stderr
// The process's end: host_exit, host_fatal, host_at_exit.
#pragma GCC poison exit _Exit quick_exit atexit at_quick_exit abort
// The environment: host_getenv.
#pragma GCC poison getenv system
// SDL belongs to platform/sdl/: its header declares these, so including it
// does not compile either.
#pragma GCC poison SDL_Init SDL_InitSubSystem SDL_Quit SDL_CreateWindow SDL_CreateRenderer
#pragma GCC poison SDL_PollEvent SDL_WaitEvent SDL_Delay SDL_GetTicks SDL_GetTicks64
#pragma GCC poison SDL_OpenAudioDevice SDL_RWFromFile SDL_GetKeyboardState SDL_GetMouseState
