# The effect Brimlow, one shared library per flavour: build/<flavour>/lib/Brimlow.so.
# Only its two entry points are exported (everything else is built with hidden visibility).
foreach(flavour ${BRIMLOW_FLAVOURS})
    add_library(Brimlow_${flavour} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    brimlow_link_layers(Brimlow_${flavour} ${flavour})
    set_target_properties(Brimlow_${flavour} PROPERTIES OUTPUT_NAME Brimlow PREFIX "")
    target_link_options(Brimlow_${flavour} PRIVATE -Wl,--no-undefined)
    brimlow_flavour_outputs(Brimlow_${flavour} ${flavour})
endforeach()
