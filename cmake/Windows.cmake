# What every Windows target shares.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# No DLL or program needs a compiler's run time beside it.
add_link_options(-static)
# Line tables, for reading a crash dump. They do not change the code.
add_compile_options(-g1)

# Spelling out the compiler's own include folders lets clang-tidy and clangd find them too.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
list(FILTER CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES INCLUDE REGEX "/c\\+\\+")
list(REMOVE_ITEM CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES ${CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES})
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
set(CMAKE_C_USE_RESPONSE_FILE_FOR_INCLUDES OFF)

find_program(CLANG clang REQUIRED)
find_program(LLVM_DLLTOOL llvm-dlltool REQUIRED)

# add_clang_object(<object> <source> <option>...): for the few files that GCC cannot compile.
function(add_clang_object object source)
    add_custom_command(
        OUTPUT ${object}
        COMMAND ${CLANG} -O2 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
                -I${PROJECT_SOURCE_DIR}/include ${ARGN} -MD -MF ${object}.d
                -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        VERBATIM)
endfunction()

# add_microsoft_import_library(<name> <.def file>): makes lib/<name>.lib.
function(add_microsoft_import_library name exports)
    set(library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name}.lib)
    add_custom_command(
        OUTPUT ${library}
        COMMAND ${LLVM_DLLTOOL} -m i386:x86-64 -d ${CMAKE_CURRENT_SOURCE_DIR}/${exports} -l ${library}
        DEPENDS ${exports}
        VERBATIM)
    add_custom_target(${name}_lib ALL DEPENDS ${library})
endfunction()

# add_dll(<name> <source>...): a deliverable, with its exports in <name>.def and an import library
# for each of the two toolchains. It is installed stripped, with its symbols in <name>.dll.debug.
function(add_dll name)
    add_library(${name} SHARED ${name}.def ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "")
    add_microsoft_import_library(${name} ${name}.def)

    set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${name}.dll)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> ${stripped}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${stripped}.debug
                $<TARGET_FILE:${name}> ${stripped}
        BYPRODUCTS ${stripped} ${stripped}.debug
        VERBATIM)
    install(PROGRAMS ${stripped} TYPE BIN)
    install(FILES ${stripped}.debug TYPE BIN)
    install(FILES $<TARGET_LINKER_FILE:${name}> ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name}.lib TYPE LIB)
endfunction()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ TYPE INCLUDE)
