# Engine-core hot paths: the per-frame hook walk, event raises, routine resumes.
bs_bench(bench_core
  SOURCES core_frame.cpp core_event.cpp core_routine.cpp core_destroy.cpp
  LIBS bs_host)
