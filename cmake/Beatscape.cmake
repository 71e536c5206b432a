# Small helpers shared by every folder's CMakeLists.txt.

# bs_library(NAME DIR [DEPS ...]): a static library from every .cpp directly in DIR
# (not its subfolders). Component types register themselves from static initialisers,
# so executables link experience libraries with bs_link_components().
function(bs_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Links libraries whose objects register components or backends from static
# initialisers: the whole archive is kept, so nothing is silently dropped.
# (The archive is passed whole through a link option, and linked normally as well, so a
# library may also appear among a target's ordinary or transitive libraries.)
function(bs_link_components target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
      target_link_options(${target} PRIVATE
        "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
    endif()
  endforeach()
endfunction()

# bs_test(NAME SOURCES... LIBS ...): one GoogleTest executable, its tests listed at run time.
function(bs_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;COMPONENTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  bs_link_components(${name} ${ARG_COMPONENTS})
  target_compile_definitions(${name} PRIVATE
    BS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Each test program writes its scratch files under the build tree, so two builds (or a
  # developer's run beside CI's) never share a temporary folder.
  set(tmp "${CMAKE_BINARY_DIR}/test-tmp/${name}")
  file(MAKE_DIRECTORY "${tmp}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" PROPERTIES TIMEOUT 300 ENVIRONMENT "TMPDIR=${tmp}")
endfunction()
