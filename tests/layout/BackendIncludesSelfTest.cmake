# The backend include check against a small tree of its own: each case is a file, its
# text, and the line the check must report (or "ok"). The check must report exactly
# those lines and fail; on the same tree without the bad files it must pass.
#   cmake -DCHECK=<BackendIncludes.cmake> -DOUT=<scratch dir> -P BackendIncludesSelfTest.cmake

set(c "// fixture\n")
set(cases
  # SDL: its folder and that folder's tests only; no harness allowance.
  "visuals/Glow.cpp"                        "${c}#include <SDL.h>\n"                       2
  "host/platform/sdl/Window.cpp"            "${c}#include <SDL.h>\n"                       ok
  "tests/host/platform/sdl/WindowTest.cpp"  "${c}#include <SDL2/SDL_events.h>\n"           ok
  "bench/window_bench.cpp"                  "${c}\n#include <SDL_timer.h>\n"               3
  "host/ui/Text.cpp"                        "${c}#include \"SDL.h\"\n"                     2
  "offline/Probe.cpp"                       "${c}#if __has_include(<SDL.h>)\n#endif\n"     2
  # Commented-out includes, hidden folders and build trees are not code; a folder
  # below the top named build... is.
  "visuals/Note.cpp"                        "${c}// #include <SDL.h>\n/* <SDL.h> */\n"     ok
  "build/default/Generated.cpp"             "${c}#include <SDL.h>\n"                       ok
  ".cache/Scratch.cpp"                      "${c}#include <SDL.h>\n"                       ok
  "visuals/.backup/Old.cpp"                 "${c}#include <SDL.h>\n"                       ok
  "visuals/buildings/Tower.cpp"             "${c}#include <SDL.h>\n"                       2
  # GL: the renderer and the two context backends; EGL: the context backends only.
  "flow/Fade.cpp"                           "${c}#include <epoxy/gl.h>\n"                  2
  "host/render/Draw.cpp"                    "${c}#include <epoxy/gl.h>\n"                  ok
  "host/render/Surface.cpp"                 "${c}#include <EGL/egl.h>\n"                   2
  "host/platform/egl/Context.cpp"           "${c}#include <epoxy/egl.h>\n#include <epoxy/gl.h>\n" ok
  "host/platform/openxr/Session.cpp"        "${c}#include <epoxy/egl.h>\n#include <openxr/openxr.h>\n#include <GL/gl.h>\n" ok
  "host/platform/sdl/Context.cpp"           "${c}#include <EGL/egl.h>\n"                   2
  "bench/frame_bench.cpp"                   "${c}#include <epoxy/gl.h>\n"                  ok
  "game/Headset.cpp"                        "${c}#include <openxr/openxr.h>\n"             2
  # Audio libraries: host/audio, not the experience's audio/ nor a folder sharing the prefix.
  "host/audio/Decode.cpp"                   "${c}#include <sndfile.h>\n#include <fftw3.h>\n" ok
  "bench/spectrum_bench.cpp"                "${c}#include <fftw3.h>\n"                     ok
  "audio/Sampler.cpp"                       "${c}\n\n#   include   <sndfile.h>\n"          4
  "host/audio_tools/Convert.cpp"            "${c}#include <samplerate.h>\n"                2
  # Bullet, directly and carried by project headers (quoted from the root or beside the
  # includer), reported where the include crosses the boundary.
  "host/physics/World.h"                    "${c}#include <btBulletDynamicsCommon.h>\n"   ok
  "host/physics/Shapes.h"                   "${c}#include \"World.h\"\n"                   ok
  "host/physics/Body.cpp"                   "${c}#include \"host/physics/World.h\"\n"      ok
  "tests/host/physics/BodyTest.cpp"         "${c}#include <BulletCollision/btBox.h>\n"     ok
  "game/Ball.cpp"                           "${c}#include <vector>\n#include \"host/physics/World.h\"\n" 3
  "pointers/Laser.cpp"                      "${c}#include \"host/physics/Shapes.h\"\n"     2
  "input/Motion.cpp"                        "${c}#include <LinearMath/btVector3.h>\n"     2
  # A misplaced header is reported once, where it includes the backend, not again in
  # each file that includes it.
  "input/Pad.h"                             "${c}#pragma once\n#include <SDL_gamecontroller.h>\n" 3
  "input/Pad.cpp"                           "${c}#include \"Pad.h\"\n"                     ok
)

function(write_tree root with_bad)
  file(REMOVE_RECURSE "${root}")
  list(LENGTH cases n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET cases ${i} path)
    list(GET cases ${j} text)
    list(GET cases ${k} expect)
    if(with_bad OR expect STREQUAL "ok")
      file(WRITE "${root}/${path}" "${text}")
    endif()
  endforeach()
endfunction()

# The tree with every case: exactly the expected lines, and a failure.
write_tree("${OUT}/leaky" TRUE)
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${OUT}/leaky -P "${CHECK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with misplaced backend includes:\n${all}")
endif()
string(REGEX MATCHALL "[^\n]+:[0-9]+: includes [^\n]*" found "${all}")
set(got)
foreach(l ${found})
  string(REGEX MATCH "^[^:]+:[0-9]+" where "${l}")
  list(APPEND got "${where}")
endforeach()
set(want)
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR k "${i} + 2")
  list(GET cases ${i} path)
  list(GET cases ${k} expect)
  if(NOT expect STREQUAL "ok")
    list(APPEND want "${path}:${expect}")
  endif()
endforeach()
list(SORT got)
list(SORT want)
if(NOT got STREQUAL want)
  set(missing ${want})
  list(REMOVE_ITEM missing ${got})
  set(extra ${got})
  list(REMOVE_ITEM extra ${want})
  message(FATAL_ERROR "the check reported the wrong places.\n  missed: ${missing}\n  "
                      "reported wrongly: ${extra}\n  output:\n${all}")
endif()
# Each finding names the backend's folders, so the reader knows where the code belongs.
foreach(expect "visuals/Glow.cpp:2: includes <SDL.h>, an SDL header, allowed only in host/platform/sdl/"
               "pointers/Laser.cpp:2: includes \"host/physics/Shapes.h\", which brings in Bullet through \"host/physics/World.h\" (which brings in <btBulletDynamicsCommon.h>), allowed only in host/physics/"
               "host/render/Surface.cpp:2: includes <EGL/egl.h>, an EGL header, allowed only in host/platform/egl/, host/platform/openxr/")
  string(FIND "${all}" "${expect}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing finding '${expect}' in:\n${all}")
  endif()
endforeach()

# The same tree without the bad files passes.
write_tree("${OUT}/clean" FALSE)
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${OUT}/clean -P "${CHECK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check failed a tree whose backend includes are all in place:\n${out}${err}")
endif()
