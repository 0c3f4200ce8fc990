# The Linux package: `cpack -G DEB` in a Linux build folder makes kup_<version>_<arch>.deb
# (package/ in the build folder) with the four programs, the dialog's desktop entry and icon,
# and manual pages and bash completions made from the tools' own --help, so that neither tells
# other options than the program takes.

# Files that go compressed, as the policy has them: gzip -9n (-n: no name or time stamp in the
# header, so that the same text gives the same bytes).
find_program(KUP_GZIP gzip)
set(kup_doc_build_dir ${CMAKE_BINARY_DIR}/doc)
set(kup_doc_files)

# kup_gzip_file(<output .gz> DEPENDS ... COMMAND <writes the output without .gz> ...)
function(kup_gzip_file output)
  cmake_parse_arguments(G "" "" "DEPENDS;COMMAND" ${ARGN})
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  get_filename_component(name ${plain} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${G_COMMAND}
    COMMAND ${KUP_GZIP} -9nf ${plain}
    DEPENDS ${G_DEPENDS}
    COMMENT "Making ${name}.gz"
    VERBATIM)
  set(kup_doc_files ${kup_doc_files} ${output} PARENT_SCOPE)
endfunction()

# The manual pages of the tools: help2man runs each one's --help and --version, as built. A
# sanitized build is no release and its programs may report on their way out: it makes none.
find_program(KUP_HELP2MAN help2man)
set(kup_man_pages_from_help OFF)
if(NOT KUP_GZIP)
  message(WARNING "kup: gzip not found: no manual pages, changelog or copyright for the Linux package")
elseif(KUP_SANITIZE STREQUAL "" AND NOT KUP_FUZZ)
  if(KUP_HELP2MAN)
    set(kup_man_pages_from_help ON)
  else()
    message(WARNING "kup: help2man not found: the tools' manual pages are not made and the Linux "
                    "package lacks them (scripts/bootstrap installs help2man)")
  endif()
endif()

# kup_man_page(<target> <what it does, for the page's NAME line>): with the sections --help has
# no place for (examples, environment, files, see also) from resources/linux/<target>.h2m
# where there is one, and every option's text below its names (resources/linux/man-tags.sed).
find_program(KUP_SED sed)
function(kup_man_page target summary)
  set(page ${kup_doc_build_dir}/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/resources/linux/${target}.h2m)
  set(tags ${PROJECT_SOURCE_DIR}/resources/linux/man-tags.sed)
  set(include_option)
  if(EXISTS ${include})
    set(include_option --include=${include})
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${KUP_HELP2MAN} --no-info --name=${summary} ${include_option} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${KUP_SED} -i -f ${tags} ${page}
    COMMAND ${KUP_GZIP} -9nf ${page}
    DEPENDS ${target} ${tags} $<$<BOOL:${include_option}>:${include}>
    COMMENT "Making ${target}.1.gz"
    VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(kup_doc_files ${kup_doc_files} ${page}.gz PARENT_SCOPE)
endfunction()

# kup_bash_completion(<target>): its options and their values completed, read from its --help
# as its manual page is (cmake/MakeBashCompletion.cmake).
set(kup_completion_dir ${CMAKE_BINARY_DIR}/completions)
function(kup_bash_completion target)
  set(script ${kup_completion_dir}/${target})
  add_custom_command(OUTPUT ${script}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} -DOUTPUT=${script}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeBashCompletion.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/MakeBashCompletion.cmake
    COMMENT "Making the bash completion of ${target}"
    VERBATIM)
  install(FILES ${script} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  set(kup_doc_files ${kup_doc_files} ${script} PARENT_SCOPE)
endfunction()

if(kup_man_pages_from_help)
  kup_man_page(kup-flash "load the firmware into KORVALD and BRANTEL devices over RS-232")
  kup_man_page(kup-mkimage "build or check a firmware image table for kup")
  kup_bash_completion(kup-flash)
  kup_bash_completion(kup-mkimage)
  if(TARGET kup-sim)
    kup_man_page(kup-sim "simulate the resident loader of a KORVALD or BRANTEL device")
    kup_bash_completion(kup-sim)
  endif()
endif()

if(KUP_GZIP)
  # The dialog has no --help to make a page of: its page is written by hand.
  if(TARGET kup)
    string(TIMESTAMP KUP_MAN_DATE "%B %Y" UTC)
    configure_file(${PROJECT_SOURCE_DIR}/resources/linux/kup.1.in ${kup_doc_build_dir}/kup.1.in @ONLY)
    kup_gzip_file(${kup_doc_build_dir}/kup.1.gz DEPENDS ${kup_doc_build_dir}/kup.1.in
      COMMAND ${CMAKE_COMMAND} -E copy ${kup_doc_build_dir}/kup.1.in ${kup_doc_build_dir}/kup.1)
    install(FILES ${kup_doc_build_dir}/kup.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  kup_gzip_file(${kup_doc_build_dir}/changelog.gz DEPENDS ${PROJECT_SOURCE_DIR}/resources/linux/changelog
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/linux/changelog ${kup_doc_build_dir}/changelog)
  install(FILES ${kup_doc_build_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(kup_doc_files)
  add_custom_target(kup_doc ALL DEPENDS ${kup_doc_files})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVALD / BRANTEL")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for KORVALD and BRANTEL devices")
set(CPACK_PACKAGE_DESCRIPTION
    "kup loads the firmware it carries into the resident loader of a KORVALD or\n"
    "BRANTEL device over RS-232. The package holds the operator's dialog (kup),\n"
    "the same update on the command line for production lines and scripts\n"
    "(kup-flash), the device's loader simulated on a pseudo-terminal (kup-sim)\n"
    "and the builder of firmware image tables (kup-mkimage).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
# The folders' modes are the policy's, whatever the umask of whoever runs cpack.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(KUP_PACKAGE_MAINTAINER "kup maintainers <kup@example.org>" CACHE STRING
    "The Maintainer field of the Linux package: a name and an address")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KUP_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the programs linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
