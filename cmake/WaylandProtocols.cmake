# The client side of a Wayland protocol, from its XML description, for the
# programs that watch and drive a compositor from outside (the rig's tools,
# the benchmark's screen watcher).
#
#   tormalune_wayland_client_protocols(TARGET XML...)
#
# For each XML, wayland-scanner writes NAME-client.h and NAME-protocol.c into
# the current binary directory; TARGET gets the code, and includes the header
# as "NAME-client.h". TARGET must compile C.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(tormalune_wayland_client_protocols target)
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}-client.h)
    set(code ${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c)
    add_custom_command(
      OUTPUT ${header} ${code}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
      DEPENDS ${xml}
      VERBATIM)
    target_sources(${target} PRIVATE ${header} ${code})
  endforeach()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
