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
  add_executable(${T_NAME} ${T_SOURCES})
  if(KUP_UNITY_TESTS)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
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
