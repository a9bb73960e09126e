# A folder is a library of its .cpp files; its *_test.cpp files make one test program.
# Files ending in _main.cpp or _fuzz.cpp are entry points and stay out of the library.
function(fendril_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "(_test|_main|_fuzz)\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

function(fendril_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
  if(ARG_LABEL STREQUAL "gui")
    # Window tests bring their own virtual display: ctest (and scripts/test) runs them through xvfb-run.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/xvfb_run.sh")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "FENDRIL_SHARED_DIR=${FENDRIL_SHARED_DIR}")
endfunction()

# A libFuzzer program made of name.cpp over `LIB`. The library is instrumented too, so that the fuzzer
# is guided by its branches; undefined behaviour ends the run like a crash.
function(fendril_fuzz_target name)
  cmake_parse_arguments(ARG "" "LIB" "" ${ARGN})
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(${ARG_LIB} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers})
  add_executable(${name} ${name}.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${sanitizers})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIB})
endfunction()

include(GoogleTest)
