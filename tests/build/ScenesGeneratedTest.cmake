# Runs the scene generator into WORK and compares every file it writes with the one in
# content/scenes.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEGEN_OUT=${WORK} PYTHONDONTWRITEBYTECODE=1
                        ${PYTHON} ${SOURCE}/scripts/scenes/make_scenes.py
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/scenes/make_scenes.py failed: ${err}")
endif()
file(GLOB written RELATIVE "${WORK}" "${WORK}/*.json")
if(NOT written)
  message(FATAL_ERROR "the scene generator wrote nothing into ${WORK}")
endif()
set(stale "")
foreach(f ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${f}" "${SOURCE}/content/scenes/${f}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND stale "content/scenes/${f}")
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " names)
  message(FATAL_ERROR "${names}: not what scripts/scenes/make_scenes.py writes. These files are "
                      "generated: edit the generator (scripts/scenes/scenegen/), run "
                      "python3 scripts/scenes/make_scenes.py, and commit both "
                      "(compare with ${WORK})")
endif()
list(LENGTH written n)
message(STATUS "${n} generated scenes match content/scenes")
