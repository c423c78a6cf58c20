# GLEW for the Windows build. Debian packages no Windows GLEW, so the first
# configure fetches GLEW's Debian source package into the build tree
# (cmake/fetch_debian_source.sh) and the cross compiler builds it as a static
# library: the plugin loads its GL entry points the same way on every
# system. None of GLEW's source is part of this repository.
#
# VYX_GLEW_SOURCE_DIR names an unpacked GLEW source tree to use instead (for
# a machine without Debian mirrors).
set(VYX_GLEW_SOURCE_DIR "" CACHE PATH "Unpacked GLEW source tree; fetched from Debian into the build tree when empty")

set(glew_source "${VYX_GLEW_SOURCE_DIR}")
if(NOT glew_source)
  set(glew_source "${CMAKE_BINARY_DIR}/_deps/glew")
  if(NOT EXISTS "${glew_source}/src/glew.c")
    file(REMOVE_RECURSE "${glew_source}")
    message(STATUS "Fetching GLEW's Debian source package")
    execute_process(
      COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/fetch_debian_source.sh" glew "${glew_source}"
      RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "Cannot fetch GLEW's source; set VYX_GLEW_SOURCE_DIR to an unpacked GLEW tree")
    endif()
  endif()
endif()
if(NOT EXISTS "${glew_source}/src/glew.c" OR NOT EXISTS "${glew_source}/include/GL/glew.h")
  message(FATAL_ERROR "${glew_source} holds no GLEW source (src/glew.c, include/GL/glew.h)")
endif()

enable_language(C)
add_library(vyx_glew STATIC "${glew_source}/src/glew.c")
target_include_directories(vyx_glew SYSTEM PUBLIC "${glew_source}/include")
# Linked into the plugin, not imported from glew32.dll.
target_compile_definitions(vyx_glew PUBLIC GLEW_STATIC)
# Not our code: its warnings are not ours to fix.
target_compile_options(vyx_glew PRIVATE -w)
target_link_libraries(vyx_glew PUBLIC opengl32)
add_library(GLEW::GLEW ALIAS vyx_glew)
