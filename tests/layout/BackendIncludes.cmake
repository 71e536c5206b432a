# Fails when a backend library's header is included outside the folders that own it.
#   cmake -DROOT=<source dir> -P BackendIncludes.cmake
#
# Every backend has one owner. This is the table (owners are source folders; each
# owner's mirror under tests/ may include the same headers, since its tests poke the
# backend directly):
#
#   backend     headers                                   owners
#   SDL         SDL.h, SDL_*.h, SDL2/...                  host/platform/sdl
#   EGL         EGL/..., epoxy/egl.h, gbm.h               host/platform/egl, host/platform/openxr
#   GL          epoxy/gl.h, epoxy/glx.h, GL/..., GLES*/   host/render, host/platform/egl,
#               glad/...                                    host/platform/openxr
#   OpenXR      openxr/...                                host/platform/openxr
#   Bullet      btBullet*.h, BulletCollision/...,         host/physics
#               BulletDynamics/..., LinearMath/...
#   audio libs  sndfile, samplerate, fftw3, soxr,         host/audio
#               mpg123, FLAC, vorbis, opus, ogg, ...
#
# bench/ and fuzz/ may also use GL, EGL, Bullet and the audio libraries: a benchmark
# measures a backend against its library, a fuzz target drives it. None runs on a window
# or a headset, so SDL and OpenXR stay in their folders there too.
#
# The OpenXR backend binds the headset's swapchains to a GL context of its own, which is
# why it may use EGL and GL.
#
# A project header that includes a backend header (directly or through other project
# headers) carries that backend with it: including host/physics/PhysicsWorld.h from
# visuals/ brings Bullet into visuals/ as surely as including Bullet itself, and is
# reported at the include that crosses the boundary.
#
# Scanned: every C/C++ source and header under ROOT, except hidden folders and build
# trees (top-level folders named build*). Lines are "#include <...>" / "#include "..."" (any
# spacing) and __has_include(...); commented-out lines are not includes.
# Each finding prints "path:line: what is wrong"; the script fails if there is any.

cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "BackendIncludes.cmake: pass -DROOT=<source dir> (got '${ROOT}')")
endif()
get_filename_component(ROOT "${ROOT}" REALPATH)

# --- the table -------------------------------------------------------------------------
set(backends SDL EGL GL OPENXR BULLET AUDIO)

set(SDL_what "an SDL header")
set(SDL_name "SDL")
set(SDL_headers "^(SDL[23]?/|SDL[A-Za-z0-9_]*\\.h$)")
set(SDL_owners host/platform/sdl/)
set(SDL_harness OFF)

set(EGL_what "an EGL header")
set(EGL_name "EGL")
set(EGL_headers "^(EGL/|epoxy/egl\\.h$|gbm\\.h$)")
set(EGL_owners host/platform/egl/ host/platform/openxr/)
set(EGL_harness ON)

set(GL_what "a GL header")
set(GL_name "GL")
set(GL_headers "^(GL/|GLES[0-9]*/|glad/|epoxy/gl\\.h$|epoxy/glx\\.h$)")
set(GL_owners host/render/ host/platform/egl/ host/platform/openxr/)
set(GL_harness ON)

set(OPENXR_what "an OpenXR header")
set(OPENXR_name "OpenXR")
set(OPENXR_headers "^openxr/")
set(OPENXR_owners host/platform/openxr/)
set(OPENXR_harness OFF)

set(BULLET_what "a Bullet header")
set(BULLET_name "Bullet")
set(BULLET_headers "^(btBullet[A-Za-z]*\\.h$|BulletCollision/|BulletDynamics/|BulletSoftBody/|LinearMath/|bullet/)")
set(BULLET_owners host/physics/)
set(BULLET_harness ON)

set(AUDIO_what "an audio library header")
set(AUDIO_name "the audio libraries")
set(AUDIO_headers "^(sndfile\\.hh?$|samplerate\\.h$|fftw3[fl]?\\.h$|soxr\\.h$|mpg123\\.h$|FLAC/|FLAC\\+\\+/|vorbis/|opus/|opusfile\\.h$|ogg/|lame/|kiss_fft|pffft|speex/|rubberband/)")
set(AUDIO_owners host/audio/)
set(AUDIO_harness ON)

set(harness_dirs bench/ fuzz/)

# --- helpers ---------------------------------------------------------------------------
# out: TRUE when `rel` (a path relative to ROOT) may include backend `b`'s headers.
function(bs_allowed b rel out)
  set(prefixes ${${b}_owners})
  foreach(o ${${b}_owners})
    list(APPEND prefixes "tests/${o}")
  endforeach()
  if(${b}_harness)
    list(APPEND prefixes ${harness_dirs})
  endif()
  foreach(p ${prefixes})
    string(FIND "${rel}" "${p}" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(bs_owners_text b out)
  string(REPLACE ";" ", " t "${${b}_owners}")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# out: the 1-based line of the first include of `spelled` ("<a/b.h>" or "\"a/b.h\"", as
# written) in `rel`.
function(bs_line_of rel spelled out)
  file(READ "${ROOT}/${rel}" text)
  string(FIND "${text}" "${spelled}" at)
  set(line 1)
  if(at GREATER 0)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" nls "${before}")
    list(LENGTH nls n)
    math(EXPR line "${n} + 1")
  endif()
  set(${out} ${line} PARENT_SCOPE)
endfunction()

# --- the files -------------------------------------------------------------------------
file(GLOB top RELATIVE "${ROOT}" "${ROOT}/*")
set(files)
foreach(t ${top})
  if(t MATCHES "^\\." OR t MATCHES "^build")
    continue()
  endif()
  if(IS_DIRECTORY "${ROOT}/${t}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${t}/*.h" "${ROOT}/${t}/*.hh" "${ROOT}/${t}/*.hpp"
         "${ROOT}/${t}/*.hxx" "${ROOT}/${t}/*.inl" "${ROOT}/${t}/*.ipp" "${ROOT}/${t}/*.c" "${ROOT}/${t}/*.cc"
         "${ROOT}/${t}/*.cpp" "${ROOT}/${t}/*.cxx" "${ROOT}/${t}/*.mm")
    foreach(f ${found})
      if(NOT f MATCHES "(^|/)\\.[^/]*/")
        list(APPEND files "${f}")
      endif()
    endforeach()
  elseif(t MATCHES "\\.(h|hh|hpp|hxx|inl|ipp|c|cc|cpp|cxx|mm)$")
    list(APPEND files "${t}")
  endif()
endforeach()
list(SORT files)

# Per file: the project files it includes (inc_<id>), and per backend the first header
# that brings it in, directly or not (via_<b>_<id>: "<header>" or "\"project/header\"").
set(include_line "^[ \t]*#[ \t]*(include|import)[ \t]*[<\"]|__has_include[ \t]*\\([ \t]*[<\"]")
foreach(f ${files})
  string(MAKE_C_IDENTIFIER "${f}" id)
  get_filename_component(dir "${f}" DIRECTORY)
  file(STRINGS "${ROOT}/${f}" lines REGEX "${include_line}")
  set(inc_${id})
  foreach(l ${lines})
    if(NOT l MATCHES "[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(REGEX MATCH "[<\"]" delim "${l}")
    if(delim STREQUAL "\"")
      # A quoted include: the project's own file when it exists (beside the includer
      # first, then from the root), else a system header like any other.
      if(dir AND EXISTS "${ROOT}/${dir}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${dir}/${name}")
        file(RELATIVE_PATH target "${ROOT}" "${ROOT}/${dir}/${name}")
        list(APPEND inc_${id} "${target}")
        string(MAKE_C_IDENTIFIER "${target}" tid)
        set(spell_${id}_${tid} "\"${name}\"")
        continue()
      elseif(EXISTS "${ROOT}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${name}")
        list(APPEND inc_${id} "${name}")
        string(MAKE_C_IDENTIFIER "${name}" tid)
        set(spell_${id}_${tid} "\"${name}\"")
        continue()
      endif()
    endif()
    foreach(b ${backends})
      if(name MATCHES "${${b}_headers}" AND NOT DEFINED via_${b}_${id})
        if(delim STREQUAL "\"")
          set(via_${b}_${id} "\"${name}\"")
        else()
          set(via_${b}_${id} "<${name}>")
        endif()
        set(direct_${b}_${id} "${via_${b}_${id}}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Backends carried through project headers, to a fixed point.
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(f ${files})
    string(MAKE_C_IDENTIFIER "${f}" id)
    foreach(g ${inc_${id}})
      string(MAKE_C_IDENTIFIER "${g}" gid)
      foreach(b ${backends})
        if(DEFINED via_${b}_${gid} AND NOT DEFINED via_${b}_${id})
          set(via_${b}_${id} "\"${g}\" (which brings in ${via_${b}_${gid}})")
          set(changed TRUE)
        endif()
      endforeach()
    endforeach()
  endforeach()
endwhile()

# --- the findings ----------------------------------------------------------------------
# A file outside a backend's folders is reported for each include that crosses the
# boundary: the backend's own header, or a project header that may carry the backend
# (it lies in an allowed folder). A project header that is itself misplaced is reported
# where it includes the backend, not again in every file that includes it.
set(findings)
foreach(f ${files})
  string(MAKE_C_IDENTIFIER "${f}" id)
  foreach(b ${backends})
    if(NOT DEFINED via_${b}_${id})
      continue()
    endif()
    bs_allowed(${b} "${f}" ok)
    if(ok)
      continue()
    endif()
    bs_owners_text(${b} owners)
    if(DEFINED direct_${b}_${id})
      bs_line_of("${f}" "${direct_${b}_${id}}" line)
      list(APPEND findings "${f}:${line}: includes ${direct_${b}_${id}}, ${${b}_what}, allowed only in ${owners}")
    endif()
    foreach(g ${inc_${id}})
      string(MAKE_C_IDENTIFIER "${g}" gid)
      if(NOT DEFINED via_${b}_${gid})
        continue()
      endif()
      bs_allowed(${b} "${g}" carrier)
      if(carrier)
        bs_line_of("${f}" "${spell_${id}_${gid}}" line)
        list(APPEND findings "${f}:${line}: includes ${spell_${id}_${gid}}, which brings in ${${b}_name} through ${via_${b}_${gid}}, allowed only in ${owners}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH files nfiles)
list(LENGTH findings n)
if(n GREATER 0)
  string(REPLACE ";" "\n" text "${findings}")
  message("${text}")
  message(FATAL_ERROR "${n} backend include(s) outside their folders (${nfiles} files scanned); "
                      "move the code into the backend's folder or reach it through a host interface")
endif()
message(STATUS "backend includes: ${nfiles} files scanned, each backend stays in its folders")
