# layers.cmake -- the program's layers: one static library each, and for each
# an include tree that holds only the headers of that layer and of the layers
# below it (symbolic links into the source tree, made at configure time). A
# file that includes a header of a higher layer therefore does not compile.

# Makes build/layers/NAME with links to `headers` (full paths under the
# source tree) at their paths relative to it; sets V3_TREE_NAME.
function(v3_include_tree name headers)
    set(dir ${CMAKE_BINARY_DIR}/layers/${name})
    file(REMOVE_RECURSE ${dir})
    foreach(h ${headers})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${h})
        get_filename_component(sub ${dir}/${rel} DIRECTORY)
        file(MAKE_DIRECTORY ${sub})
        file(CREATE_LINK ${h} ${dir}/${rel} SYMBOLIC)
    endforeach()
    set(V3_TREE_${name} ${dir} PARENT_SCOPE)
endfunction()

# v3_force_include(HEADER): every file of the layers made after this call is
# compiled with HEADER included first (-include), before its own lines.
function(v3_force_include header)
    set_property(GLOBAL PROPERTY V3_FORCED_HEADER ${header})
endfunction()

# The headers a layer that depends on `name` may see.
function(v3_set_visible name headers)
    set_property(GLOBAL PROPERTY V3_VISIBLE_${name} ${headers})
endfunction()

# v3_layer(NAME DEPENDS LAYER... FILES GLOB...): library v3_NAME from the files
# the globs (relative to the source tree) match, linked to the layers below.
function(v3_layer name)
    cmake_parse_arguments(L "" "" "DEPENDS;FILES" ${ARGN})
    set(srcs)
    set(hdrs)
    foreach(pattern ${L_FILES})
        file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
        foreach(f ${matched})
            if(f MATCHES "\\.cpp$")
                list(APPEND srcs ${f})
            elseif(f MATCHES "\\.h$")
                list(APPEND hdrs ${f})
            endif()
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY V3_ASSIGNED_FILES ${srcs} ${hdrs})

    set(visible ${hdrs})
    set(dep_targets)
    foreach(dep ${L_DEPENDS})
        get_property(dep_visible GLOBAL PROPERTY V3_VISIBLE_${dep})
        list(APPEND visible ${dep_visible})
        list(APPEND dep_targets v3_${dep})
    endforeach()
    list(REMOVE_DUPLICATES visible)
    v3_set_visible(${name} "${visible}")
    v3_include_tree(${name} "${visible}")

    if(srcs)
        add_library(v3_${name} STATIC ${srcs})
        target_include_directories(v3_${name} PRIVATE ${V3_TREE_${name}})
        get_property(forced GLOBAL PROPERTY V3_FORCED_HEADER)
        if(forced)
            target_compile_options(v3_${name} PRIVATE -include ${forced})
        endif()
        target_link_libraries(v3_${name} PUBLIC ${dep_targets})
    else()
        add_library(v3_${name} INTERFACE)
        target_link_libraries(v3_${name} INTERFACE ${dep_targets})
    endif()
    set(V3_TREE_${name} ${V3_TREE_${name}} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/include_cycles.cmake)

# v3_check_cycles(DIR...): no files of the folders include each other,
# directly or in a loop (a header and its source counting as one).
# v3_check_cycles(WARN DIR...) only lists them.
function(v3_check_cycles)
    cmake_parse_arguments(C "WARN" "" "" ${ARGN})
    v3_include_cycles(cycles ${CMAKE_SOURCE_DIR} ${C_UNPARSED_ARGUMENTS})
    if(cycles)
        list(JOIN cycles "\n" text)
        if(C_WARN)
            message(WARNING "files that include each other:\n${text}")
        else()
            message(FATAL_ERROR "files that include each other (split them or move the "
                                "declaration that ties them):\n${text}")
        endif()
    endif()
endfunction()

# v3_check_layers(DIR... EXCEPT FILE...): every source file of the program's
# folders stands in a layer, and includes name their folder ("gfx/gfx.h"), so
# no include is found beside the including file instead of in its tree.
function(v3_check_layers)
    cmake_parse_arguments(C "" "" "EXCEPT" ${ARGN})
    get_property(assigned GLOBAL PROPERTY V3_ASSIGNED_FILES)
    set(except)
    foreach(e ${C_EXCEPT})
        list(APPEND except ${CMAKE_SOURCE_DIR}/${e})
    endforeach()
    foreach(dir ${C_UNPARSED_ARGUMENTS})
        file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp
             ${CMAKE_SOURCE_DIR}/${dir}/*.h)
        foreach(f ${files})
            list(FIND assigned ${f} at)
            list(FIND except ${f} skipped)
            if(at EQUAL -1 AND skipped EQUAL -1)
                message(FATAL_ERROR "${f} stands in no layer: add it to the layer table "
                                    "in CMakeLists.txt")
            endif()
            file(STRINGS ${f} bare REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^/\"]+\"")
            if(bare)
                message(FATAL_ERROR "${f}: include with the folder path: ${bare}")
            endif()
        endforeach()
    endforeach()
endfunction()
