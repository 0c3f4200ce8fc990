# Programs of a Windows cross build run under Wine through build/<preset>/wine/kup-wine, which
# CMake uses as the emulator (tests, test discovery): a Wine prefix of its own, never ~/.wine,
# booted once before the first program runs, quiet, and with the CRs of text-mode output
# removed, so that CTest and gtest_discover_tests read the lines they expect.
find_program(KUP_WINE wine)
find_program(KUP_WINEBOOT wineboot)
find_program(KUP_WINESERVER wineserver)
if(NOT KUP_WINE OR NOT KUP_WINEBOOT OR NOT KUP_WINESERVER)
  message(STATUS "Wine not found: the Windows programs build, their tests will not run")
  set(KUP_WINE wine)
  set(KUP_WINEBOOT wineboot)
  set(KUP_WINESERVER wineserver)
endif()

# Wine's own fonts (Debian: fonts-wine): MS Sans Serif, the face the dialog is laid out in, and
# Marlett, the glyphs of the title bars' buttons. A prefix does not get them by itself.
find_path(KUP_WINE_FONTS marlett.ttf PATHS /usr/share/wine/fonts /usr/local/share/wine/fonts NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT KUP_WINE_FONTS)
  message(STATUS "Wine's fonts not found (fonts-wine): the dialog is drawn in a stand-in face")
  set(KUP_WINE_FONTS "")
endif()

# A 32-bit build runs in a 32-bit prefix, a Windows as the operators have it (no WOW64); it
# needs a 32-bit Wine, which the test machine has (tests/vm).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KUP_WINE_ARCH win32)
else()
  set(KUP_WINE_ARCH win64)
endif()
set(KUP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
configure_file(${PROJECT_SOURCE_DIR}/tests/wine/kup-wine.in ${CMAKE_BINARY_DIR}/wine/kup-wine @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(KUP_WINE_RUNNER ${CMAKE_BINARY_DIR}/wine/kup-wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KUP_WINE_RUNNER})
