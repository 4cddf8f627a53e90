# Where an install puts the programs. The compressor's name, texconv.exe,
# is one another package may claim, so on Linux it goes in a folder of the
# package's own (libexec/bumpweld), off everyone's PATH; the tool finds it
# from its own folder by the relative path worked out here, so any prefix
# works. On Windows everything lies in one folder, as in the build tree.
include(GNUInstallDirs)

if(WIN32)
  set(bumpweld_bin_dir .)
  set(bumpweld_private_program_dir .)
  set(bumpweld_doc_dir .)
else()
  set(bumpweld_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(bumpweld_private_program_dir ${CMAKE_INSTALL_LIBEXECDIR}/bumpweld)
  set(bumpweld_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/bumpweld)
endif()

# From the tool's folder to the compressor's; empty when they are one.
set(bumpweld_private_programs_from_bin "")
if(NOT WIN32)
  file(RELATIVE_PATH bumpweld_private_programs_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_LIBEXECDIR}/bumpweld)
endif()
