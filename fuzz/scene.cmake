# Scene files and --input scripts.
bs_fuzz(fuzz_scene_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_scene_file.cpp LIBS bs_host)
bs_fuzz(fuzz_input_script SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_input_script.cpp LIBS bs_platform_scripted bs_host)
