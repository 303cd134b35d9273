# kyrel_area(<Name> [DEPENDS <area>...] [LIBS <library>...] [KNOWN_BREACHES <area>...]): makes
# the OBJECT library kyrel_<Name> from every .cpp in the calling folder and its subfolders (a
# subfolder with a CMakeLists.txt of its own is an area of its own and is left out), and adds it
# to the engine runtime. DEPENDS names the engine areas this one may include; LIBS the system
# libraries it links (DEPS is the older spelling). KNOWN_BREACHES names higher areas it still
# includes today, each an upward include waiting to be cut. tools/areas.sh reads these
# declarations, prints the area graph and checks every include against them (a ctest test).
function(kyrel_area name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;DEPS;KNOWN_BREACHES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE sub_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${sub_lists})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub}/")
    list(FILTER headers EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(libs ${ARG_LIBS} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY KYREL_AREA_DEPENDS_${name} ${ARG_DEPENDS})
  if(NOT sources)
    return() # header-only so far
  endif()
  add_library(kyrel_${name} OBJECT ${sources} ${headers})
  if(KYREL_SHARED_RUNTIME)
    set_target_properties(kyrel_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  # The script libraries that few suites run (the UI library, the widget kit's classes, the
  # samples and the standard scripts) can be built without optimisation in the instrumented
  # builds: the sanitizers check them as well, and optimising them took about a minute of a
  # two-core build. The script-facing API and the game stay optimised: every game suite runs them.
  set(pch kyrel_engine_pch)
  if(KYREL_UNOPTIMISED_SCRIPTS AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/(scripting/(ui|samples|widgetkit)|game/standard-assets)(/|$)")
    target_compile_options(kyrel_${name} PRIVATE $<$<NOT:$<CONFIG:Release>>:-O0>)
    set(pch kyrel_script_pch)
  endif()
  # Script code calls the API as members, often through a reference field that may hold null:
  # the member passes its object on to the free-function form, whose null check must survive
  # inlining (the compiler may otherwise take `this` for non-null and drop the check, and a
  # script's null would crash where managed code raises System.NullReferenceException).
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/(game|scripting/(ui|samples))(/|$)")
    target_compile_options(kyrel_${name} PRIVATE -fno-delete-null-pointer-checks)
  endif()
  if(TARGET ${pch})
    target_precompile_headers(kyrel_${name} REUSE_FROM ${pch})
    target_compile_options(kyrel_${name} PRIVATE ${kyrel_engine_pch_options})
  endif()
  target_link_libraries(kyrel_${name} PUBLIC Threads::Threads ${libs})
  set_property(GLOBAL APPEND PROPERTY KYREL_AREAS kyrel_${name})
  if(libs)
    set_property(GLOBAL APPEND PROPERTY KYREL_AREA_DEPS ${libs})
  endif()
endfunction()

# kyrel_declare_area(<Name> DEPENDS <area>...): the same declaration for a folder that builds a
# program rather than an engine library (the host layer), so that its includes are checked too.
function(kyrel_declare_area name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;KNOWN_BREACHES" ${ARGN})
  set_property(GLOBAL PROPERTY KYREL_AREA_DEPENDS_${name} ${ARG_DEPENDS})
endfunction()

# kyrel_runtime: one interface target that brings every area's objects and
# system libraries into whatever links it (the player, tests, benchmarks, tools).
# With KYREL_SHARED_RUNTIME the objects go into one shared library instead, linked once: the
# test build's many programs then link only their own code (linking the whole engine into each
# of them grew with the number of suites times the size of the engine).
function(kyrel_finish_runtime)
  get_property(areas GLOBAL PROPERTY KYREL_AREAS)
  get_property(deps GLOBAL PROPERTY KYREL_AREA_DEPS)
  add_library(kyrel_runtime INTERFACE)
  if(KYREL_SHARED_RUNTIME)
    add_library(kyrel_runtime_shared SHARED)
    foreach(area ${areas})
      target_sources(kyrel_runtime_shared PRIVATE $<TARGET_OBJECTS:${area}>)
    endforeach()
    target_link_libraries(kyrel_runtime_shared PUBLIC Threads::Threads ${CMAKE_DL_LIBS} ${deps})
    target_link_libraries(kyrel_runtime INTERFACE kyrel_runtime_shared)
    if(TARGET kyrel_program_objects)
      target_sources(kyrel_runtime INTERFACE $<TARGET_OBJECTS:kyrel_program_objects>)
    endif()
  else()
    foreach(area ${areas})
      target_sources(kyrel_runtime INTERFACE $<TARGET_OBJECTS:${area}>)
    endforeach()
    target_link_libraries(kyrel_runtime INTERFACE Threads::Threads ${CMAKE_DL_LIBS} ${deps})
  endif()
endfunction()

# kyrel_make_engine_pch(): with KYREL_ENGINE_PCH (clang), the standard library headers most
# areas include, compiled once into the precompiled header every area reuses: each of the
# build's few hundred compiles parsed them again, about a second each in the instrumented build.
# An area whose options differ from the common ones (NavMeshCore's math flags) turns it off with
# DISABLE_PRECOMPILE_HEADERS. Every source still includes what it uses; the builds without the
# option (GCC's, the non-jumbo ones) check that.
macro(kyrel_make_engine_pch)
  if(KYREL_ENGINE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang stamps a precompiled header with its time, which ccache cannot cache; leave it out.
    set(kyrel_engine_pch_options "SHELL:-Xclang -fno-pch-timestamp")
    file(WRITE ${CMAKE_BINARY_DIR}/kyrel_engine_pch.cpp "// The engine's precompiled header is built with this empty source.\n")
    add_library(kyrel_engine_pch OBJECT ${CMAKE_BINARY_DIR}/kyrel_engine_pch.cpp)
    if(KYREL_SHARED_RUNTIME)
      set_target_properties(kyrel_engine_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_compile_options(kyrel_engine_pch PRIVATE ${kyrel_engine_pch_options})
    set(kyrel_engine_pch_headers <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits>
                                 <map> <memory> <mutex> <string> <string_view> <unordered_map> <utility> <vector>)
    target_precompile_headers(kyrel_engine_pch PRIVATE ${kyrel_engine_pch_headers})
    # The unoptimised script areas need a header built with their own flags.
    if(KYREL_UNOPTIMISED_SCRIPTS)
      add_library(kyrel_script_pch OBJECT ${CMAKE_BINARY_DIR}/kyrel_engine_pch.cpp)
      if(KYREL_SHARED_RUNTIME)
        set_target_properties(kyrel_script_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      target_compile_options(kyrel_script_pch PRIVATE ${kyrel_engine_pch_options} $<$<NOT:$<CONFIG:Release>>:-O0>)
      target_precompile_headers(kyrel_script_pch PRIVATE ${kyrel_engine_pch_headers})
    endif()
  endif()
endmacro()
