# Test executables. Every tests/**/CMakeLists.txt is added by tests/CMakeLists.txt and calls
#   brimlow_add_test(<name> SOURCES <files>... [FLAVOURS metal dx12 [FLAVOURED_SOURCES <files>...]]
#                    [LINK <libs>...] [PLUGIN] [HOST])
# FLAVOURS: one executable per flavour, named <name>_<flavour>, each linking that flavour's
#   plug-in code; without it the test links the metal flavour's code and runs once (for code
#   that both flavours share unchanged).
# HOST: links the headless host library.
# PLUGIN: the test loads build/<flavour>/lib/Brimlow.so through the host and depends on it; the
#   tests find the flavour and its folder (build/<flavour>) with support/Flavour.h.
# Every test carries the label of the folder of tests/ it lives in (cli, host, Source, ...), and
# the target tests_<folder> builds what that folder's tests run: `ctest -L` and
# `cmake --build --target` then pick the same part of the suite.
function(brimlow_test_folder out)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    if(NOT TARGET tests_${folder})
        add_custom_target(tests_${folder})
    endif()
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# brimlow_label_test(<test> DEPENDS <targets>...): a test added with add_test, labelled and built
# like the others of its folder.
function(brimlow_label_test test)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    brimlow_test_folder(folder)
    set_tests_properties(${test} PROPERTIES LABELS ${folder})
    add_dependencies(tests_${folder} ${ARG_DEPENDS})
endfunction()

# The headers that every test includes, parsed once for the whole suite: GoogleTest and the
# standard library's common parts, precompiled in brimlow_test_headers and reused by every test
# executable (target_precompile_headers REUSE_FROM). Loading a precompiled header costs a few
# seconds of a unit's compile here, so it holds only what nearly every test includes; the JSON
# library and GoogleMock, in a third of the tests each, made the rest slower. A precompiled header
# is used only where the compile flags match the ones it was made with: the test executables share
# theirs, and CMake's -Winvalid-pch, an error under -Werror, stops a build that would parse the
# headers again unnoticed.
function(brimlow_test_headers target)
    if(NOT TARGET brimlow_test_headers)
        add_executable(brimlow_test_headers ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
        target_link_libraries(brimlow_test_headers PRIVATE ${BRIMLOW_TEST_LIBRARIES})
        target_compile_options(brimlow_test_headers PRIVATE ${BRIMLOW_TEST_COMPILE_OPTIONS})
        set_target_properties(brimlow_test_headers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        brimlow_warnings(brimlow_test_headers)
        target_precompile_headers(brimlow_test_headers PRIVATE
            <gtest/gtest.h> <algorithm> <filesystem> <functional> <map> <memory> <string> <vector>)
    endif()
    target_precompile_headers(${target} REUSE_FROM brimlow_test_headers)
endfunction()

# What every test executable links.
set(BRIMLOW_TEST_LIBRARIES GTest::gtest GTest::gmock GTest::gtest_main)
# The tests' own sources are optimised lightly in a release build (-Og: -O1's optimisations less
# those that hide values from a debugger, which also spares GCC 12's false -Warray-bounds reports on
# inlined strings that -O1 and -O2 make here): at -O3 the optimiser took more than half of a test
# unit's compile time, and the code the tests drive (the plug-ins, the host, the stand-ins) is the
# released build's, optimised in full.
# The sanitizer lane builds them unoptimised (-O0): still instrumented in full, in little more than
# half of -O1's compile time, and the program and the libraries the tests drive keep the lane's -O1.
if(BRIMLOW_SANITIZE)
    set(BRIMLOW_TEST_COMPILE_OPTIONS -O0)
else()
    set(BRIMLOW_TEST_COMPILE_OPTIONS $<$<CONFIG:Release>:-Og>)
endif()

# What a test's own units compile with, wherever they compile.
function(brimlow_test_compiles target)
    brimlow_warnings(${target})
    target_link_libraries(${target} PRIVATE ${BRIMLOW_TEST_LIBRARIES})
    target_compile_options(${target} PRIVATE ${BRIMLOW_TEST_COMPILE_OPTIONS})
    brimlow_test_headers(${target})
    target_compile_definitions(${target} PRIVATE BRIMLOW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# The flavour a test program is linked for, as its tests read it (support/Flavour.h): the one unit
# of the suite compiled with the flavour's name and folder.
function(brimlow_test_flavour flavour)
    if(NOT TARGET brimlow_test_flavour_${flavour})
        add_library(brimlow_test_flavour_${flavour} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/Flavour.cpp)
        brimlow_warnings(brimlow_test_flavour_${flavour})
        target_include_directories(brimlow_test_flavour_${flavour} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        target_compile_definitions(brimlow_test_flavour_${flavour} PRIVATE
            BRIMLOW_FLAVOUR="${flavour}" BRIMLOW_FLAVOUR_DIR="${CMAKE_BINARY_DIR}/${flavour}")
    endif()
endfunction()

# brimlow_test_units(<name> <out>): the targets a test's sources compile in, for settings given to
# them after brimlow_add_test: a flavoured test's shared units (<name>_objects) and each executable
# (its FLAVOURED_SOURCES and any source added to it later).
function(brimlow_test_units name out)
    set(units)
    foreach(target ${name}_objects ${name} ${name}_metal ${name}_dx12)
        if(TARGET ${target})
            list(APPEND units ${target})
        endif()
    endforeach()
    set(${out} ${units} PARENT_SCOPE)
endfunction()

function(brimlow_add_test name)
    cmake_parse_arguments(ARG "PLUGIN;HOST;NO_LAYERS" "" "SOURCES;FLAVOURED_SOURCES;FLAVOURS;LINK" ${ARGN})
    brimlow_test_folder(folder)
    set(flavours)
    foreach(flavour ${ARG_FLAVOURS})
        if(flavour IN_LIST BRIMLOW_FLAVOURS)
            list(APPEND flavours ${flavour})
        endif()
    endforeach()
    set(suffixed TRUE)
    if(NOT ARG_FLAVOURS)
        set(flavours metal)
        set(suffixed FALSE)
    endif()
    if(NOT flavours)
        return()
    endif()
    # Compiled once, linked into every test executable.
    if(NOT TARGET brimlow_process_standin_root)
        add_library(brimlow_process_standin_root OBJECT ${CMAKE_SOURCE_DIR}/tests/support/ProcessStandInRoot.cpp)
        brimlow_warnings(brimlow_process_standin_root)
        target_include_directories(brimlow_process_standin_root PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    endif()
    # A test of both flavours compiles its sources once for the two: nothing in them differs but the
    # flavour, which they read at run time. Those that must differ when compiled (a platform's own
    # header or call) are its FLAVOURED_SOURCES, compiled in each executable with
    # BRIMLOW_FLAVOUR_METAL or BRIMLOW_FLAVOUR_DX12 defined to 1; in the shared units those two
    # names make an `#if` an error, so that no source takes one flavour's branch for both.
    set(own ${ARG_SOURCES})
    list(LENGTH flavours count)
    if(count GREATER 1 AND ARG_SOURCES)
        list(GET flavours 0 first)
        add_library(${name}_objects OBJECT ${ARG_SOURCES})
        # Compiled as the executables' own units are (position-independent for an executable, as the
        # precompiled headers were made), not as a library's.
        set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${name}_objects PRIVATE -fPIE)
        brimlow_test_compiles(${name}_objects)
        target_compile_definitions(${name}_objects PRIVATE "BRIMLOW_FLAVOUR_METAL=(" "BRIMLOW_FLAVOUR_DX12=(")
        if(NOT ARG_NO_LAYERS)
            brimlow_link_layers(${name}_objects ${first})
        endif()
        if(ARG_HOST)
            target_link_libraries(${name}_objects PRIVATE brimlow_host)
        endif()
        target_link_libraries(${name}_objects PRIVATE ${ARG_LINK})
        set(own $<TARGET_OBJECTS:${name}_objects>)
    endif()
    foreach(flavour ${flavours})
        brimlow_test_flavour(${flavour})
        set(target ${name})
        if(suffixed)
            set(target ${name}_${flavour})
        endif()
        add_executable(${target} ${own} ${ARG_FLAVOURED_SOURCES} $<TARGET_OBJECTS:brimlow_test_flavour_${flavour}>)
        set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
        add_dependencies(tests_${folder} ${target})
        brimlow_test_compiles(${target})
        target_link_libraries(${target} PRIVATE brimlow_process_standin_root ${ARG_LINK})
        if(NOT ARG_NO_LAYERS)
            brimlow_link_layers(${target} ${flavour})
        endif()
        if(ARG_HOST)
            target_link_libraries(${target} PRIVATE brimlow_host)
        endif()
        if(ARG_PLUGIN)
            add_dependencies(${target} Brimlow_${flavour})
            if(TARGET Quillary_${flavour})
                add_dependencies(${target} Quillary_${flavour})
            endif()
        endif()
        string(TOUPPER ${flavour} flavourUpper)
        target_compile_definitions(${target} PRIVATE BRIMLOW_FLAVOUR_${flavourUpper}=1)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        # The OS stand-ins keep settings and clipboards under a folder of the build, not the user's
        # (each test process in a folder of its own below it: ProcessStandInRoot.cpp).
        # Tests of a flavoured executable carry the flavour in their names: ctest applies the
        # properties of a name to one test only.
        set(roots ${CMAKE_BINARY_DIR}/test-roots/${target})
        set(prefix "")
        if(suffixed)
            set(prefix "${flavour}.")
        endif()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}" PROPERTIES ENVIRONMENT "BRIMLOW_STANDIN_ROOT=${roots}"
                             LABELS ${folder})
    endforeach()
endfunction()

# brimlow_refuse_namespace_maps(<target>): the test runs its namespace tests again where every map of
# a user namespace is refused, given by a library it preloads into its own program
# (tests/support/RestrictedNamespaces.h).
function(brimlow_refuse_namespace_maps target)
    add_dependencies(${target} refused_user_namespace_map)
    target_compile_definitions(${target} PRIVATE
        BRIMLOW_REFUSED_MAP_LIBRARY="$<TARGET_FILE:refused_user_namespace_map>")
endfunction()

# brimlow_run_as_container_root(<target>): the test runs its tests that need a right a container may
# withhold again as a container's root (tests/support/ContainerShapes.h).
function(brimlow_run_as_container_root target)
    add_dependencies(${target} container_root)
    target_compile_definitions(${target} PRIVATE BRIMLOW_CONTAINER_ROOT_PROGRAM="$<TARGET_FILE:container_root>")
endfunction()

# brimlow_add_lane_variants(<executable> <name> FILTER <gtest filter>)
# Runs the filtered tests of <executable>_<flavour> again, in each flavour, at 4, 8 and 16 wave
# lanes (lavapipe's subgroup size follows LP_NATIVE_VECTOR_WIDTH: 128, 256, 512 bits), as
# <flavour>.<name>Lanes<lanes>. Only for compute code whose result depends on the wave width;
# everything else runs once, at the machine's native width.
# Never add draws here: Mesa 22.3's lavapipe corrupts its own heap in its rasterizer threads at
# 128-bit vectors on AVX-512 hosts ("malloc(): invalid next size", SIGSEGV). On such a host the
# font tests aborted 12 times in 12 at LP_NATIVE_VECTOR_WIDTH=128, the Metal stand-in's own draw
# tests 7 in 12, and none at the default width; under valgrind (which hides AVX-512 from the
# JIT) or with GALLIUM_NOSSE=1 they pass, and the validation layer reports nothing. Compute
# dispatches at 128 bits have not failed there.
function(brimlow_add_lane_variants executable name)
    cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
    brimlow_test_folder(folder)
    foreach(flavour metal dx12)
        if(NOT TARGET ${executable}_${flavour})
            continue()
        endif()
        foreach(lanes 4 8 16)
            math(EXPR bits "${lanes} * 32")
            set(test ${flavour}.${name}Lanes${lanes})
            add_test(NAME ${test} COMMAND ${executable}_${flavour} --gtest_filter=${ARG_FILTER})
            set_tests_properties(${test} PROPERTIES ENVIRONMENT
                "LP_NATIVE_VECTOR_WIDTH=${bits};BRIMLOW_STANDIN_ROOT=${CMAKE_BINARY_DIR}/test-roots/${executable}_${flavour}_lanes${lanes}"
                LABELS ${folder})
        endforeach()
    endforeach()
endfunction()

# A test whose effect is linked into it: the effect's objects without its factory
# (CreatePlugin.cpp), whose place one of the test's sources takes with a plug-in object of its
# own, and the framework, in both flavours. The host loads it through its entry points.
#   brimlow_add_effect_test(<name> SOURCES <files>... [FLAVOURED_SOURCES <files>...])
function(brimlow_add_effect_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;FLAVOURED_SOURCES" ${ARGN})
    brimlow_add_test(${name} FLAVOURS metal dx12 HOST NO_LAYERS PLUGIN SOURCES ${ARG_SOURCES}
        FLAVOURED_SOURCES ${ARG_FLAVOURED_SOURCES} "$<FILTER:$<TARGET_OBJECTS:effect_common>,EXCLUDE,CreatePlugin\\.cpp\\.o$>")
    get_property(layers GLOBAL PROPERTY BRIMLOW_LAYERS)
    brimlow_test_units(${name} units)
    list(GET BRIMLOW_FLAVOURS 0 first)
    foreach(unit ${units})
        set(flavour ${first})
        if(unit MATCHES "_(metal|dx12)$")
            set(flavour ${CMAKE_MATCH_1})
        endif()
        foreach(layer ${layers})
            if(layer STREQUAL "effect")
                target_link_libraries(${unit} PRIVATE effect_${flavour})
            else()
                target_link_libraries(${unit} PRIVATE ${layer}_common ${layer}_${flavour})
            endif()
        endforeach()
        target_include_directories(${unit} PRIVATE $<TARGET_PROPERTY:effect_common,INTERFACE_INCLUDE_DIRECTORIES>)
        add_dependencies(${unit} effect_common)
    endforeach()
endfunction()
