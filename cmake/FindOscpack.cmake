# Finds oscpack, the OSC packet library (Debian: liboscpack-dev), and defines
# the imported target oscpack::oscpack. Debian ships no pkg-config or CMake
# file for it and no static archive: the headers live in <prefix>/oscpack/
# and are included as <osc/...>.
find_path(Oscpack_INCLUDE_DIR osc/OscOutboundPacketStream.h PATH_SUFFIXES oscpack)
find_library(Oscpack_LIBRARY NAMES oscpack)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Oscpack REQUIRED_VARS Oscpack_LIBRARY Oscpack_INCLUDE_DIR)

if(Oscpack_FOUND AND NOT TARGET oscpack::oscpack)
  add_library(oscpack::oscpack UNKNOWN IMPORTED)
  set_target_properties(oscpack::oscpack PROPERTIES
    IMPORTED_LOCATION "${Oscpack_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Oscpack_INCLUDE_DIR}")
endif()
mark_as_advanced(Oscpack_INCLUDE_DIR Oscpack_LIBRARY)
