# check_backward_include.cmake -- run as a test: a file compiled with a lower
# layer's include tree cannot include a higher layer's header, and can include
# its own. Arguments: -DCXX=compiler -DBUILD_DIR=build folder.
set(probe_dir ${BUILD_DIR}/layer-check)
file(MAKE_DIRECTORY ${probe_dir})
file(WRITE ${probe_dir}/down.cpp "#include \"gfx/gfx.h\"\n#include \"vldb/vl.h\"\nint main() {}\n")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${BUILD_DIR}/layers/gfx
                        ${probe_dir}/down.cpp RESULT_VARIABLE down_rc ERROR_VARIABLE down_err)
if(NOT down_rc EQUAL 0)
    message(FATAL_ERROR "the gfx layer cannot include its own headers:\n${down_err}")
endif()
# Layer and a header above it: the frame's composition, and the editor's
# state record, which only the frame and the layers above it may read.
foreach(pair "gfx editor/view.h" "gfx editor/editor_state.h" "sound editor/editor_state.h")
    separate_arguments(pair)
    list(GET pair 0 layer)
    list(GET pair 1 header)
    file(WRITE ${probe_dir}/up.cpp "#include \"${header}\"\nint main() {}\n")
    execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${BUILD_DIR}/layers/${layer}
                            ${probe_dir}/up.cpp RESULT_VARIABLE up_rc ERROR_QUIET)
    if(up_rc EQUAL 0)
        message(FATAL_ERROR "the ${layer} layer compiled an include of ${header}")
    endif()
endforeach()
message(STATUS "backward include refused, downward include accepted")
