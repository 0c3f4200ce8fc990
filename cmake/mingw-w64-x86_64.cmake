# Cross build for 64-bit Windows with mingw-w64. The -posix compilers, because std::thread and
# std::mutex need the winpthreads thread model; -static, so that the programs run under Wine
# (and on a bare Windows machine) without looking for libgcc, libstdc++ or winpthread DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KUP_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
