# What the Windows build of the tests needs beyond the cross compiler, taken
# from the build machine's Debian packages: GoogleTest built from its sources
# (package googletest) and the header-only glm (package libglm-dev).
find_path(VYX_GOOGLETEST_SOURCE_DIR googletest/include/gtest/gtest.h
  PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VYX_GOOGLETEST_SOURCE_DIR)
  message(FATAL_ERROR "GoogleTest's sources are missing (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${VYX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
# Its targets carry the GTest:: names find_package gives on Linux.
foreach(library gtest gtest_main)
  target_compile_options(${library} PRIVATE -w)  # not our code
endforeach()

# glm's headers sit in /usr/include beside the Linux system headers, which
# must stay out of the cross build: a folder of the build tree links to them
# alone.
find_path(VYX_GLM_INCLUDE_DIR glm/glm.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VYX_GLM_INCLUDE_DIR)
  message(FATAL_ERROR "glm's headers are missing (Debian package libglm-dev)")
endif()
set(glm_include "${CMAKE_BINARY_DIR}/_deps/glm-include")
file(MAKE_DIRECTORY "${glm_include}")
file(CREATE_LINK "${VYX_GLM_INCLUDE_DIR}/glm" "${glm_include}/glm" SYMBOLIC)
add_library(vyx_glm INTERFACE)
target_include_directories(vyx_glm SYSTEM INTERFACE "${glm_include}")
