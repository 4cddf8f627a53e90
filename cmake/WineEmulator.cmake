# Cross-built Windows programs run through Wine, in a Wine prefix of this
# build tree and without a display; scripts/windows-test.sh prepares the
# prefix. Debian installs the 64-bit loader outside PATH unless the wine
# package adds its wrappers.
find_program(BUMPWELD_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BUMPWELD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${BUMPWELD_WINE})
endif()
