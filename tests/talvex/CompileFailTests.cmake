# Compile-time guarantees of the compiled-code API: each file in compile_fail/ must fail to
# compile with the expected diagnostic, and must compile when TALVEX_COMPILE_CONTROL makes
# it correct (so the failure is the guarantee, not a broken include).
set(talvex_compile_fail_cases
    "MismatchedInternalCall|internal call signature mismatch"
    "MismatchedBoundCall|internal call signature mismatch"
    "BoundCallWithoutBody|Game_Valve_set_open.+ was not declared"
    "WrongArrayElementType|cannot convert .+TalvexArrayOf<int>.+ to .+TalvexArrayOf<double>"
    "RawPointerFromRef|cannot convert .+TalvexRef<TalvexString>.+ to .+TalvexString"
    "MethodOnWrongClass|TALVEX_METHOD: the method.s object .+ is not the registering class or a base of it"
    "ScriptBesideEngineHeader|reference to .+Transform.+ is ambiguous"
    "HandlerOfAnotherSignature|the method.s signature differs from the delegate.s Invoke")
foreach(case ${talvex_compile_fail_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  set(source ${CMAKE_CURRENT_LIST_DIR}/compile_fail/${name}.cc)
  set(command ${kyrel_compile_fail_cxx} -std=c++20 -fsyntax-only -x c++ -I${CMAKE_SOURCE_DIR} ${source})
  add_test(NAME TalvexCompileFail.${name} COMMAND ${command})
  set_tests_properties(TalvexCompileFail.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
  add_test(NAME TalvexCompileFail.${name}Control COMMAND ${command} -DTALVEX_COMPILE_CONTROL)
endforeach()

# The header script code includes stays light (no maps, atomics or vectors behind it).
add_test(NAME TalvexCompileFail.PublicHeaderIsLight
         COMMAND ${kyrel_compile_fail_cxx} -std=c++20 -fsyntax-only -x c++ -I${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/compile_fail/PublicHeaderIsLight.cc)

# Engine code that sees both the native and the script-facing Transform names the latter
# qualified, and compiles.
add_test(NAME TalvexCompileFail.EngineSeesBothTransforms
         COMMAND ${kyrel_compile_fail_cxx} -std=c++20 -fsyntax-only -x c++ -I${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/compile_fail/EngineSeesBothTransforms.cc)
