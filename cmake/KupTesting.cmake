# kup_test_unit(<name> <out_var> <source> ...): the sources of one test program as one unit, a
# file that includes each .cpp by its path in the tree (found through the tree's root on the
# include path). CMake's own unity build names them by their absolute paths, so that a clone in
# another folder wrote another unit, and the compiler cache served none of the test objects
# there. <out_var> gets the unit and the sources that are not .cpp.
function(kup_test_unit name out_var)
  set(text "// Written by the build: the sources of ${name}, compiled as one unit.\n")
  set(others)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      string(APPEND text "#include \"${path}\"\n")
    else()
      list(APPEND others ${source})
    endif()
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}.unit.cpp)
  # Written only when it changes, so that configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
  set(${out_var} ${unit} ${others} PARENT_SCOPE)
endfunction()

# kup_test_paths(<target> NAME VALUE [NAME VALUE ...]): in the target's code each NAME is a
# const char* to VALUE (generator expressions allowed): a program or a file of the build or the
# tree that the test runs or reads. The values are defined in a small source of their own and
# declared in a header given to every file with -include, so that the test's own objects hold
# no folder of this clone and the compiler cache serves them to any clone: only that small
# source is compiled again.
function(kup_test_paths target)
  set(head "// Written by the build: where it put what ${target} runs and reads.\n")
  set(header "${head}#pragma once\n")
  set(source "${head}#include \"${target}.paths.h\"\n")
  set(values ${ARGN})
  while(values)
    list(POP_FRONT values name value)
    string(APPEND header "extern const char* const kup_path_${name};\n#define ${name} kup_path_${name}\n")
    string(APPEND source "const char* const kup_path_${name} = \"${value}\";\n")
  endwhile()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  file(GENERATE OUTPUT ${dir}/${target}.paths.h CONTENT "${header}")
  file(GENERATE OUTPUT ${dir}/${target}.paths.cpp CONTENT "${source}")
  target_sources(${target} PRIVATE ${dir}/${target}.paths.cpp)
  target_compile_options(${target} PRIVATE -include ${dir}/${target}.paths.h)
endfunction()

# kup_add_test(NAME <target> LABEL <unit|integration|gui|wine> SOURCES ... LIBS ... [ENVIRONMENT VAR=value])
# One GoogleTest executable whose cases are registered with CTest one by one under LABEL; in a
# cross build, whose programs run under an emulator (Wine), as one test that runs every case.
function(kup_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(extra_properties)
  if(T_ENVIRONMENT)
    set(extra_properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(KUP_UNITY_TESTS)
    kup_test_unit(${T_NAME} unit_sources ${T_SOURCES})
    add_executable(${T_NAME} ${unit_sources})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    add_executable(${T_NAME} ${T_SOURCES})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kup_options)
  if(CMAKE_CROSSCOMPILING)
    # Starting a program under Wine takes longer than most of its cases: a start per case (and
    # one more per program to list them) was most of the Windows step's time.
    math(EXPR program_timeout "${T_TIMEOUT} * 5")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${program_timeout} ${extra_properties})
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${extra_properties})
endfunction()
