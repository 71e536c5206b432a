# Recorded analysis data reader (audio/AudioData.h).
bs_fuzz(fuzz_recorded_data SOURCES fuzz_recorded_data.cpp LIBS bs_audio)
