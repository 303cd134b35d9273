# Jumbo builds (KYREL_JUMBO=ON): a target's .cpp files are compiled in batches of
# KYREL_JUMBO_BATCH, each batch one generated file that includes its sources, so the shared
# headers are parsed once a batch instead of once a file. The generated files include their
# sources by a path relative to themselves: with the build folder inside the source tree the
# text is the same in every clone, which lets ccache (CCACHE_BASEDIR) reuse results across
# clones; CMake's own batching writes absolute paths and so misses on a fresh clone.
# Sources join a batch in path order, so a file added to an area moves the batches after it.

# Sources compiled on their own, outside any batch, because they declare file-local names
# that another source of their target declares too: the engine's three are helpers of the same
# name, the tests' are fixtures of the same name in the test-support headers of one folder.
# Paths from the source root.
set(KYREL_JUMBO_ALONE
  # libjpeg's headers define macros of common words (LOCAL, GLOBAL, TRUE, FALSE, boolean).
  Runtime/Graphics/ImageFileCoding.cpp
  tests/Runtime/Graphics/ImageFileCodingTests.cpp
  Runtime/BaseClasses/GameObjectUtility.cpp
  Runtime/BaseClasses/TagManager.cpp
  Runtime/Memory/PoolFitAllocator.cpp
  tests/Runtime/Player/TimeManagerTests.cpp
  tests/Runtime/BaseClasses/EventManagerTests.cpp
  tests/Runtime/BaseClasses/PPtrTests.cpp
  tests/Runtime/BaseClasses/ObjectRegistryTests.cpp
  tests/Runtime/BaseClasses/CloneObjectTests.cpp
  tests/Runtime/BaseClasses/CloneTestClasses.cpp
  tests/Runtime/BaseClasses/CollisionMeshDataTests.cpp
  tests/Runtime/BaseClasses/ComponentRulesTests.cpp
  tests/Runtime/BaseClasses/DestroyObjectTests.cpp
  tests/Runtime/BaseClasses/GameObjectQueriesTests.cpp
  tests/Runtime/BaseClasses/LifecycleTestSupport.cpp
  tests/Runtime/BaseClasses/PrimitivesTests.cpp
  tests/Runtime/BaseClasses/QueryTestSupport.cpp
  tests/Runtime/BaseClasses/ScriptComponentTests.cpp
  # Constants and a helper of the same names as the game content's and the character demo's.
  tools/mkdata/GameDanger.cpp
  tools/mkdata/UIDemo.cpp
)

# kyrel_jumbo(<target>...): replaces the .cpp sources of each target by its batches.
function(kyrel_jumbo)
  if(NOT KYREL_JUMBO)
    return()
  endif()
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(cpp_sources "")
    set(other_sources "")
    foreach(src ${sources})
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${target_dir}/${src}")
      endif()
      file(RELATIVE_PATH from_root "${CMAKE_SOURCE_DIR}" "${src}")
      # Generated sources (scanners, grammars) keep their own flags and build order: never batched.
      string(FIND "${src}" "${CMAKE_BINARY_DIR}/" in_build)
      if(src MATCHES "\\.cpp$" AND NOT from_root IN_LIST KYREL_JUMBO_ALONE AND NOT in_build EQUAL 0)
        list(APPEND cpp_sources "${src}")
      else()
        list(APPEND other_sources "${src}")
      endif()
    endforeach()
    list(LENGTH cpp_sources count)
    if(count LESS 2)
      continue()
    endif()
    list(SORT cpp_sources)

    set(folder "${CMAKE_BINARY_DIR}/jumbo/${target}")
    set(batches "")
    set(text "")
    set(in_batch 0)
    set(batch 0)
    foreach(src ${cpp_sources})
      file(RELATIVE_PATH rel "${folder}" "${src}")
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL KYREL_JUMBO_BATCH)
        # CONFIGURE writes only when the text changes, so a re-run of CMake rebuilds nothing.
        file(CONFIGURE OUTPUT "${folder}/batch${batch}.cpp" CONTENT "${text}")
        list(APPEND batches "${folder}/batch${batch}.cpp")
        math(EXPR batch "${batch} + 1")
        set(text "")
        set(in_batch 0)
      endif()
    endforeach()
    if(NOT in_batch EQUAL 0)
      file(CONFIGURE OUTPUT "${folder}/batch${batch}.cpp" CONTENT "${text}")
      list(APPEND batches "${folder}/batch${batch}.cpp")
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${other_sources} ${batches})
    # GCC warns about file-local types used by types of an included file (test fixtures in an
    # anonymous namespace); in a batch every source is an included file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endforeach()
endfunction()
