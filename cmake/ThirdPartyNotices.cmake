# THIRD_PARTY_NOTICES beside a plugin: the licence texts of the third-party
# code linked into it, assembled after every link from that link's map
# (cmake/assemble_notices.cmake), so the file follows the link line.

# vyx_third_party_library(<target> <name> <licence file>): <target> is built
# here from someone else's sources; the notice for its archive is that file.
function(vyx_third_party_library target name licence)
  set_property(GLOBAL APPEND PROPERTY VYX_THIRD_PARTY_ARCHIVES
               "${CMAKE_STATIC_LIBRARY_PREFIX}${target}${CMAKE_STATIC_LIBRARY_SUFFIX}|${name}|${licence}")
endfunction()

# vyx_plugin_notices(<plugin target> <output file>): the plugin's link writes
# a map beside the plugin, and <output file> is made from it after each link.
function(vyx_plugin_notices plugin output)
  set(map "${CMAKE_BINARY_DIR}/${plugin}.map")
  target_link_options(${plugin} PRIVATE "-Wl,-Map=${map}")
  get_property(third_party GLOBAL PROPERTY VYX_THIRD_PARTY_ARCHIVES)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DMAP=${map}" "-DOUTPUT=${output}" "-DBINARY=$<TARGET_FILE_NAME:${plugin}>"
            "-DPRODUCT=Vyx Plinset" "-DVERSION=${PROJECT_VERSION}" "-DBINARY_DIR=${CMAKE_BINARY_DIR}"
            "-DTHIRD_PARTY=${third_party}" -P "${CMAKE_SOURCE_DIR}/cmake/assemble_notices.cmake"
    DEPENDS ${plugin} "${CMAKE_SOURCE_DIR}/cmake/assemble_notices.cmake"
    COMMENT "Assembling the third-party notices of ${plugin}"
    VERBATIM)
  add_custom_target(${plugin}_notices ALL DEPENDS "${output}")
endfunction()
