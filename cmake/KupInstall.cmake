# Where every program of the project is installed: the one rule. On Linux bin/ under the prefix
# as GNUInstallDirs has it (kup-flash --simulate looks for kup-sim beside itself); on Windows
# the folder itself, as a program folder or an unpacked ZIP holds its programs.
include(GNUInstallDirs)
# The files the programs' users read besides them (the report line's JSON Schema): on Linux
# share/kup/, on Windows beside the programs.
if(KUP_PLATFORM STREQUAL "win32")
  set(KUP_INSTALL_PROGRAM_DIR .)
  set(KUP_INSTALL_DATA_DIR .)
else()
  set(KUP_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(KUP_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kup)
endif()

# kup_install_program(<target>)
function(kup_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${KUP_INSTALL_PROGRAM_DIR})
endfunction()
