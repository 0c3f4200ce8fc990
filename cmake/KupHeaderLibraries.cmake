# CLI11 (options) and nlohmann-json (JSON): header-only Debian packages. A cross build finds
# no package for its target, and /usr/include itself must not reach the target's compiler
# (glibc's headers would shadow the target's), so each library's own folder is linked into a
# folder of the build tree and only that is added.
set(KUP_HEADER_LIBRARY_ROOT /usr/include CACHE PATH "Where CLI/ and nlohmann/ are found")
set(kup_header_include ${CMAKE_BINARY_DIR}/header-libraries)
file(MAKE_DIRECTORY ${kup_header_include})

function(kup_header_library target folder probe package)
  if(NOT EXISTS ${KUP_HEADER_LIBRARY_ROOT}/${folder}/${probe})
    message(FATAL_ERROR "No ${folder}/${probe} in ${KUP_HEADER_LIBRARY_ROOT}: install ${package} (scripts/bootstrap)")
  endif()
  if(NOT EXISTS ${kup_header_include}/${folder})
    file(CREATE_LINK ${KUP_HEADER_LIBRARY_ROOT}/${folder} ${kup_header_include}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${kup_header_include})
endfunction()

kup_header_library(kup_cli11 CLI CLI.hpp libcli11-dev)
kup_header_library(kup_json nlohmann json.hpp nlohmann-json3-dev)
