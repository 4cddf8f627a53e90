# Fails when a source includes a header of a folder it may not use. Each
# folder is one library; the table below names, for each, the folders it
# builds on directly, so a library may include its own headers and those
# of every folder below it in the table, and never one above or beside it.
#   cmake -DROOT=<source tree> -P CheckLayers.cmake
# A new folder is a row here and an add_subdirectory in the top CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)
set(layers
  "bytes:"
  "system: bytes"
  "image: system bytes"
  "containers: image"
  "image/formats: containers image"
  "normals: image"
  "encode: image"
  "texconv: encode image/formats"
  "engine: image/formats normals encode"
  "tool/external: engine texconv"
  "tool: tool/external"
  "preview: image/formats"
  "testsupport: tool"
)

# Every folder a row reaches, directly or through the rows it builds on.
set(folders)
foreach(row IN LISTS layers)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${row}")
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" below)
  separate_arguments(below)
  set(reach ${folder})
  foreach(lower IN LISTS below)
    if(NOT DEFINED reach_${lower})
      message(FATAL_ERROR "CheckLayers.cmake: \"${folder}\" builds on \"${lower}\", which has no row above it")
    endif()
    list(APPEND reach ${reach_${lower}})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(reach_${folder} ${reach})
  list(APPEND folders ${folder})
endforeach()

# The folder a path lies in: the deepest one with a row ("tool/external" before "tool").
function(folder_of path out)
  get_filename_component(dir "${path}" DIRECTORY)
  set(${out} "" PARENT_SCOPE)
  while(dir)
    if(dir IN_LIST folders)
      set(${out} "${dir}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endfunction()

set(offenders "")
foreach(folder IN LISTS folders)
  file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      folder_of("${header}" used)
      if(used AND NOT used IN_LIST reach_${folder})
        list(JOIN reach_${folder} ", " usable)
        list(APPEND offenders "${source} includes \"${header}\" (${folder}/ may use: ${usable})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "includes against the order of libraries:\n  ${listed}")
endif()
