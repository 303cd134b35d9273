# kyrel_area(<Name> [DEPS lib...]): makes the OBJECT library kyrel_<Name> from every
# .cpp in the calling folder and adds it to the engine runtime.
function(kyrel_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return() # header-only so far
  endif()
  add_library(kyrel_${name} OBJECT ${sources} ${headers})
  target_link_libraries(kyrel_${name} PUBLIC Threads::Threads ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KYREL_AREAS kyrel_${name})
  if(ARG_DEPS)
    set_property(GLOBAL APPEND PROPERTY KYREL_AREA_DEPS ${ARG_DEPS})
  endif()
endfunction()

# kyrel_runtime: one interface target that brings every area's objects and
# system libraries into whatever links it (the player, tests, benchmarks, tools).
function(kyrel_finish_runtime)
  get_property(areas GLOBAL PROPERTY KYREL_AREAS)
  get_property(deps GLOBAL PROPERTY KYREL_AREA_DEPS)
  add_library(kyrel_runtime INTERFACE)
  foreach(area ${areas})
    target_sources(kyrel_runtime INTERFACE $<TARGET_OBJECTS:${area}>)
  endforeach()
  target_link_libraries(kyrel_runtime INTERFACE Threads::Threads ${CMAKE_DL_LIBS} ${deps})
endfunction()
