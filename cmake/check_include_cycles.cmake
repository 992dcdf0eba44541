# check_include_cycles.cmake -- run as a test: the cycle finder of
# include_cycles.cmake names a loop of three units (a header and its source
# as one) and a pair, passes a tree whose includes only point down, and its
# script fails on a loop. Arguments: -DBUILD_DIR=build folder
# -DCHECKER=cmake/include_cycles.cmake.
include(${CHECKER})
set(root ${BUILD_DIR}/cycle-check)
file(REMOVE_RECURSE ${root})
# down/: a.cpp -> b.h, b.cpp -> c.h; c includes nothing of theirs.
file(WRITE ${root}/down/a.cpp "#include \"down/b.h\"\n#include <vector>\n")
file(WRITE ${root}/down/b.h "#pragma once\n")
file(WRITE ${root}/down/b.cpp "#include \"down/b.h\"\n#include \"down/c.h\"\n")
file(WRITE ${root}/down/c.h "#pragma once\n#include \"other/missing.h\"\n")
# loop/: x.cpp -> y.h, y.cpp -> z.h, z.h -> x.h (a loop through three
# sources and headers), and p.h <-> q.cpp through their sources.
file(WRITE ${root}/loop/x.h "#pragma once\n")
file(WRITE ${root}/loop/x.cpp "#include \"loop/x.h\"\n#include \"loop/y.h\"\n")
file(WRITE ${root}/loop/y.h "#pragma once\n")
file(WRITE ${root}/loop/y.cpp "#include \"loop/z.h\"\n")
file(WRITE ${root}/loop/z.h "#pragma once\n  #  include \"loop/x.h\" // spaced\n")
file(WRITE ${root}/loop/p.h "#pragma once\n")
file(WRITE ${root}/loop/p.cpp "#include \"loop/q.h\"\n")
file(WRITE ${root}/loop/q.h "#pragma once\n")
file(WRITE ${root}/loop/q.cpp "#include \"loop/p.h\"\n")

v3_include_cycles(none ${root} down)
if(none)
    message(FATAL_ERROR "a loop was reported in a tree without one: ${none}")
endif()
v3_include_cycles(found ${root} down loop)
set(want "loop/p -> loop/q -> loop/p" "loop/x -> loop/y -> loop/z -> loop/x")
if(NOT found STREQUAL want)
    message(FATAL_ERROR "loops found:\n${found}\nwanted:\n${want}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DDIRS=loop -P ${CHECKER}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "loop/p -> loop/q -> loop/p")
    message(FATAL_ERROR "the script passed a tree with loops (${rc}):\n${err}")
endif()
message(STATUS "include loops found and named")
