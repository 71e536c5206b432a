# Reactive visuals: every reactive component of a busy scene, with their sampler queries.
if(TARGET bs_visuals)
  bs_bench(bench_visuals SOURCES ${CMAKE_CURRENT_LIST_DIR}/visuals_frame.cpp
    LIBS bs_visuals bs_host_audio bs_platform_scripted bs_audio bs_host_render)
endif()
# The waveform displays at large sizes: their frame cost and our side of drawing them.
if(TARGET bs_visuals AND TARGET bs_platform_egl)
  bs_bench(bench_visuals_waveforms SOURCES ${CMAKE_CURRENT_LIST_DIR}/visuals_waveforms.cpp
    LIBS bs_visuals bs_host_audio bs_host_ui bs_platform_egl bs_platform_scripted bs_audio bs_host_render
    PkgConfig::EPOXY)
endif()
