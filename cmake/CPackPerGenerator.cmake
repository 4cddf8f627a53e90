# Read by cpack for each generator: archives (the Windows zip) unpack into
# a folder of their own, as they did before the packages were made of
# components; a Debian package holds its files from the root.
if(CPACK_GENERATOR MATCHES "^(ZIP|TGZ|TXZ|7Z)$")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
