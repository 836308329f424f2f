# Saving and loading sandbox worlds (sandbox/WorldFile).
sandsmash_add_benchmark(world_bench SOURCES world_bench.cpp DEPS sandsmash_sandbox)
