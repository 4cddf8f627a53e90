# Fails when a source outside the image library, its tests and its fuzz
# harnesses includes a header of image/formats/: the readers and writers of
# each format are the library's own, and other code goes through image/.
#   cmake -DROOT=<source tree> -P CheckPrivateFormats.cmake
# The project's other source folders, named: globbing the whole tree would
# walk the build trees and the Windows build's library sources too.
set(sources)
foreach(folder system compressor tool preview testsupport bench examples)
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c
       ${ROOT}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
set(offenders "")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]image/formats/")
  if(includes)
    list(APPEND offenders "${source}: ${includes}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "image/formats/ is private to the image library, yet included by:\n  ${listed}")
endif()
