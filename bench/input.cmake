# The input hub's frame with every one of its 23 events subscribed.
if(TARGET bs_input)
  bs_bench(bench_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_hub.cpp LIBS bs_input)
endif()
