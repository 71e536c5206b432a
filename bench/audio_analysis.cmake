# Audio analysis (audio/): the sampler's per-frame queries and recording decode.
bs_bench(audio_sampler_recording SOURCES audio_sampler_recording.cpp
  LIBS bs_audio simdjson::simdjson)
bs_bench(audio_sampler_queries SOURCES audio_sampler_queries.cpp
  LIBS bs_audio bs_host_audio)
