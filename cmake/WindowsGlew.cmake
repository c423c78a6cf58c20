# GLEW for the Windows build. Debian packages no Windows GLEW, so the cross
# compiler builds it from GLEW's Debian source package as a static library:
# the plugin loads its GL entry points the same way on every system.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
vyx_debian_source(glew include/GL/glew.h glew_source)

enable_language(C)
add_library(vyx_glew STATIC "${glew_source}/src/glew.c")
target_include_directories(vyx_glew SYSTEM PUBLIC "${glew_source}/include")
# Linked into the plugin, not imported from glew32.dll.
target_compile_definitions(vyx_glew PUBLIC GLEW_STATIC)
# Not our code: its warnings are not ours to fix.
target_compile_options(vyx_glew PRIVATE -w)
target_link_libraries(vyx_glew PUBLIC opengl32)
add_library(GLEW::GLEW ALIAS vyx_glew)
vyx_third_party_library(vyx_glew "GLEW (OpenGL entry points)" "${glew_source}/LICENSE.txt")
