# Whole headless frames of the experience scenes as shipped, at 1x and 16x their visual
# objects (goals: at most 40 us at 1x, at most 300 us at 16x).
if(TARGET bs_host_physics AND TARGET bs_host_ui AND TARGET bs_host_audio)
  bs_bench(bench_scene_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_frame.cpp LIBS bs_player)
  target_compile_definitions(bench_scene_frame PRIVATE
    BS_CONTENT_DIR="${BS_CONTENT_DIR}" BS_GENERATED_DIR="${BS_GENERATED_DIR}")
endif()
# The same frames drawn offscreen at 720p and captured every frame (goal: at least 50
# per second), with the main thread's submission and presentation times.
if(TARGET bs_host_physics AND TARGET bs_host_ui AND TARGET bs_host_audio AND TARGET bs_platform_egl)
  bs_bench(bench_scene_capture SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_capture.cpp LIBS bs_player)
  target_compile_definitions(bench_scene_capture PRIVATE
    BS_CONTENT_DIR="${BS_CONTENT_DIR}" BS_GENERATED_DIR="${BS_GENERATED_DIR}")
endif()
