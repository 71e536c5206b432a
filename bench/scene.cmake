# Scene loading and cloning (goals: a 5,000-object scene parsed and built well under
# 100 ms; a 50-object template cloned in under 20 us).
bs_bench(bench_scene SOURCES scene_load.cpp LIBS bs_host)
