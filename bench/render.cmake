# Render benchmarks: submit cost of a busy scene, instanced draw calls, offscreen fps.
if(TARGET bs_host_render AND TARGET bs_platform_headless)
  bs_bench(render_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp
    LIBS bs_platform_headless bs_host_render PkgConfig::EPOXY
    COMPONENTS bs_host_render)
endif()
