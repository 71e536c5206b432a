# The audio decoder (our header checks, libsndfile or our Ogg Opus reader, then the
# resampler), built from the decode sources and the engine core they log and write
# through (bs_host).
# fuzz/run-all runs it with LSAN_OPTIONS=suppressions=fuzz/audio_decode.lsan.supp (a
# leak inside libvorbis).
pkg_check_modules(BS_FUZZ_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(BS_FUZZ_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(BS_FUZZ_OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(BS_FUZZ_OGG REQUIRED IMPORTED_TARGET ogg)
bs_fuzz(fuzz_audio_decode
  SOURCES fuzz_audio_decode.cpp
          ${CMAKE_SOURCE_DIR}/host/audio/AudioFile.cpp
          ${CMAKE_SOURCE_DIR}/host/audio/OggOpus.cpp
          ${CMAKE_SOURCE_DIR}/host/audio/Resampler.cpp
  LIBS bs_host PkgConfig::BS_FUZZ_SNDFILE PkgConfig::BS_FUZZ_SAMPLERATE PkgConfig::BS_FUZZ_OPUS
       PkgConfig::BS_FUZZ_OGG Threads::Threads)
target_include_directories(fuzz_audio_decode PRIVATE "${CMAKE_SOURCE_DIR}")
