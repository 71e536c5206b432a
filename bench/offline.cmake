# Offline analysis: the analyzer's speed on a 3-minute song and its peak memory on a
# 14-minute one, and the tracker alone.
if(TARGET bs_offline)
  bs_bench(offline_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/offline_analyze.cpp LIBS bs_offline bs_host_audio)
endif()
