# Breaking a building and settling its rubble (./bench citysmash_bench).
if(TARGET sandsmash_citysmash)
  sandsmash_add_benchmark(citysmash_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/citysmash_bench.cpp
    DEPS sandsmash_citysmash)
endif()
