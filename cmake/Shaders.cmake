# The shader build: HLSL libraries compiled to SPIR-V at build time and packed into the
# containers the GPU stand-ins load ("MTLB" for the metal flavour, one "DXBC" per stage for
# dx12; see scripts/shaders.py), embedded as constant data and listed in one table per group.
#
#   brimlow_add_shader_group(<group> FUNCTION <qualified function> [LAYER])
#     Starts a group. Each flavour gets an object library shaders_<group>_<flavour> that
#     defines `const qe::render::EmbeddedShaderTable& <function>()` (PluginBase/Render/
#     EmbeddedShaderTable.h) listing the group's libraries in the order of their calls.
#     LAYER links the group into the plug-in and every test (brimlow_link_layers); otherwise
#     link shaders_<group>_<flavour> where it is needed.
#
#   brimlow_add_shader_library(<group> NAME <library> SOURCE <file.hlsl>
#                              [VERTEX <entry>] [PIXEL <entry>] [COMPUTE <entry>]
#                              ROOT <parameter>... [DEFINES <NAME=VALUE>...] [INCLUDES <dir>...])
#     One library: its entry points and its root parameters in the order the host code adds
#     them, each "kind:register[:count]:visibility" with kind constants, cbv, srv, uav (root
#     parameters) or cbvs, srvs, uavs, textures, uavtextures, samplers (descriptor tables with
#     a count) and visibility all, vertex or pixel; for example
#     ROOT cbv:b0:all textures:t0:1:all uav:u1:all.
#     The build checks every binding of every entry point against them and derives the Metal
#     argument indices from them.
find_program(BRIMLOW_GLSLANG glslangValidator REQUIRED)
find_program(BRIMLOW_SPIRV_VAL spirv-val REQUIRED)
find_program(BRIMLOW_SPIRV_CROSS spirv-cross REQUIRED)

function(brimlow_add_shader_group group)
    cmake_parse_arguments(ARG "LAYER" "FUNCTION" "" ${ARGN})
    if(NOT ARG_FUNCTION)
        message(FATAL_ERROR "brimlow_add_shader_group(${group}): FUNCTION is required")
    endif()
    set_property(GLOBAL PROPERTY BRIMLOW_SHADER_GROUP_${group}_FUNCTION ${ARG_FUNCTION})
    set_property(GLOBAL PROPERTY BRIMLOW_SHADER_GROUP_${group}_LIBRARIES "")
    set(parts metal dx12)
    if(ARG_LAYER)
        list(APPEND parts common)
        set_property(GLOBAL APPEND PROPERTY BRIMLOW_LAYERS shaders_${group})
    endif()
    foreach(part ${parts})
        add_library(shaders_${group}_${part} OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
        target_include_directories(shaders_${group}_${part} PUBLIC ${CMAKE_SOURCE_DIR}/plugin-base/Include)
        brimlow_warnings(shaders_${group}_${part})
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _brimlow_finish_shader_group [[${group}]])")
endfunction()

function(brimlow_add_shader_library group)
    cmake_parse_arguments(ARG "" "NAME;SOURCE;VERTEX;PIXEL;COMPUTE" "ROOT;DEFINES;INCLUDES" ${ARGN})
    get_property(function GLOBAL PROPERTY BRIMLOW_SHADER_GROUP_${group}_FUNCTION)
    if(NOT function)
        message(FATAL_ERROR "brimlow_add_shader_library: no shader group ${group}")
    endif()
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders/${group})
    set(output ${dir}/${ARG_NAME}.json)
    set(args --name ${ARG_NAME} --source ${source} --out-dir ${dir} --output ${output}
             --glslang ${BRIMLOW_GLSLANG} --spirv-val ${BRIMLOW_SPIRV_VAL} --spirv-cross ${BRIMLOW_SPIRV_CROSS})
    foreach(stage VERTEX PIXEL COMPUTE)
        if(ARG_${stage})
            string(TOLOWER ${stage} option)
            list(APPEND args --${option} ${ARG_${stage}})
        endif()
    endforeach()
    foreach(parameter ${ARG_ROOT})
        list(APPEND args --root ${parameter})
    endforeach()
    foreach(define ${ARG_DEFINES})
        list(APPEND args --define ${define})
    endforeach()
    foreach(include ${ARG_INCLUDES})
        get_filename_component(include ${include} ABSOLUTE)
        list(APPEND args --include ${include})
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/shaders.py library ${args}
        DEPENDS ${source} ${CMAKE_SOURCE_DIR}/scripts/shaders.py
        DEPFILE ${output}.d
        COMMENT "Shader library ${ARG_NAME}"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY BRIMLOW_SHADER_GROUP_${group}_LIBRARIES ${output})
endfunction()

function(_brimlow_finish_shader_group group)
    get_property(function GLOBAL PROPERTY BRIMLOW_SHADER_GROUP_${group}_FUNCTION)
    get_property(libraries GLOBAL PROPERTY BRIMLOW_SHADER_GROUP_${group}_LIBRARIES)
    foreach(flavour metal dx12)
        set(table ${CMAKE_CURRENT_BINARY_DIR}/shaders/${group}/Table${flavour}.cpp)
        add_custom_command(
            OUTPUT ${table}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/shaders.py table
                    --flavour ${flavour} --function ${function} --output ${table} ${libraries}
            DEPENDS ${libraries} ${CMAKE_SOURCE_DIR}/scripts/shaders.py
            COMMENT "Shader table ${group} (${flavour})"
            VERBATIM)
        target_sources(shaders_${group}_${flavour} PRIVATE ${table})
    endforeach()
endfunction()
