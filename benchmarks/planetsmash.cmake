# Building a planet, casting a beam ray at it and its collapse frame (./bench planetsmash_bench).
if(TARGET sandsmash_planetsmash)
  sandsmash_add_benchmark(planetsmash_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/planetsmash_bench.cpp
    DEPS sandsmash_planetsmash)
endif()
