# "world" commands and "sim --load" read saved sandbox worlds.
target_link_libraries(sandsmash-tool PRIVATE sandsmash_sandbox)
