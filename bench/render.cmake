# Render benchmarks: submit cost of a busy scene and of the content's scenes, instanced
# draw calls, offscreen fps. The content scenes need every component library.
if(TARGET bs_host_render AND TARGET bs_platform_egl)
  bs_bench(render_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp
    LIBS bs_platform_egl bs_platform_scripted bs_host_render PkgConfig::EPOXY
    COMPONENTS bs_host bs_host_render bs_host_audio bs_host_physics bs_host_ui
               bs_flow bs_audio bs_visuals bs_game bs_input bs_pointers)
endif()
