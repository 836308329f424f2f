sandsmash_add_benchmark(sandball_bench SOURCES sandball_bench.cpp DEPS sandsmash_sandball box2d::box2d)
