# The player's flags on bad values: each refused with exit code 2 and exactly one line,
# "beatscape: error: FLAG: ...", that says the allowed range in plain numbers; and the
# informational flags (--version, --help) that must keep working.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/adir")

include("${CMAKE_CURRENT_LIST_DIR}/CliScript.cmake")

# args | text the one error line must hold
set(cases
  "--fps nan|--fps: must be a finite number from 1 to 1000, not nan"
  "--fps inf|--fps: must be a finite number from 1 to 1000, not inf"
  "--fps 0|--fps: must be from 1 to 1000, not 0"
  "--fps 2000|--fps: must be from 1 to 1000, not 2000"
  "--seconds nan|--seconds: must be a finite number 0 or more, not nan"
  "--seconds -1|--seconds: must be 0 or more, not -1"
  "--seconds ten|--seconds: \"ten\" is not a number"
  "--seed -1|--seed: must be 0 or more, not -1"
  "--seed 1.5|--seed: \"1.5\" is not a whole number"
  "--frames -3|--frames: must be 0 or more, not -3"
  "--frames 99999999999999999999|--frames: must be 0 or more, not 99999999999999999999"
  "--scene -1|--scene: must be 0 or more, not -1"
  "--window 12|--window: must be WIDTHxHEIGHT"
  "--window 0x720|--window: must be WIDTHxHEIGHT"
  "--size 640x|--size: must be WIDTHxHEIGHT"
  "--frames-out ${WORK}/f --every 0|--every: must be 1 or more, not 0"
  "--song-cache-mb 0|--song-cache-mb: must be from 1 to 16777216, not 0"
  "--song-cache-mb -5|--song-cache-mb: must be from 1 to 16777216, not -5"
  "--song-cache-mb nan|--song-cache-mb: \"nan\" is not a whole number"
  "--song-cache-mb 99999999999999999999999|--song-cache-mb: must be from 1 to 16777216, not 99999999999999999999999"
  "--no-such-flag|--no-such-flag"
)
foreach(case IN LISTS cases)
  split_case("${case}" args argv want)
  execute_process(COMMAND "${PLAYER}" --headless --frames 1 ${argv}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("rc EQUAL 2" "${args}: exit code ${rc}, expected 2 (stderr: ${err})")
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  expect("lines EQUAL 1" "${args}: ${lines} lines on stderr, expected one: ${err}")
  expect("err MATCHES \"^beatscape: error: \"" "${args}: not in the error form: ${err}")
  string(FIND "${err}" "${want}" at)
  expect("NOT at EQUAL -1" "${args}: the error line lacks \"${want}\": ${err}")
  string(REGEX MATCH "[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]" huge "${err}")
  if(NOT args MATCHES "9999999999999999999")
    expect("huge STREQUAL \"\"" "${args}: a range in unreadable digits: ${err}")
  endif()
endforeach()

# An empty name (an unset shell variable) is refused, not taken for "not given".
foreach(flag --songs --scene-file --input --trace --frames-out --audio-out --mic-file --content)
  execute_process(COMMAND "${PLAYER}" --headless --frames 1 ${flag} ""
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  expect("rc EQUAL 2" "${flag} \"\": exit code ${rc}: ${err}")
  expect("err MATCHES \"^beatscape: error: ${flag}: needs a (file|folder|scene file), not an empty name\"" "${flag} \"\": ${err}")
endforeach()

# Errors found while running take the same form: a folder given as a file.
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --scene-file "${WORK}/adir"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a folder as the scene file ran")
expect("err MATCHES \"^beatscape: error: .*is a folder\"" "a folder as the scene file: ${err}")
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --input "${WORK}/adir"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a folder as the input script ran")
expect("err MATCHES \"^beatscape: error: --input: .*is a folder\"" "a folder as the input script: ${err}")

execute_process(COMMAND "${PLAYER}" --headless --frames 1 --trace "${WORK}/adir"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a folder as the trace ran")
expect("err MATCHES \"^beatscape: error: --trace: .*is a folder\"" "a folder as the trace: ${err}")
file(WRITE "${WORK}/afile" "")
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --songs "${WORK}/afile"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a file as the songs folder ran")
expect("err MATCHES \"^beatscape: error: --songs .*afile: not a folder\"" "a file as the songs folder: ${err}")

# A recording that cannot be written names its flag once.
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --audio-out "${WORK}/no/such/dir/x.wav"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "an unwritable --audio-out ran")
string(REGEX MATCHALL "--audio-out" flags "${err}")
list(LENGTH flags n)
expect("n EQUAL 1 AND err MATCHES \"^beatscape: error: --audio-out: \"" "--audio-out said ${n} times: ${err}")

# A scene cut off inside a string: the position of its opening quote, not 1:1.
file(WRITE "${WORK}/cut.json" "{\n  \"name\": \"Cut\",\n  \"objects\": [ { \"name\": \"Half")
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --scene-file "${WORK}/cut.json"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a cut scene file ran")
expect("err MATCHES \"cut.json:3:26: unclosed string\"" "a cut scene file: ${err}")

# An input script naming an axis the configuration does not have.
file(WRITE "${WORK}/axes.json" "[ { \"t\": 0, \"axes\": { \"Horizontl\": 0.5 } } ]")
execute_process(COMMAND "${PLAYER}" --headless --frames 1 --input "${WORK}/axes.json"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "an unknown axis was accepted")
expect("err MATCHES \"unknown axis .Horizontl. .the axes are .*TKTO_LeftStick_Horizontal\"" "an unknown axis: ${err}")

# A quiet run: info lines (the seed, "now playing") go to the trace, not the terminal.
execute_process(COMMAND "${PLAYER}" --headless --scene 1 --seed 3 --frames 5 --trace "${WORK}/t.jsonl"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0" "a plain headless run failed: ${err}")
expect("err STREQUAL \"\"" "info lines on the terminal without -v: ${err}")
file(READ "${WORK}/t.jsonl" trace)
expect("trace MATCHES \"now playing: \"" "the trace has no song title line")
execute_process(COMMAND "${PLAYER}" --headless --scene 1 --seed 3 --frames 5 -v
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("err MATCHES \"now playing: \"" "-v does not show the info lines: ${err}")

# --frames-out keeps every K-th frame up to the last one run (frames 0 to N-1).
foreach(case "61|0;60" "121|0;60;120" "5|0")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 n)
  list(SUBLIST parts 1 -1 want)
  file(REMOVE_RECURSE "${WORK}/every")
  execute_process(COMMAND "${PLAYER}" --headless --scene 2 --seed 3 --frames ${n} --size 64x36
      --frames-out "${WORK}/every" --every 60
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  expect("rc EQUAL 0" "--frames ${n} --every 60: ${err}")
  file(GLOB got RELATIVE "${WORK}/every" "${WORK}/every/*")
  list(SORT got)
  set(names "")
  foreach(f IN LISTS want)
    string(LENGTH "${f}" len)
    math(EXPR pad "6 - ${len}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND names "frame_${zeros}${f}.png")
  endforeach()
  expect("got STREQUAL names" "--frames ${n} --every 60 wrote ${got}, not ${names}")
endforeach()

# A headless run with no limit says that it runs until stopped, once.
execute_process(COMMAND "${PLAYER}" --headless --scene 1 --seed 3 TIMEOUT 3
  RESULT_VARIABLE rc ERROR_VARIABLE err)
string(REGEX MATCHALL "until Ctrl-C" said "${err}")
list(LENGTH said n)
expect("n EQUAL 1 AND err MATCHES \"^beatscape: warning: headless with no --frames or --seconds\"" "an unlimited headless run: ${err}")

# A run that is killed keeps its trace so far (it is written line by line).
execute_process(COMMAND "${PLAYER}" --headless --scene 1 --seed 3 --trace "${WORK}/killed.jsonl" TIMEOUT 4
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("EXISTS ${WORK}/killed.jsonl" "no trace from a killed run")
file(READ "${WORK}/killed.jsonl" trace)
string(FIND "${trace}" "\"kind\":\"scene\"" at)
expect("NOT at EQUAL -1" "a killed run lost its trace: ${trace}")

execute_process(COMMAND "${PLAYER}" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
expect("rc EQUAL 0 AND out MATCHES \"^beatscape [0-9]\"" "--version: ${rc} ${out}")
execute_process(COMMAND "${PLAYER}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
expect("rc EQUAL 0" "--help failed")
expect("out MATCHES \"README\"" "--help does not point to the README")
expect("out MATCHES \"--fps[^\\n]*=60\"" "--help does not show the default frame rate")
expect("out MATCHES \"--song-cache-mb[^\\n]*=2048\"" "--help does not show the default cache limit")
