# Where every program of the project is installed: the one rule, bin/ under the prefix as
# GNUInstallDirs has it (kup-flash --simulate looks for kup-sim beside itself).
include(GNUInstallDirs)

# kup_install_program(<target>)
function(kup_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
