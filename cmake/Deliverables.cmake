# The effect Brimlow, one shared library per flavour: build/<flavour>/lib/Brimlow.so.
# Only its two entry points are exported (everything else is built with hidden visibility).
#
# Beside it, Brimlow.json: the registration data that the host reads before it loads the library
# (on macOS and Windows a resource of the plug-in holds it). The version is packed from the
# project version in the host's layout: build 0 in bits 0-8, stage in 9-10 (2 beta, 3 release),
# bug-fix in 11-14, minor in 15-18, major bits 0-2 in 19-21 and bits 3-6 in 26-29.
if(BRIMLOW_BETA)
    set(stage 2)
else()
    set(stage 3)
endif()
math(EXPR BRIMLOW_PACKED_VERSION
    "((${PROJECT_VERSION_MAJOR} >> 3) & 15) << 26 | (${PROJECT_VERSION_MAJOR} & 7) << 19 | (${PROJECT_VERSION_MINOR} & 15) << 15 | (${PROJECT_VERSION_PATCH} & 15) << 11 | ${stage} << 9")

foreach(flavour ${BRIMLOW_FLAVOURS})
    add_library(Brimlow_${flavour} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    brimlow_link_layers(Brimlow_${flavour} ${flavour})
    set_target_properties(Brimlow_${flavour} PROPERTIES OUTPUT_NAME Brimlow PREFIX "")
    target_link_options(Brimlow_${flavour} PRIVATE -Wl,--no-undefined
                        -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/EffectExports.map)
    set_property(TARGET Brimlow_${flavour} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/EffectExports.map)
    brimlow_flavour_outputs(Brimlow_${flavour} ${flavour})
    configure_file(${CMAKE_SOURCE_DIR}/Source/Registration.json.in ${CMAKE_BINARY_DIR}/${flavour}/lib/Brimlow.json
                   @ONLY)
endforeach()
