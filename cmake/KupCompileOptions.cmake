# Warnings and sanitizers for every target of the project.
add_library(kup_options INTERFACE)
target_compile_options(kup_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)

if(KUP_SANITIZE STREQUAL "address")
  target_compile_options(kup_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(kup_options INTERFACE -fsanitize=address,undefined)
elseif(KUP_SANITIZE STREQUAL "thread")
  target_compile_options(kup_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kup_options INTERFACE -fsanitize=thread)
elseif(NOT KUP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KUP_SANITIZE must be empty, 'address' or 'thread', not '${KUP_SANITIZE}'")
endif()
