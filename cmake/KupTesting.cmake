# kup_add_test(NAME <target> LABEL <unit|integration|gui|wine> SOURCES ... LIBS ... [ENVIRONMENT VAR=value])
# One GoogleTest executable whose cases are registered with CTest one by one under LABEL.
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
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kup_options)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${extra_properties})
endfunction()
