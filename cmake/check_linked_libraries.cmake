# check_linked_libraries.cmake -- run as a test in a build with host options
# off: the program needs none of the shared libraries those options leave out.
# Arguments: -DPROGRAM=path -DREADELF=readelf -DABSENT=regex;regex...
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${PROGRAM}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
foreach(pattern ${ABSENT})
    foreach(line ${needed})
        if(line MATCHES "${pattern}")
            message(FATAL_ERROR "${PROGRAM} links a library this build leaves out: ${line}")
        endif()
    endforeach()
endforeach()
message(STATUS "needed: ${needed}")
