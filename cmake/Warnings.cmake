# Our own code builds with warnings as errors; headers of installed packages are SYSTEM.
function(brimlow_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers>)
endfunction()
