# What every Windows program carries besides its code: a version resource (product, version,
# description, copyright: Explorer's Details and an installer read it) and an application
# manifest (asInvoker: no elevation asked for, no file or registry virtualisation; Windows 7
# to 11 as the systems it was made for). The manifest names no Common Controls 6 and no DPI
# awareness, as the programs had none before: the dialog keeps its classic controls and its
# 96-dpi layout, which Windows scales whole. The tools carry the dialog's icon too.
set(kup_rc_template ${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in)
set(kup_manifest_template ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in)

# kup_windows_resources(<target> <description> [ICON])
function(kup_windows_resources target description)
  cmake_parse_arguments(R "ICON" "" "" ${ARGN})
  set(KUP_RC_NAME ${target})
  set(KUP_RC_FILE ${target}.exe)
  set(KUP_RC_DESCRIPTION ${description})
  set(KUP_RC_COMPANY "KORVALD / BRANTEL")
  set(KUP_RC_PRODUCT "kup")
  set(KUP_RC_COPYRIGHT "Copyright KORVALD / BRANTEL. All rights reserved.")
  # Four numbers, as Windows has a version: 1.41 is 1.41.0.0.
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," KUP_RC_VERSION_COMMAS)
  list(JOIN numbers "." KUP_RC_VERSION_DOTS)
  set(dir ${CMAKE_BINARY_DIR}/papers)
  set(depends ${dir}/${target}.manifest)
  set(KUP_RC_ICON "")
  if(R_ICON)
    # Named from the top of the tree, as the dialog's resource script names it.
    set(KUP_RC_ICON "MAINICON ICON \"resources/mainicon.ico\"")
    list(APPEND depends ${PROJECT_SOURCE_DIR}/resources/mainicon.ico)
  endif()
  set(KUP_RC_MANIFEST ${target}.manifest)
  configure_file(${kup_manifest_template} ${dir}/${target}.manifest @ONLY)
  configure_file(${kup_rc_template} ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # windres finds the manifest beside the script and the icon from the top of the tree.
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${dir};${PROJECT_SOURCE_DIR}>)
  set_property(SOURCE ${dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${depends})
endfunction()

kup_windows_resources(kup "KORVALD / BRANTEL firmware update")
kup_windows_resources(kup-flash "Loads the firmware into KORVALD and BRANTEL devices over RS-232" ICON)
kup_windows_resources(kup-mkimage "Builds or checks a firmware image table for kup" ICON)
