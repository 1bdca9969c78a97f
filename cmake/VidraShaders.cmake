# The renderer's built-in shaders: GLSL sources compiled to SPIR-V by glslang
# at build time, checked by spirv-val, and embedded in the library as arrays.
#
# vidra_shader(NAME <name> SOURCE <file> [STAGE vert|frag|comp] [ENTRY <entry>]
#              [DEFINES <d>...] [SPECIALIZABLE] [SSA])
#   Adds one module (a relative SOURCE is taken from the folder of the list
#   file that adds it) from a GLSL source (.vert, .frag, .comp: the stage is the
#   extension; .glsl: STAGE given; the source's main becomes the entry) or an
#   HLSL one (.hlsl: STAGE given, ENTRY names the source's function). The entry
#   point defaults by stage: VSMain, PSMain, CSMain. SPECIALIZABLE marks modules
#   the run-time SPIR-V specializer takes; each is also run through the checker
#   given by VIDRA_SPECIALIZABLE_CHECK (a command taking the module's path),
#   when set. SSA runs spirv-opt over the module: functions inlined, local
#   variables turned into SSA values, composites taken apart again where they
#   were only built to be read, debug names stripped, so that the
#   specializer sees each value computed straight from the constants.
# vidra_embed_shaders(<target>)
#   Compiles every module added so far into <target>; the table is reached
#   through shaders/builtin_shaders.hpp.
find_program(VIDRA_GLSLANG glslangValidator REQUIRED)
find_program(VIDRA_SPIRV_VAL spirv-val REQUIRED)
find_program(VIDRA_SPIRV_OPT spirv-opt)
set(VIDRA_SPIRV_HEADER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VidraSpirvHeader.cmake)

function(vidra_shader)
  cmake_parse_arguments(S "SPECIALIZABLE;SSA" "NAME;SOURCE;STAGE;ENTRY" "DEFINES" ${ARGN})
  if(NOT S_NAME OR NOT S_SOURCE)
    message(FATAL_ERROR "vidra_shader needs NAME and SOURCE")
  endif()
  get_property(names GLOBAL PROPERTY VIDRA_SHADER_NAMES)
  if(S_NAME IN_LIST names)
    message(FATAL_ERROR "vidra_shader: ${S_NAME} is added twice")
  endif()
  get_filename_component(ext ${S_SOURCE} LAST_EXT)
  set(hlsl OFF)
  if(ext STREQUAL ".hlsl")
    set(hlsl ON)
    if(NOT S_STAGE MATCHES "^(vert|frag|comp)$")
      message(FATAL_ERROR "vidra_shader: ${S_SOURCE} needs STAGE vert, frag or comp")
    endif()
  elseif(ext MATCHES "^\\.(vert|frag|comp)$")
    string(SUBSTRING ${ext} 1 -1 S_STAGE)
  elseif(ext STREQUAL ".glsl")
    if(NOT S_STAGE MATCHES "^(vert|frag|comp)$")
      message(FATAL_ERROR "vidra_shader: ${S_SOURCE} needs STAGE vert, frag or comp")
    endif()
  else()
    message(FATAL_ERROR "vidra_shader: ${S_SOURCE} is neither GLSL (.vert, .frag, .comp, .glsl) nor .hlsl")
  endif()
  if(NOT S_ENTRY)
    if(S_STAGE STREQUAL "vert")
      set(S_ENTRY VSMain)
    elseif(S_STAGE STREQUAL "frag")
      set(S_ENTRY PSMain)
    else()
      set(S_ENTRY CSMain)
    endif()
  endif()
  if(NOT IS_ABSOLUTE ${S_SOURCE})
    set(S_SOURCE ${CMAKE_CURRENT_LIST_DIR}/${S_SOURCE})
  endif()
  set_property(GLOBAL APPEND PROPERTY VIDRA_SHADER_NAMES ${S_NAME})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_SOURCE ${S_SOURCE})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_ENTRY ${S_ENTRY})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_STAGE ${S_STAGE})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_HLSL ${hlsl})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_DEFINES "${S_DEFINES}")
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_SPECIALIZABLE ${S_SPECIALIZABLE})
  set_property(GLOBAL PROPERTY VIDRA_SHADER_${S_NAME}_SSA ${S_SSA})
  if(S_SSA AND NOT VIDRA_SPIRV_OPT)
    message(FATAL_ERROR "vidra_shader: ${S_NAME} needs spirv-opt (package spirv-tools)")
  endif()
endfunction()

function(vidra_embed_shaders target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/builtin_shaders)
  get_property(names GLOBAL PROPERTY VIDRA_SHADER_NAMES)
  set(headers)
  set(includes "")
  set(entries "")
  foreach(name IN LISTS names)
    get_property(src GLOBAL PROPERTY VIDRA_SHADER_${name}_SOURCE)
    get_property(entry GLOBAL PROPERTY VIDRA_SHADER_${name}_ENTRY)
    get_property(defines GLOBAL PROPERTY VIDRA_SHADER_${name}_DEFINES)
    get_property(specializable GLOBAL PROPERTY VIDRA_SHADER_${name}_SPECIALIZABLE)
    get_property(stage GLOBAL PROPERTY VIDRA_SHADER_${name}_STAGE)
    get_property(hlsl GLOBAL PROPERTY VIDRA_SHADER_${name}_HLSL)
    get_property(ssa GLOBAL PROPERTY VIDRA_SHADER_${name}_SSA)
    get_filename_component(src_ext ${src} LAST_EXT)
    if(hlsl)
      set(front_args -D -S ${stage} -e ${entry})
    elseif(src_ext STREQUAL ".glsl")
      set(front_args -S ${stage} -e ${entry} --source-entrypoint main)
    else()
      set(front_args -e ${entry} --source-entrypoint main)
    endif()
    set(define_args)
    foreach(d IN LISTS defines)
      list(APPEND define_args -D${d})
    endforeach()
    set(spv ${out_dir}/${name}.spv)
    set(header ${out_dir}/vidra_shader_${name}.h)
    set(check_args)
    if(specializable AND VIDRA_SPECIALIZABLE_CHECK)
      set(check_args COMMAND ${VIDRA_SPECIALIZABLE_CHECK} ${spv})
    endif()
    # Every include file beside the source is a dependency, so an edited
    # include rebuilds the modules.
    get_filename_component(src_dir ${src} DIRECTORY)
    file(GLOB deps CONFIGURE_DEPENDS ${src_dir}/*.glsl ${src_dir}/*.hlsli ${src_dir}/*.h)
    if(ssa)
      set(raw_spv ${out_dir}/${name}.raw.spv)
      add_custom_command(OUTPUT ${header} ${spv}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${VIDRA_GLSLANG} -V --quiet --target-env vulkan1.0 ${front_args}
                ${define_args} -o ${raw_spv} ${src}
        COMMAND ${VIDRA_SPIRV_OPT} --inline-entry-points-exhaustive --eliminate-dead-functions
                --scalar-replacement=0 --ssa-rewrite --simplify-instructions --eliminate-dead-code-aggressive
                --strip-debug
                -o ${spv} ${raw_spv}
        COMMAND ${VIDRA_SPIRV_VAL} --target-env vulkan1.0 ${spv}
        ${check_args}
        COMMAND ${CMAKE_COMMAND} -DSPV=${spv} -DHEADER=${header} -DVARIABLE=vidra_shader_${name}
                -P ${VIDRA_SPIRV_HEADER_SCRIPT}
        DEPENDS ${src} ${deps} ${VIDRA_SPECIALIZABLE_CHECK} ${VIDRA_SPIRV_HEADER_SCRIPT}
        COMMENT "Shader ${name}"
        VERBATIM)
    else()
      add_custom_command(OUTPUT ${header} ${spv}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${VIDRA_GLSLANG} -V --quiet --target-env vulkan1.0 ${front_args}
                ${define_args} -o ${spv} ${src}
        COMMAND ${VIDRA_SPIRV_VAL} --target-env vulkan1.0 ${spv}
        ${check_args}
        COMMAND ${VIDRA_GLSLANG} -V --quiet --target-env vulkan1.0 ${front_args}
                ${define_args} --vn vidra_shader_${name} -o ${header} ${src}
        DEPENDS ${src} ${deps} ${VIDRA_SPECIALIZABLE_CHECK}
        COMMENT "Shader ${name}"
        VERBATIM)
    endif()
    list(APPEND headers ${header})
    string(APPEND includes "#include \"vidra_shader_${name}.h\"\n")
    if(specializable)
      set(flag true)
    else()
      set(flag false)
    endif()
    string(APPEND entries "    {\"${name}\", \"${entry}\", vidra_shader_${name}, sizeof(vidra_shader_${name}) / 4, ${flag}},\n")
  endforeach()
  set(table ${out_dir}/builtin_shader_table.cpp)
  list(LENGTH names count)
  if(count EQUAL 0)
    set(body "std::span<const BuiltinShader> builtinShaders() { return {}; }\n")
  else()
    set(body "namespace {\nconst BuiltinShader table[] = {\n${entries}};\n}\n\nstd::span<const BuiltinShader> builtinShaders() { return table; }\n")
  endif()
  file(WRITE ${table}.tmp "// Generated at configure time: the table of built-in shader modules.\n#include \"shaders/builtin_shaders.hpp\"\n\n${includes}\nnamespace Vidra {\n\n${body}\n} // namespace Vidra\n")
  file(COPY_FILE ${table}.tmp ${table} ONLY_IF_DIFFERENT)
  set_source_files_properties(${table} PROPERTIES OBJECT_DEPENDS "${headers}")
  target_sources(${target} PRIVATE ${table})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
