# Turns a list of .glsl files into one generated header of std::string_view
# constants, so shader texts live as real files that editors and validators
# can open, yet ship inside the binary.
#
# Run as a script: cmake -DOUTPUT=... -DNAMESPACE=... -DINPUTS="a.glsl;b.glsl" -P EmbedGlsl.cmake
# Each file becomes `inline constexpr std::string_view k<CamelName>` holding the
# file's bytes exactly (no newline is added or removed).

set(content "// Generated from .glsl files at build time; edit the .glsl files instead.\n#pragma once\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  string(REPLACE "_" ";" words "${stem}")
  set(camel "")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(APPEND camel "${first}${rest}")
  endforeach()
  file(READ "${input}" text)
  # Raw string literals cannot hold more than 65535 characters on some
  # compilers, so long texts are split into adjacent literals.
  string(LENGTH "${text}" length)
  set(pieces "")
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${text}" ${offset} 12000 piece)
    string(APPEND pieces "R\"vyxglsl(${piece})vyxglsl\"\n")
    math(EXPR offset "${offset} + 12000")
  endwhile()
  if(pieces STREQUAL "")
    set(pieces "\"\"")
  endif()
  string(APPEND content "inline constexpr std::string_view k${camel} =\n${pieces};\n\n")
endforeach()
string(APPEND content "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
