# web.cmake -- the browser build (V3_WINDOW=WEB, with emscripten; see
# tools/build.sh --web): the program as v3maped.js and v3maped.wasm with the
# page's side (v3web.js), the data set of the desktop build preloaded at
# /seed, and beside it the page, the benchmark page and its program, the
# synthesiser for the web and the General MIDI soundfont.
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "V3_WINDOW=WEB builds with emscripten: tools/build.sh --web")
endif()
set(V3_WEB_DATA "" CACHE PATH "The generated data set the page preloads (build/data)")
set(V3_WEB_NPM "" CACHE PATH "node_modules holding js-synthesizer")
if(NOT EXISTS "${V3_WEB_DATA}/v3maped.ndb")
    message(FATAL_ERROR "V3_WEB_DATA names no generated data set: ${V3_WEB_DATA}")
endif()
set(web_dir ${CMAKE_SOURCE_DIR}/platform/web)

# Every wait of the program unwinds to the browser and rewinds (ASYNCIFY);
# v3web_sleep is the one import that does. The C library's exit runs the
# page's end of the run. The link stays at -O2: emscripten 3.1.6's -O3
# renames the imports of the module in its JavaScript only, and the page
# cannot load it.
set(web_link_options -sASYNCIFY -sASYNCIFY_IMPORTS=v3web_sleep -sASYNCIFY_STACK_SIZE=65536
    -sMODULARIZE -sALLOW_MEMORY_GROWTH -sEXIT_RUNTIME -sFORCE_FILESYSTEM
    -sTOTAL_STACK=1048576 --no-heap-copy -O2)
# Debian's emscripten runs its JavaScript tools on node, which finds their
# parser (acorn) only through NODE_PATH.
set(web_linker_launcher ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

target_link_options(v3maped PRIVATE ${web_link_options} -sEXPORT_NAME=createV3maped
    -sEXPORTED_RUNTIME_METHODS=callMain,FS -lidbfs.js "SHELL:--pre-js ${web_dir}/v3web.js"
    "SHELL:--preload-file ${V3_WEB_DATA}@/seed")
set_target_properties(v3maped PROPERTIES SUFFIX ".js" CXX_LINKER_LAUNCHER "${web_linker_launcher}"
    LINK_DEPENDS "${web_dir}/v3web.js;${V3_WEB_DATA}/.v3gen-stamp")

# The frame pass beside a plain copy, for bench.html.
add_executable(v3bench_web ${CMAKE_SOURCE_DIR}/bench/web/frame.cpp)
target_include_directories(v3bench_web PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(v3bench_web PRIVATE v3_app)
target_link_options(v3bench_web PRIVATE ${web_link_options} -sEXPORT_NAME=createV3bench)
set_target_properties(v3bench_web PROPERTIES OUTPUT_NAME bench SUFFIX ".js"
    CXX_LINKER_LAUNCHER "${web_linker_launcher}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(synth_dir ${V3_WEB_NPM}/js-synthesizer)
add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_dir}/index.html ${web_dir}/bench.html
            ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${synth_dir}/dist/js-synthesizer.min.js
            ${CMAKE_BINARY_DIR}/js-synthesizer.min.js
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${synth_dir}/externals/libfluidsynth-2.4.6.js ${CMAKE_BINARY_DIR}/libfluidsynth.js
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${synth_dir}/externals/LICENSE.fluidsynth.txt
            ${CMAKE_BINARY_DIR}/LICENSE.fluidsynth.txt
    COMMAND ${CMAKE_COMMAND} -E copy_if_different /usr/share/sounds/sf2/TimGM6mb.sf2
            ${CMAKE_BINARY_DIR}/TimGM6mb.sf2
    COMMENT "The page and the synthesiser's files beside the program"
    VERBATIM)
