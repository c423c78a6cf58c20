# oscpack, the OSC packet library the blob tracks are written and read with,
# built from its Debian source package as a static, position-independent
# library with hidden symbols: the plugin carries the few packet functions it
# uses instead of needing a shared liboscpack on the host's machine (Debian
# ships no static one, and none for Windows). Only the packet code is built,
# not oscpack's own networking.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
vyx_debian_source(oscpack osc/OscOutboundPacketStream.cpp oscpack_source)

add_library(vyx_oscpack STATIC
  "${oscpack_source}/osc/OscOutboundPacketStream.cpp"
  "${oscpack_source}/osc/OscReceivedElements.cpp"
  "${oscpack_source}/osc/OscTypes.cpp")
# Included as <osc/...>.
target_include_directories(vyx_oscpack SYSTEM PUBLIC "${oscpack_source}")
# Every system the plugin is built for is little-endian.
target_compile_definitions(vyx_oscpack PUBLIC OSC_HOST_LITTLE_ENDIAN)
# Not our code: its warnings are not ours to fix.
target_compile_options(vyx_oscpack PRIVATE -w)
add_library(oscpack::oscpack ALIAS vyx_oscpack)
vyx_third_party_library(vyx_oscpack "oscpack (OSC packets)" "${oscpack_source}/LICENSE")
