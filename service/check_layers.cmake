# Fails when a source file of the local service includes a folder above its
# own layer: server -> rehearse, routes -> auth, http, analytics -> seed ->
# results -> storage -> core. rehearse plays a counting day against the
# service over HTTP, as a client, so it sits beside routes, not on them.
# results is the engine that derives counts from accepted submissions; seed (the seeded election, put through that engine) and
# analytics (drilldown, advisor, projections, exports over the counts) sit
# above it. Only the route, http, rehearse and server layers may include the HTTP library. Run: cmake -DSERVICE_DIR=<service> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed_core core)
set(allowed_storage storage core)
set(allowed_results results storage core)
set(allowed_seed seed results storage core)
set(allowed_analytics analytics results storage core)
set(allowed_auth auth storage core)
set(allowed_http http storage core)
set(allowed_routes routes auth http analytics seed results storage core)
set(allowed_rehearse rehearse storage core)
set(allowed_server server rehearse routes auth http analytics seed results storage core)
set(httplib_layers http routes rehearse server)

set(layers core storage results seed analytics auth http routes rehearse server)
set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources ${SERVICE_DIR}/${layer}/*.h ${SERVICE_DIR}/${layer}/*.cc)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include [\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^#include \"([a-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(NOT target IN_LIST allowed_${layer})
          list(APPEND failures "${source}: ${layer} may not include ${target}/ (${line})")
        endif()
      elseif(line MATCHES "^#include <httplib.h>" AND NOT layer IN_LIST httplib_layers)
        list(APPEND failures "${source}: ${layer} may not include the HTTP library")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Layer rule broken:\n${text}")
endif()
message(STATUS "service layers: every include points down")
