# Warnings and sanitizers for every target of the project.
add_library(kup_options INTERFACE)
target_compile_options(kup_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)
# Warnings as errors where asked (CI: KUP_WERROR=ON in the environment reaches every preset), not
# by default: a newer compiler on a user's machine may warn of something new, and that must not
# stop their build.
option(KUP_WERROR "Treat compiler warnings as errors" OFF)
if(KUP_WERROR)
  target_compile_options(kup_options INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
endif()

if(KUP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT KUP_PLATFORM STREQUAL "linux")
    message(FATAL_ERROR "KUP_FUZZ needs clang with libFuzzer on Linux (cmake --preset fuzz)")
  endif()
  if(NOT KUP_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KUP_FUZZ brings AddressSanitizer itself; leave KUP_SANITIZE empty")
  endif()
  # Coverage for the fuzzer in every library; each fuzzer links libFuzzer's main itself.
  target_compile_options(kup_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kup_options INTERFACE -fsanitize=address,undefined)
elseif(KUP_SANITIZE STREQUAL "address")
  target_compile_options(kup_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(kup_options INTERFACE -fsanitize=address,undefined)
elseif(KUP_SANITIZE STREQUAL "thread")
  target_compile_options(kup_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kup_options INTERFACE -fsanitize=thread)
elseif(NOT KUP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KUP_SANITIZE must be empty, 'address' or 'thread', not '${KUP_SANITIZE}'")
endif()
