# cmake/RegisterComponents.cmake on fixture sources: the register function it writes
# calls the linked libraries' functions first, then every step and component, and a
# library that declares components without a register function fails the build.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/a.cpp" [[
#include "x.h"
BS_COMPONENT(Zeta)
  BS_COMPONENT( Alpha )
BS_COMPONENT_NAMED(UiThing, "Thing")
// BS_COMPONENT(Commented) is prose, not a registration
BS_REGISTER_STEP(Loaders) { load(); }
]])
file(WRITE "${WORK}/b.cpp" "int nothing = 0;\n")

function(run name fn sources out_rc out_err)
  string(JOIN "\n" listing "target=${name}" "function=${fn}" "deps=registerBaseComponents,registerCoreComponents" ${sources})
  file(WRITE "${WORK}/${name}.txt" "${listing}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${WORK}/${name}.txt -DOUT=${WORK}/${name}.cpp -P ${SCRIPT}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_err} "${err}" PARENT_SCOPE)
endfunction()

# expect("<if() condition>" "message when it does not hold")
function(expect cond what)
  cmake_language(EVAL CODE "if(${cond})\nset(ok 1)\nelse()\nset(ok 0)\nendif()")
  if(NOT ok)
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

# A library with a register function.
run(fixture registerFixtureComponents "${WORK}/a.cpp;${WORK}/b.cpp" rc err)
expect("rc EQUAL 0" "generation failed: ${err}")
file(READ "${WORK}/fixture.cpp" text)
string(FIND "${text}" "void registerFixtureComponents() {" def)
expect("def GREATER -1" "no definition of the function:\n${text}")
set(order registerBaseComponents registerCoreComponents bsRegisterStep_Loaders
          bsRegisterComponent_Alpha bsRegisterComponent_UiThing bsRegisterComponent_Zeta)
set(last ${def})
foreach(call ${order})
  string(FIND "${text}" "        ${call}();" at)
  expect("at GREATER last" "${call}() is missing or out of order:\n${text}")
  set(last ${at})
endforeach()
string(FIND "${text}" "Commented" commented)
expect("commented EQUAL -1" "a comment was read as a registration:\n${text}")
string(FIND "${text}" "static const bool done" once)
expect("once GREATER -1" "the function does not guard against a second call:\n${text}")

# Unchanged input leaves the file untouched (nothing recompiles).
file(TIMESTAMP "${WORK}/fixture.cpp" before "%s")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
run(fixture registerFixtureComponents "${WORK}/a.cpp;${WORK}/b.cpp" rc err)
file(TIMESTAMP "${WORK}/fixture.cpp" after "%s")
expect("before EQUAL after" "an unchanged register function was rewritten")

# The same sources in a library without a register function: the build stops.
run(orphan "" "${WORK}/a.cpp" rc err)
expect("NOT rc EQUAL 0" "a library with components but no register function was accepted")
string(FIND "${err}" "has no register function" said)
expect("said GREATER -1" "the failure does not say what is missing: ${err}")
string(FIND "${err}" "Alpha" named)
expect("named GREATER -1" "the failure does not name the components: ${err}")

# A library without components needs no function.
run(plain "" "${WORK}/b.cpp" rc err)
expect("rc EQUAL 0" "a library without components failed: ${err}")

# A registration line the build cannot read is an error, not a silent skip.
file(WRITE "${WORK}/c.cpp" "BS_COMPONENT(ui::Thing)\n")
run(bad registerBadComponents "${WORK}/c.cpp" rc err)
expect("NOT rc EQUAL 0" "an unreadable registration line was skipped")
string(FIND "${err}" "c.cpp" where)
expect("where GREATER -1" "the failure does not name the file: ${err}")
