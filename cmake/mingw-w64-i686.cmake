# Cross build for 32-bit Windows, the operators' platform, with mingw-w64 (see the x86_64 file).
# There is no 32-bit Wine on this machine: this build is compiled and linked, not run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KUP_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
