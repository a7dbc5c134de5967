# Embeds files into a target as byte arrays: compilers differ in how long a string literal
# may be, a byte array has no such limit.
#   brimlow_embed(<target> <symbol> <file>)
# defines, in the global namespace,
#   extern "C" const unsigned char <symbol>[];      // the bytes, with a 0 byte after them
#   extern "C" const unsigned long long <symbol>_size; // the number of bytes, without that 0
function(brimlow_embed target symbol file)
    get_filename_component(file ${file} ABSOLUTE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/embed.py ${symbol} ${file} ${output}
        DEPENDS ${file} ${CMAKE_SOURCE_DIR}/scripts/embed.py
        COMMENT "Embedding ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
