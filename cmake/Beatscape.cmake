# Small helpers shared by every folder's CMakeLists.txt.

# bs_library(NAME DIR [REGISTER FUNCTION] [DEPS ...] [PRIVATE_DEPS ...]): a static
# library from every .cpp directly in DIR (not its subfolders). A library that declares
# components (BS_COMPONENT lines) names its register function with REGISTER; see
# bs_component_registration below and docs/components.md.
function(bs_library name dir)
  cmake_parse_arguments(ARG "" "REGISTER" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  bs_component_registration(${name} ${ARG_REGISTER})
endfunction()

# bs_component_registration(TARGET [FUNCTION]): gives a library its one register
# function, `void FUNCTION();` (declare it in the library's Components.h). At build time
# cmake/RegisterComponents.cmake reads the library's sources and writes FUNCTION's
# definition: it first calls the register functions of the libraries this one links,
# then every BS_REGISTER_STEP and BS_COMPONENT of its sources, all once. Without
# FUNCTION the same scan fails the build if the sources declare a component, so a
# component can never be built into a library nobody registers.
# The sources and links are read at the end of the calling folder's CMakeLists.txt, so
# later target_sources / target_link_libraries calls there count.
function(bs_component_registration target)
  set(fn "${ARGN}")
  set_property(TARGET ${target} PROPERTY BS_REGISTRATION_SCANNED TRUE)
  if(fn)
    set_property(TARGET ${target} PROPERTY BS_REGISTER_FUNCTION "${fn}")
  endif()
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _bs_component_registration_finish [[${target}]] [[${fn}]])")
endfunction()

function(_bs_component_registration_finish target fn)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(srcs ${target} SOURCES)
  set(scan)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$" AND NOT s MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE abs)
      string(FIND "${abs}" "${CMAKE_SOURCE_DIR}/" in_source)
      string(FIND "${abs}" "${CMAKE_BINARY_DIR}/" in_binary)
      if(in_source EQUAL 0 AND NOT in_binary EQUAL 0)
        list(APPEND scan "${abs}")
      endif()
    endif()
  endforeach()
  # The register functions of the linked libraries, nearest first.
  get_target_property(links ${target} LINK_LIBRARIES)
  set(deps)
  foreach(l ${links})
    if(TARGET ${l})
      get_target_property(dfn ${l} BS_REGISTER_FUNCTION)
      if(dfn)
        list(APPEND deps "${dfn}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES deps)
  set(gen "${CMAKE_BINARY_DIR}/generated/registration")
  set(in "${gen}/${target}.txt")
  set(out "${gen}/${target}.cpp")
  list(JOIN deps "," deps_text)
  string(JOIN "\n" listing "target=${target}" "function=${fn}" "deps=${deps_text}" ${scan})
  file(CONFIGURE OUTPUT "${in}" CONTENT "${listing}\n" @ONLY)
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out}
            -P "${CMAKE_SOURCE_DIR}/cmake/RegisterComponents.cmake"
    DEPENDS ${scan} "${in}" "${CMAKE_SOURCE_DIR}/cmake/RegisterComponents.cmake"
    COMMENT "Collecting the components of ${target}" VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  # The names as the sources stand now, for the loader's "which register call is
  # missing" hint (only a hint: the register function itself is written at build time).
  if(fn)
    foreach(s ${scan})
      file(STRINGS "${s}" lines REGEX "^[ \t]*BS_COMPONENT(_NAMED)?\\(")
      foreach(line ${lines})
        if(line MATCHES "BS_COMPONENT_NAMED\\([ \t]*[A-Za-z_0-9]+[ \t]*,[ \t]*\"([^\"]+)\"")
          set_property(GLOBAL APPEND PROPERTY BS_COMPONENT_HINTS "${CMAKE_MATCH_1}=${fn}")
        elseif(line MATCHES "BS_COMPONENT\\([ \t]*([A-Za-z_0-9]+)[ \t]*\\)")
          set_property(GLOBAL APPEND PROPERTY BS_COMPONENT_HINTS "${CMAKE_MATCH_1}=${fn}")
        endif()
      endforeach()
    endforeach()
  endif()
endfunction()

# Every target of the folder `dir` and its subfolders.
function(_bs_all_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    _bs_all_targets("${d}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Libraries made without bs_library and programs: a BS_COMPONENT line there would define
# a registration step that no register function calls, so configure stops on it.
function(_bs_check_unscanned_sources)
  _bs_all_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(scanned ${t} BS_REGISTRATION_SCANNED)
    if(scanned OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(srcs ${t} SOURCES)
    foreach(s ${srcs})
      if(NOT s MATCHES "\\.cpp$" OR s MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE abs)
      if(NOT EXISTS "${abs}")
        continue()
      endif()
      file(STRINGS "${abs}" lines REGEX "^[ \t]*BS_(COMPONENT|COMPONENT_NAMED|REGISTER_STEP)[ \t]*\\(")
      if(lines)
        if(type STREQUAL "EXECUTABLE")
          message(FATAL_ERROR "${abs}: BS_COMPONENT in a program's own sources registers nothing (no "
                              "library register function runs it): call registerComponent<T>(\"T\") "
                              "from the program instead (docs/components.md)")
        endif()
        message(FATAL_ERROR "${abs}: ${t} declares components but is not made with bs_library(... "
                            "REGISTER ...) or bs_component_registration(): nothing would register them "
                            "(docs/components.md)")
      endif()
    endforeach()
  endforeach()
endfunction()

# Writes registry::registerFunctionOf's table into bs_host once every folder is read.
function(_bs_write_component_hints)
  _bs_check_unscanned_sources()
  if(NOT TARGET bs_host)
    return()
  endif()
  get_property(hints GLOBAL PROPERTY BS_COMPONENT_HINTS)
  list(SORT hints)
  set(rows "")
  foreach(h ${hints})
    string(REPLACE "=" ";" kv "${h}")
    list(GET kv 0 k)
    list(GET kv 1 v)
    string(APPEND rows "    {\"${k}\", \"${v}\"},\n")
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/generated/registration/component_hints.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT [[
// Written by cmake/Beatscape.cmake from the component libraries' BS_COMPONENT lines.
#include <string_view>

#include "host/scene/Registry.h"

namespace {
struct Hint {
    const char* component;
    const char* function;
};
const Hint kHints[] = {
@rows@    {nullptr, nullptr}};
} // namespace

const char* registry::registerFunctionOf(std::string_view name) {
    for (const Hint* h = kHints; h->component; ++h)
        if (name == h->component) return h->function;
    return nullptr;
}
]] @ONLY)
  target_sources(bs_host PRIVATE "${out}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _bs_write_component_hints)

# Programs name the libraries they link; a COMPONENTS list (whole-archive linking) is gone.
function(bs_check_link_args fn name)
  if("COMPONENTS" IN_LIST ARGN)
    message(FATAL_ERROR "${fn}(${name}): COMPONENTS is gone. List the libraries in LIBS and "
                        "call their register...Components() before loading scenes (docs/components.md)")
  endif()
endfunction()

# bs_test(NAME SOURCES... LIBS ...): one GoogleTest executable, its tests listed at run time.
function(bs_test name)
  bs_check_link_args(bs_test ${name} ${ARGN})
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    BS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Each test program writes its scratch files under the build tree, so two builds (or a
  # developer's run beside CI's) never share a temporary folder.
  set(tmp "${CMAKE_BINARY_DIR}/test-tmp/${name}")
  file(MAKE_DIRECTORY "${tmp}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" PROPERTIES TIMEOUT 300 ENVIRONMENT "TMPDIR=${tmp}")
endfunction()
