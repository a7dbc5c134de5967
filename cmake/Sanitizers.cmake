# BRIMLOW_SANITIZE: sanitizers that every target of the tree is built and linked with, as
# -fsanitize takes them ("address,undefined" for `make test-sanitize`). Any report ends the
# process with an error, so a test that triggers one fails.
set(BRIMLOW_SANITIZE "" CACHE STRING "Sanitizers for the whole tree, as -fsanitize= takes them")
if(BRIMLOW_SANITIZE)
    add_compile_options(-fsanitize=${BRIMLOW_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${BRIMLOW_SANITIZE})
    # Executables are linked at a fixed address: the sanitizers' records of every checked place
    # hold pointers, which a position-independent program would relocate page by page each time it
    # starts (a million relocations in the program, a tenth of a second of every run the tests make).
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# brimlow_regex_sources(<files>...): sources that include <regex>, called where their target is
# made. GCC's flow analysis, fed the sanitizers' instrumentation, warns that <regex>'s own code
# may use values uninitialised; the sanitizer build leaves that warning out there, the normal
# build keeps it.
function(brimlow_regex_sources)
    if(BRIMLOW_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-maybe-uninitialized)
    endif()
endfunction()
