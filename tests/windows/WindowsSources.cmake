# brimlow_windows_sources(<variable> <file>...)
# The files among those given that are Windows code: the sources of the dx12 flavour (a folder or
# name that BRIMLOW_DX12_PATTERN matches) and every source or header with a branch of its own for
# Windows, a #if, #ifdef, #ifndef or #elif that names WIN32 or _WIN32. Headers count only by
# content: those of the flavour's folders are checked through its sources.
function(brimlow_windows_sources variable)
    set(sources ${ARGN})
    list(FILTER sources INCLUDE REGEX "${BRIMLOW_DX12_PATTERN}")
    list(FILTER sources EXCLUDE REGEX "\\.h$")
    foreach(file ${ARGN})
        file(STRINGS ${file} branches REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(!].*WIN32")
        if(branches)
            list(APPEND sources ${file})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES sources)
    list(SORT sources)
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()
