# Pointers: one laser motion step with its ray cast among 1,000 colliders, and the hub
# with a straight laser, a curved laser and a gaze pointer in one frame.
if(TARGET bs_pointers)
  bs_bench(bench_pointers SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointers_update.cpp LIBS bs_pointers)
endif()
