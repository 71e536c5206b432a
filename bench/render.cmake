# Render benchmarks: submit cost of a busy scene and of the content's scenes, instanced
# draw calls, offscreen fps. The content scenes need every component library
# (registerAllComponents(), from bs_player).
if(TARGET bs_host_render AND TARGET bs_platform_egl)
  bs_bench(render_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp
    LIBS bs_platform_egl bs_platform_scripted bs_host_render PkgConfig::EPOXY bs_player)
endif()
