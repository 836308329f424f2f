# Memory of every screen: runs the program headless on each scene of its build list.
if(TARGET sandsmash)
  sandsmash_add_benchmark(screen_memory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_memory_bench.cpp)
  add_dependencies(screen_memory_bench sandsmash)
  target_compile_definitions(screen_memory_bench PRIVATE SANDSMASH_APP="$<TARGET_FILE:sandsmash>")
endif()
