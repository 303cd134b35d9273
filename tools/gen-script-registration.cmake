# kyrel_script_registration(<Area> <image> [GLOBAL_NAMESPACE]): generates the registration of the
# script area kyrel_<Area>'s classes from their declarations (tools/gen-script-registration.py),
# one "<source>.talvex.h" per .cpp in the build folder, which the .cpp includes at its end. The
# image is the classes' image name, or the macro a source spells it with; GLOBAL_NAMESPACE puts
# them in the global managed namespace whatever their C++ one (else it is the C++ namespace).
# Every header and source of the area is an input, so editing a declaration regenerates.
include_guard(GLOBAL)
find_program(KYREL_PYTHON3 python3 REQUIRED)

function(kyrel_script_registration area image)
  cmake_parse_arguments(ARG "GLOBAL_NAMESPACE" "" "" ${ARGN})
  set(namespace "")
  if(ARG_GLOBAL_NAMESPACE)
    set(namespace "--namespace=")
  endif()
  set(target kyrel_${area})
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(files ${target} SOURCES)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/talvex-registration)
  set(outputs "")
  foreach(file ${files})
    if(file MATCHES "\\.cpp$")
      get_filename_component(stem ${file} NAME_WE)
      list(APPEND outputs ${out}/${stem}.talvex.h)
    endif()
  endforeach()
  set(tool ${CMAKE_SOURCE_DIR}/tools/gen-script-registration.py)
  add_custom_command(OUTPUT ${outputs}
                     COMMAND ${KYREL_PYTHON3} ${tool} --image ${image} ${namespace} --source-root ${CMAKE_SOURCE_DIR} --out ${out} ${files}
                     DEPENDS ${files} ${tool}
                     COMMENT "Generating the script registration of ${area}" VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${out})
endfunction()
