# Fails when a source outside the image library, its tests and its fuzz
# harnesses includes a header of image/formats/: the readers and writers of
# each format are the library's own, and other code goes through image/.
#   cmake -DROOT=<source tree> -P CheckPrivateFormats.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.c ${ROOT}/*.cpp)
set(offenders "")
foreach(source ${sources})
  if(source MATCHES "^(image|tests|fuzz|build[^/]*)/")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]image/formats/")
  if(includes)
    list(APPEND offenders "${source}: ${includes}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "image/formats/ is private to the image library, yet included by:\n  ${listed}")
endif()
