# Physics: fixed-step cost with many touching bodies, and masked ray casts.
bs_bench(bench_physics
  SOURCES physics_step.cpp physics_raycast.cpp
  LIBS bs_host_physics)
