# Writes a library's register function from its sources (run by the build; see
# bs_component_registration in Beatscape.cmake). IN lists the target, the function,
# the register functions of the linked libraries and the sources to read; OUT is the
# .cpp to write, rewritten only when its text changes.
#
# Lines it reads, each at the start of a line in a source:
#   BS_COMPONENT(Type)                 -> bsRegisterComponent_Type()
#   BS_COMPONENT_NAMED(Type, "Name")   -> bsRegisterComponent_Type()
#   BS_REGISTER_STEP(Name)             -> bsRegisterStep_Name()
file(STRINGS "${IN}" listing)
set(target "")
set(fn "")
set(deps "")
set(sources "")
foreach(line ${listing})
  if(line MATCHES "^target=(.*)$")
    set(target "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^function=(.*)$")
    set(fn "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^deps=(.*)$")
    string(REPLACE "," ";" deps "${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    list(APPEND sources "${line}")
  endif()
endforeach()

set(steps "")
set(components "")
foreach(src ${sources})
  file(STRINGS "${src}" lines REGEX "^[ \t]*BS_(COMPONENT|COMPONENT_NAMED|REGISTER_STEP)[ \t]*\\(")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*BS_COMPONENT(_NAMED)?[ \t]*\\([ \t]*([A-Za-z_][A-Za-z_0-9]*)[ \t]*[,)]")
      list(APPEND components "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[ \t]*BS_REGISTER_STEP[ \t]*\\([ \t]*([A-Za-z_][A-Za-z_0-9]*)[ \t]*\\)")
      list(APPEND steps "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${src}: cannot read this registration line (write a plain "
                          "type name, e.g. BS_COMPONENT(Rotate)): ${line}")
    endif()
  endforeach()
endforeach()
list(SORT components)
list(SORT steps)

if(NOT fn)
  if(components OR steps)
    list(JOIN components ", " names)
    message(FATAL_ERROR "${target} declares components or registration steps (${names}${steps}) "
                        "but has no register function: give its bs_library() a "
                        "REGISTER register<Name>Components and declare that function in the "
                        "library's Components.h (see docs/components.md)")
  endif()
  set(text "// ${target} declares no components (written by cmake/RegisterComponents.cmake).\n")
else()
  set(decls "")
  set(calls "")
  foreach(d ${deps})
    string(APPEND decls "void ${d}();\n")
    string(APPEND calls "        ${d}();\n")
  endforeach()
  foreach(s ${steps})
    string(APPEND decls "void bsRegisterStep_${s}();\n")
    string(APPEND calls "        bsRegisterStep_${s}();\n")
  endforeach()
  foreach(c ${components})
    string(APPEND decls "void bsRegisterComponent_${c}();\n")
    string(APPEND calls "        bsRegisterComponent_${c}();\n")
  endforeach()
  set(text "// The register function of ${target}, written by cmake/RegisterComponents.cmake
// from the BS_COMPONENT and BS_REGISTER_STEP lines of its sources. Do not edit.
${decls}void ${fn}();

void ${fn}() {
    static const bool done = [] {
${calls}        return true;
    }();
    (void)done;
}
")
endif()

set(tmp "${OUT}.tmp")
file(WRITE "${tmp}" "${text}")
file(COPY_FILE "${tmp}" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${tmp}")
