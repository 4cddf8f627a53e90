# bumpweld_add_normal_maps(<target> OUTPUT_DIR <dir> SOURCES <height maps...>
#                          [OPTIONS <bumpweld options...>] [BUMPWELD <bumpweld>])
#
# Adds one build step per height map, writing <dir>/<name less extension>3Dc.dds,
# and a target <target> (built by default) that depends on all of them.
# One step per map lets the build run many maps at once and redo only the maps
# whose source (or bumpweld itself) changed.
#
#   OUTPUT_DIR  folder for the normal maps; relative to the current binary dir
#   SOURCES     height maps; relative to the current source dir
#   OPTIONS     extra bumpweld options, such as --clamp --flip-y --strength 2
#   BUMPWELD    a target name or a path; found on PATH when left out
#
# Needs CMake 3.20 (cmake_path).
include_guard(GLOBAL)

function(bumpweld_add_normal_maps target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR;BUMPWELD" "SOURCES;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bumpweld_add_normal_maps: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT_DIR)
    message(FATAL_ERROR "bumpweld_add_normal_maps: OUTPUT_DIR is required")
  endif()

  set(bumpweld "${arg_BUMPWELD}")
  if(NOT bumpweld)
    find_program(BUMPWELD_EXECUTABLE NAMES bumpweld Bumpweld REQUIRED)
    set(bumpweld "${BUMPWELD_EXECUTABLE}")
  endif()
  # Depend on the tool too: a new bumpweld may write different bytes.
  if(TARGET "${bumpweld}")
    set(command "$<TARGET_FILE:${bumpweld}>")
    set(tool_dependency "${bumpweld}")
  else()
    cmake_path(ABSOLUTE_PATH bumpweld BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE path)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      set(command "${path}")
      set(tool_dependency "${path}")
    else()
      # A bare name left for the shell's PATH at build time.
      set(command "${bumpweld}")
      set(tool_dependency "")
    endif()
  endif()

  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE output_dir)
  # bumpweld -o does not make folders.
  file(MAKE_DIRECTORY "${output_dir}")

  set(outputs "")
  foreach(source IN LISTS arg_SOURCES)
    # CMake paths take '\' for a folder separator everywhere, so a file name
    # holding one would be looked for in a folder that is not there.
    if(NOT CMAKE_HOST_WIN32 AND source MATCHES "\\\\")
      message(FATAL_ERROR "bumpweld_add_normal_maps: \"${source}\" has '\\' in its name, "
                          "which CMake takes for a folder separator; rename it")
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    # The tool drops only the last extension: wall.v2.png -> wall.v23Dc.dds.
    cmake_path(GET source STEM LAST_ONLY name)
    set(output "${output_dir}/${name}3Dc.dds")
    # add_custom_command takes no output with '#', '<' or '>', nor Ninja one with '|'.
    if(output MATCHES "[#<>|]")
      message(FATAL_ERROR "bumpweld_add_normal_maps: \"${source}\" has '#', '<', '>' or '|' in its name, "
                          "which CMake cannot give an output; rename it")
    endif()

    # rock.png and rock.tga would both write rock3Dc.dds. Compared without case,
    # as on Windows and macOS file systems; a global property also catches
    # clashes between calls.
    string(TOLOWER "${output}" key)
    get_property(earlier GLOBAL PROPERTY "bumpweld_normal_map:${key}")
    if(earlier)
      message(FATAL_ERROR "bumpweld_add_normal_maps: \"${earlier}\" and \"${source}\" "
                          "would both write \"${output}\"; rename one of them")
    endif()
    set_property(GLOBAL PROPERTY "bumpweld_normal_map:${key}" "${source}")

    # --threads 1: the build already runs one step per core.
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${command}" --quiet --threads 1 ${arg_OPTIONS} -o "${output}" -- "${source}"
      DEPENDS "${source}" ${tool_dependency}
      COMMENT "Normal map ${name}3Dc.dds"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()

  add_custom_target("${target}" ALL DEPENDS ${outputs})
endfunction()
