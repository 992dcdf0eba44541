# check_forbidden_names.cmake -- run as a test: a program file, compiled as
# the layers compile it (platform/forbidden.h forced in, a layer's include
# tree), builds with the host's header and the standard library, and does not
# build when it opens a file, prints, ends the process, reads the environment
# or calls SDL directly. Arguments: -DCXX=compiler -DBUILD_DIR=build folder
# -DSOURCE_DIR=source tree.
set(probe_dir ${BUILD_DIR}/forbidden-check)
file(MAKE_DIRECTORY ${probe_dir})
set(flags -std=c++20 -fsyntax-only -include ${SOURCE_DIR}/platform/forbidden.h
          -I${BUILD_DIR}/layers/gfx)

function(probe name body)
    file(WRITE ${probe_dir}/${name}.cpp "${body}")
    execute_process(COMMAND ${CXX} ${flags} ${probe_dir}/${name}.cpp RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(probe_rc ${rc} PARENT_SCOPE)
    set(probe_out "${out}" PARENT_SCOPE)
endfunction()

string(CONCAT prelude "#include \"platform/host.h\"\n#include <algorithm>\n#include <cstdio>\n"
       "#include <cstdlib>\n#include <string>\n#include <vector>\n")
string(CONCAT allowed "${prelude}int main() {\n    FILE* fp = host_fopen(\"a.dat\", \"rb\");\n"
       "    char b[4];\n    HostFile file(fp);\n"
       "    if (file.fp && std::fread(b, 1, 4, file.fp) == 4) host_printf(\"%c\", b[0]);\n"
       "    std::snprintf(b, sizeof b, \"%d\", 1);\n    host_exit(0);\n}\n")
probe(allowed "${allowed}")
if(NOT probe_rc EQUAL 0)
    message(FATAL_ERROR "a program file that uses host.h does not build:\n${probe_out}")
endif()

set(cases
    "fopen|FILE* fp = std::fopen(\"a.dat\", \"rb\")\;"
    "fclose|std::fclose(host_fopen(\"a.dat\", \"rb\"))\;"
    "printf|std::printf(\"hello\")\;"
    "puts|puts(\"hello\")\;"
    "stderr|std::fputs(\"hello\", stderr)\;"
    "exit|std::exit(1)\;"
    "abort|std::abort()\;"
    "getenv|const char* home = std::getenv(\"HOME\")\;"
    "SDL|SDL_Delay(10)\;")
foreach(c ${cases})
    string(FIND "${c}" "|" bar)
    string(SUBSTRING "${c}" 0 ${bar} name)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${c}" ${from} -1 statement)
    probe(${name} "${prelude}int main() {\n    ${statement}\n}\n")
    if(probe_rc EQUAL 0)
        message(FATAL_ERROR "a program file that calls ${name} directly built")
    endif()
    if(NOT probe_out MATCHES "poisoned")
        message(FATAL_ERROR "${name}: refused for another reason than its name:\n${probe_out}")
    endif()
endforeach()
# Including SDL's own header does not build either.
if(EXISTS /usr/include/SDL2/SDL.h)
    probe(sdl_header "#include <SDL2/SDL.h>\nint main() {}\n")
    if(probe_rc EQUAL 0 OR NOT probe_out MATCHES "poisoned")
        message(FATAL_ERROR "a program file that includes SDL.h built:\n${probe_out}")
    endif()
endif()
message(STATUS "direct calls refused, host.h accepted")
