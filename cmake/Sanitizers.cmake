# VYX_SANITIZE: builds everything with AddressSanitizer (leak detection
# included) and UndefinedBehaviorSanitizer, stopping at the first finding.
# VYX_FUZZ adds libFuzzer's coverage instrumentation and the plugMain fuzzer;
# it needs clang and implies VYX_SANITIZE.
option(VYX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VYX_FUZZ "Build the plugMain fuzzer (clang; implies VYX_SANITIZE)" OFF)

if(VYX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VYX_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  set(VYX_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(VYX_SANITIZE)
  set(VYX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VYX_SANITIZER_FLAGS})
  add_link_options(${VYX_SANITIZER_FLAGS})
  if(VYX_FUZZ)
    # Coverage feedback from all of the project's code, the plugin included;
    # only the fuzzer itself links libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# vyx_sanitizer_defaults(<executables...>): built with the sanitizers, each
# executable carries its own options (leak detection, halt on error) and the
# suppressions file, so ctest, a test run by hand and the fuzzer behave alike.
function(vyx_sanitizer_defaults)
  if(NOT VYX_SANITIZE)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
      target_compile_definitions(${target} PRIVATE
        VYX_SANITIZER_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/sanitizer-suppressions.txt")
    endif()
  endforeach()
endfunction()
