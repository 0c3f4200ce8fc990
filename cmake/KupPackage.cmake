# The Windows release package: `cpack` in a Windows build folder makes
# kup-<version>-win64.zip (x86_64) or kup-<version>-win32.zip (i686) with the programs and a
# short text on their use and the licences of the libraries built into them (their notices must
# go with every copy), all in one folder. The text names the project's version, filled in here.
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README.txt ${CMAKE_BINARY_DIR}/package-texts/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package-texts/README.txt ${PROJECT_SOURCE_DIR}/resources/windows/LICENSES.txt
        DESTINATION ${KUP_INSTALL_PROGRAM_DIR})

if(CMAKE_SYSTEM_PROCESSOR MATCHES "64")
  set(kup_package_arch win64)
else()
  set(kup_package_arch win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kup)
set(CPACK_PACKAGE_VENDOR "KORVALD / BRANTEL")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for KORVALD and BRANTEL devices")
set(CPACK_PACKAGE_FILE_NAME kup-${PROJECT_VERSION}-${kup_package_arch})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
