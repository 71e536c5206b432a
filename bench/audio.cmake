# Audio hot paths: mixing, the spectrum tap, decode + resample.
if(TARGET bs_host_audio)
  # The spectrum benchmark measures FFTW's best plan as its reference.
  pkg_check_modules(BS_BENCH_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
  bs_bench(bench_audio_mix SOURCES audio_mix.cpp LIBS bs_host_audio)
  bs_bench(bench_audio_spectrum SOURCES audio_spectrum.cpp LIBS bs_host_audio PkgConfig::BS_BENCH_FFTW3F)
  # The decode benchmark reads Opus through libsndfile too, as the reference.
  pkg_check_modules(BS_BENCH_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  bs_bench(bench_audio_decode SOURCES audio_decode.cpp LIBS bs_host_audio PkgConfig::BS_BENCH_SNDFILE)
endif()
