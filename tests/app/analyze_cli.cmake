# beatscape-synth and beatscape-analyze on good and bad input: exit codes, one error
# line per bad song naming it, nothing half-written, plots that are PNGs.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/songs" "${WORK}/out")

include("${CMAKE_CURRENT_LIST_DIR}/CliScript.cmake")

execute_process(COMMAND "${SYNTH}" -o "${WORK}/songs/good.flac" --style breakbeat --bpm 128 --seconds 12 --seed 3
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0" "synth failed: ${err}")
expect("EXISTS ${WORK}/songs/good.beats.json" "no beat list next to the song")

execute_process(COMMAND "${SYNTH}" -o "${WORK}/songs/x.mp3" RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "synth accepted an .mp3 output")
execute_process(COMMAND "${SYNTH}" -o "${WORK}/songs/y.wav" --style polka RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "synth accepted an unknown style")
execute_process(COMMAND "${SYNTH}" -o "${WORK}/songs/short.wav" --seconds 1 --rate 8000 RESULT_VARIABLE rc)
expect("rc EQUAL 0" "synth could not write a 1 s song")
execute_process(COMMAND "${SYNTH}" -o "${WORK}/songs/upper.FLAC" --seconds 1 RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0 AND EXISTS ${WORK}/songs/upper.FLAC" "synth refused an upper-case extension: ${err}")

# One good song among bad ones: the good one is analysed, each bad one gets one line.
file(WRITE "${WORK}/songs/empty.wav" "")
file(WRITE "${WORK}/songs/garbage.ogg" "not audio at all")
execute_process(COMMAND "${ANALYZE}" --jobs 3 --out-dir "${WORK}/out"
    "${WORK}/songs/good.flac" "${WORK}/songs/empty.wav" "${WORK}/songs/garbage.ogg" "${WORK}/songs/missing.wav"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "bad songs were reported as success")
expect("EXISTS ${WORK}/out/good.json" "the good song was not analysed: ${err}")
foreach(bad empty garbage missing)
  expect("NOT EXISTS ${WORK}/out/${bad}.json" "a recording was written for ${bad}")
  string(FIND "${err}" "${bad}." at)
  expect("at GREATER -1" "no error line names ${bad}: ${err}")
endforeach()
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines n)
expect("n EQUAL 3" "expected three error lines, got ${n}: ${err}")
file(GLOB partial "${WORK}/out/*.part*")
expect("NOT partial" "temporary files left behind: ${partial}")

# The recording scores well against the truth.
execute_process(COMMAND "${ANALYZE}" --score "${WORK}/out/good.json" "${WORK}/songs/good.beats.json" --min-f 0.9
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("rc EQUAL 0" "score below 0.9 or failed: ${out}${err}")
string(FIND "${out}" "F-measure" at)
expect("at GREATER -1" "no score table: ${out}")

# Unwritable output: one error, nothing left. A plot is a PNG.
execute_process(COMMAND "${ANALYZE}" "${WORK}/songs/good.flac" -o "${WORK}/no/such/dir/r.json"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "an unwritable output was reported as success")
string(FIND "${err}" "no/such/dir/r.json" at)
expect("at GREATER -1" "the error does not name the output: ${err}")
execute_process(COMMAND "${ANALYZE}" "${WORK}/songs/good.flac" -o "${WORK}/out/p.json" --plot "${WORK}/out/p.png"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0" "plotting failed: ${err}")
file(READ "${WORK}/out/p.png" sig LIMIT 8 HEX)
expect("sig STREQUAL 89504e470d0a1a0a" "the plot is not a PNG")

# Two songs with one name into one --out-dir: the second is refused, not overwritten.
file(MAKE_DIRECTORY "${WORK}/a" "${WORK}/b")
file(COPY "${WORK}/songs/good.flac" DESTINATION "${WORK}/a")
file(COPY "${WORK}/songs/good.flac" DESTINATION "${WORK}/b")
execute_process(COMMAND "${ANALYZE}" --out-dir "${WORK}/dup" "${WORK}/a/good.flac" "${WORK}/b/good.flac"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("NOT rc EQUAL 0" "a clashing recording name was reported as success")
expect("EXISTS ${WORK}/dup/good.json" "the first of two same-named songs was not analysed")
string(FIND "${err}" "would overwrite" at)
expect("at GREATER -1" "no error about the clash: ${err}")

# A 1 s song (at 8 kHz, resampled) is long enough.
execute_process(COMMAND "${ANALYZE}" "${WORK}/songs/short.wav" -o "${WORK}/out/short.json" RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0" "a 1 s song was refused: ${err}")

# Bad flag values: exit 2 and one "beatscape-analyze: error: FLAG: ..." line each.
foreach(case "--frame-rate nan|--frame-rate: must be a finite number from 1 to 100, not nan"
             "--frame-rate 0|--frame-rate: must be from 1 to 100, not 0"
             "--jobs 0|--jobs: must be from 1 to 1024, not 0"
             "--score --window inf|--window: must be a finite number from 0.001 to 1, not inf")
  split_case("${case}" args argv want)
  execute_process(COMMAND "${ANALYZE}" ${argv} "${WORK}/songs/good.flac" RESULT_VARIABLE rc ERROR_VARIABLE err)
  expect("rc EQUAL 2" "${args}: exit code ${rc}, expected 2: ${err}")
  string(REGEX MATCHALL "\n" nl "${err}")
  list(LENGTH nl n)
  expect("n EQUAL 1" "${args}: ${n} lines: ${err}")
  expect("err MATCHES \"^beatscape-analyze: error: \"" "${args}: not in the error form: ${err}")
  string(FIND "${err}" "${want}" at)
  expect("NOT at EQUAL -1" "${args}: the line lacks \"${want}\": ${err}")
endforeach()

# A plot's time range must hold part of the song: --plot-to before --plot-from is a flag
# error; a range past the song's end is the song's error (its recording is still made).
execute_process(COMMAND "${ANALYZE}" "${WORK}/songs/good.flac" -o "${WORK}/out/r1.json" --plot "${WORK}/out/r1.png"
    --plot-from 8 --plot-to 4
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 2" "--plot-to before --plot-from: exit code ${rc}: ${err}")
expect("err MATCHES \"^beatscape-analyze: error: --plot-to: must be after --plot-from .8 s., not 4 s\n$\"" "--plot-to before --plot-from: ${err}")
expect("NOT EXISTS ${WORK}/out/r1.json" "a refused run wrote a recording")
execute_process(COMMAND "${ANALYZE}" -q "${WORK}/songs/good.flac" -o "${WORK}/out/r2.json" --plot "${WORK}/out/r2.png"
    --plot-from 30
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 1" "--plot-from past the end: exit code ${rc}: ${err}")
expect("err MATCHES \"^beatscape-analyze: error: .*r2.png: --plot-from 30 s is past the end of good.flac .12.0 s.; no plot was drawn\n$\"" "--plot-from past the end: ${err}")
expect("EXISTS ${WORK}/out/r2.json AND NOT EXISTS ${WORK}/out/r2.png" "--plot-from past the end: the recording or the plot is wrong")

# An empty output name is refused before anything is read.
foreach(flag -o --out-dir --plot --plot-dir)
  execute_process(COMMAND "${ANALYZE}" "${WORK}/songs/good.flac" ${flag} ""
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  expect("rc EQUAL 2" "${flag} \"\": exit code ${rc}: ${err}")
  expect("err MATCHES \"^beatscape-analyze: error: .*needs a (file|folder), not an empty name\"" "${flag} \"\": ${err}")
endforeach()

# The synth's bad flag values take the same form: exit 2, one "beatscape-synth: error:"
# line; a NaN length is refused before anything is made.
foreach(case "--bpm nan|--bpm: must be a finite number from 30 to 300, not nan"
             "--seconds nan|--seconds: must be a finite number from 1 to 3600, not nan"
             "--seconds 0.5|--seconds: must be from 1 to 3600, not 0.5"
             "--swing inf|--swing: must be a finite number from 0 to 1, not inf"
             "--noise-floor nan|--noise-floor: must be a finite number from -120 to -20, not nan"
             "--end-bpm -1|--end-bpm: must be from 30 to 300, not -1"
             "--seed -1|--seed: must be 0 or more, not -1"
             "--rate 1.5|--rate: \"1.5\" is not a whole number (it must be from 8000 to 192000)"
             "--style polka|--style: polka not in"
             "-o ${WORK}/songs/x.mp3|must end in .wav or .flac")
  split_case("${case}" args argv want)
  if(NOT args MATCHES "^-o ")
    list(PREPEND argv -o "${WORK}/songs/flags.wav")
  endif()
  execute_process(COMMAND "${SYNTH}" ${argv} RESULT_VARIABLE rc ERROR_VARIABLE err)
  expect("rc EQUAL 2" "synth ${args}: exit code ${rc}, expected 2: ${err}")
  string(REGEX MATCHALL "\n" nl "${err}")
  list(LENGTH nl n)
  expect("n EQUAL 1" "synth ${args}: ${n} lines: ${err}")
  expect("err MATCHES \"^beatscape-synth: error: \"" "synth ${args}: not in the error form: ${err}")
  string(FIND "${err}" "${want}" at)
  expect("NOT at EQUAL -1" "synth ${args}: the line lacks \"${want}\": ${err}")
endforeach()
expect("NOT EXISTS ${WORK}/songs/flags.wav" "a refused synth run wrote its song")
foreach(tool SYNTH ANALYZE)
  execute_process(COMMAND "${${tool}}" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  expect("rc EQUAL 0 AND out MATCHES \"^beatscape-(synth|analyze) [0-9]\"" "${tool} --version: ${rc} ${out}")
endforeach()

# An MP3 with a damaged stretch: the decoder resyncs quietly (its own notes never reach
# the terminal) and the song is analysed.
execute_process(COMMAND "${ANALYZE}" -q -o "${WORK}/out/resync.json" "${DATA}/resync.mp3"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect("rc EQUAL 0" "the damaged MP3 was not analysed: ${err}")
expect("NOT err MATCHES \"Note:|resync\"" "the decoder's own notes reached stderr: ${err}")
