# Run with cmake -P: writes a small tree of sources into FOLDER and checks which ones
# brimlow_windows_sources chooses for the Windows check (LAYERS: cmake/Layers.cmake).
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
include(${CMAKE_CURRENT_LIST_DIR}/WindowsSources.cmake)

file(REMOVE_RECURSE ${FOLDER})
set(cases
    # file                      content                                     chosen
    "Render/DX12/QueueDX12.cpp|int f()|yes"
    "Misc/Win/StoreWin.cpp|int f()|yes"
    "Render/DX12/QueueDX12.h|int f()|no"
    "ModelFile.cpp|#if defined(_WIN32)\n#include <windows.h>\n#endif|yes"
    "Plain.c|  #  ifdef WIN32\n#endif|yes"
    "Guard.h|#pragma once\n#if !defined(_WIN32)\n#endif|yes"
    "Other.cpp|#if defined(__APPLE__)\n#elif defined(_WIN32)\n#endif|yes"
    "Comment.cpp|// unlike _WIN32, no branch here\n#endif // _WIN32|no"
    "Portable.cpp|#if defined(__linux__)\n#endif|no"
    "Render/Metal/QueueMetal.cpp|int f()|no")
set(files)
set(expected)
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 content)
    list(GET fields 2 chosen)
    string(REPLACE "\\n" "\n" content "${content}")
    file(WRITE ${FOLDER}/${name} "${content}\n")
    list(APPEND files ${FOLDER}/${name})
    if(chosen STREQUAL "yes")
        list(APPEND expected ${FOLDER}/${name})
    endif()
endforeach()
list(SORT expected)

brimlow_windows_sources(chosen ${files})
if(NOT chosen STREQUAL expected)
    string(REPLACE "${FOLDER}/" "" chosen "${chosen}")
    string(REPLACE "${FOLDER}/" "" expected "${expected}")
    message(FATAL_ERROR "Chosen: ${chosen}\nExpected: ${expected}")
endif()
file(REMOVE_RECURSE ${FOLDER})
