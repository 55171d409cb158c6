# Warnings held in the product's own sources (not tests; Qt's and QCoro's headers come in as system
# includes, so they stay quiet there).
set(PELORIN_SOURCE_WARNINGS -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)

# One static library per layer; its sources are every .cpp/.h under the given folders.
function(pelorin_add_layer target)
    cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp
            ${CMAKE_SOURCE_DIR}/src/${dir}/*.h
            ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        # A layer whose folders are still empty: nothing to compile yet.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
        target_link_libraries(${target} INTERFACE ${ARG_LINK})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    target_compile_options(${target} PRIVATE ${PELORIN_SOURCE_WARNINGS})
endfunction()

# A static library from the given sources under src/, for code that only some builds hold; with
# OBJECT, a library of objects that every program linking it takes whole.
function(pelorin_add_library target)
    cmake_parse_arguments(ARG "OBJECT" "" "SOURCES;LINK" ${ARGN})
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)
    if(ARG_OBJECT)
        add_library(${target} OBJECT ${ARG_SOURCES})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    target_compile_options(${target} PRIVATE ${PELORIN_SOURCE_WARNINGS})
endfunction()

# The program `target` from the given sources under src/ (none where an object library it links
# holds them all), linked with the given libraries.
function(pelorin_add_program target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
    if(NOT ARG_SOURCES)
        # Nothing of its own for moc to read.
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
endfunction()

# One test executable per tests/<folder>, linked with the test support library.
function(pelorin_add_tests folder)
    cmake_parse_arguments(ARG "" "" "LINK;PROPERTIES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
        ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
    if(NOT sources)
        return()
    endif()
    set(target pelorin_${folder}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE pelorin_test_support ${ARG_LINK})
    # Each case starts its own process. As a position-independent executable a sanitizer build
    # carries millions of relative relocations (the sanitizers' static data) that the loader applies
    # at every start; linked at a fixed address it starts in a third less time. The objects stay
    # position-independent code, as Qt requires.
    target_link_options(${target} PRIVATE -no-pie)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    # Every case is its own CTest test, listed when the tests run (inside the test session, where
    # the bus and the keyring exist), so one failure or leak report names its case.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${folder}."
        PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()
