# GoogleTest, built from Debian's sources for whichever platform is being targeted.
set(INSTALL_GTEST OFF)
add_subdirectory(/usr/src/googletest googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# add_test_program(<name> SOURCES <file>... [LIBRARIES <target>...])
# CTest runs every test of the program in a process of its own.
function(add_test_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} gmock_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

# add_fuzzer(<name> <source> <library>...): a libFuzzer program, in the native build only.
function(add_fuzzer name source)
    if(NOT WIN32)
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE ${ARGN})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()

# use_standin(<program>): builds the program into bin/standin, beside a copy of Castrel.dll and the
# stand-in wtsapi32.dll, and links it with both. Programs in bin get the system's wtsapi32.dll.
set(STANDIN_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/standin)
function(use_standin program)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STANDIN_DIRECTORY})
    target_link_libraries(${program} PRIVATE Castrel fake_wtsapi32)
    add_dependencies(${program} standin_Castrel)
endfunction()
