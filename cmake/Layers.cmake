# A "layer" is one folder of plug-in code (the framework, the effect, a platform stand-in).
# Its sources are split by name into the part both flavours share, compiled once, and the
# parts of one flavour:
#   metal: a path with a folder Metal/ or Mac/, or a file ending in Metal.cpp or Mac.cpp
#   dx12:  a path with a folder DX12/ or Win/, or a file ending in DX12.cpp or Win.cpp
# Each layer makes the object libraries <name>_common and <name>_<flavour>; the plug-in and the
# tests link all layers of a flavour with brimlow_link_layers().
set(BRIMLOW_METAL_PATTERN "(/Metal/|/Mac/|Metal\\.(cpp|c)$|Mac\\.(cpp|c)$)")
set(BRIMLOW_DX12_PATTERN "(/DX12/|/Win/|DX12\\.(cpp|c)$|Win\\.(cpp|c)$)")

# brimlow_add_layer(<name> SOURCES_DIR <dir> [FLAVOUR <flavour>] [ONLY_REGEX <regex>]
#                   [EXCLUDE_REGEX <regex>] [INCLUDE <dirs>...] [LINK <libs>...])
# FLAVOUR puts every source of the folder into that flavour (a platform stand-in of one flavour);
# ONLY_REGEX keeps just the sources it matches (a layer carved out of a folder);
# EXCLUDE_REGEX leaves out the sources another layer takes.
function(brimlow_add_layer name)
    cmake_parse_arguments(ARG "" "SOURCES_DIR;FLAVOUR;ONLY_REGEX;EXCLUDE_REGEX" "INCLUDE;LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
    if(ARG_ONLY_REGEX)
        list(FILTER sources INCLUDE REGEX "${ARG_ONLY_REGEX}")
    endif()
    if(ARG_EXCLUDE_REGEX)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    endif()
    set(common ${sources})
    set(metal ${sources})
    set(dx12 ${sources})
    list(FILTER metal INCLUDE REGEX "${BRIMLOW_METAL_PATTERN}")
    list(FILTER dx12 INCLUDE REGEX "${BRIMLOW_DX12_PATTERN}")
    list(FILTER common EXCLUDE REGEX "${BRIMLOW_METAL_PATTERN}")
    list(FILTER common EXCLUDE REGEX "${BRIMLOW_DX12_PATTERN}")
    if(ARG_FLAVOUR)
        set(metal "")
        set(dx12 "")
        set(${ARG_FLAVOUR} ${sources})
        set(common "")
    endif()
    foreach(part common metal dx12)
        if(NOT ${part})
            set(${part} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
        endif()
        add_library(${name}_${part} OBJECT ${${part}})
        target_include_directories(${name}_${part} PUBLIC ${ARG_INCLUDE})
        target_link_libraries(${name}_${part} PUBLIC ${ARG_LINK})
        brimlow_warnings(${name}_${part})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY BRIMLOW_LAYERS ${name})
endfunction()

# Links the objects of every registered layer of one flavour into a target.
function(brimlow_link_layers target flavour)
    get_property(layers GLOBAL PROPERTY BRIMLOW_LAYERS)
    foreach(layer ${layers})
        target_link_libraries(${target} PRIVATE ${layer}_common ${layer}_${flavour})
    endforeach()
endfunction()

# The output folders of one flavour.
function(brimlow_flavour_outputs target flavour)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour}/bin
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour}/lib)
endfunction()

# A platform stand-in layer of one flavour (or of both, FLAVOUR omitted): the framework's part of
# that flavour sees its headers.
#   brimlow_add_platform(<name> SOURCES_DIR <dir> [FLAVOUR <flavour>] INCLUDE ... LINK ...)
function(brimlow_add_platform name)
    cmake_parse_arguments(ARG "" "FLAVOUR" "" ${ARGN})
    brimlow_add_layer(${name} ${ARGN})
    set(flavours metal dx12)
    if(ARG_FLAVOUR)
        set(flavours ${ARG_FLAVOUR})
    endif()
    foreach(flavour ${flavours})
        set_property(GLOBAL APPEND PROPERTY BRIMLOW_PLATFORM_${flavour} ${name})
    endforeach()
endfunction()
