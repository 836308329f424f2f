# Stack ball: building towers and stepping a smash.
if(TARGET sandsmash_stackball)
  sandsmash_add_benchmark(stackball_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackball_bench.cpp
    DEPS sandsmash_stackball)
endif()
