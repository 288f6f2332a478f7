# The job system's workers follow the processors the player may run on: started by taskset on two processors, then
# (where the machine allows it) on three, the game's menu runs two frames without graphics and the player's cost
# report counts its "Worker Thread" threads: one fewer than the processors, so 1 and 2.
# Arguments: PLAYER, WORK (the game runs' fixture folder: its game-bundle holds the whole game).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

# The processors this test may use, from its own affinity list ("0-3,8,10-11").
file(STRINGS /proc/self/status allowed REGEX "^Cpus_allowed_list:")
string(REGEX REPLACE "^Cpus_allowed_list:[ \t]*" "" allowed "${allowed}")
string(REPLACE "," ";" allowed "${allowed}")
set(processors)
foreach(range IN LISTS allowed)
  if(range MATCHES "^([0-9]+)-([0-9]+)$")
    foreach(processor RANGE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      list(APPEND processors ${processor})
    endforeach()
  else()
    list(APPEND processors ${range})
  endif()
endforeach()
list(LENGTH processors available)
if(available LESS 2)
  message(FATAL_ERROR "the test needs two processors; its affinity allows: ${allowed}")
endif()

set(counts 2)
if(available GREATER_EQUAL 3)
  list(APPEND counts 3)
endif()
foreach(count IN LISTS counts)
  list(SUBLIST processors 0 ${count} chosen)
  string(REPLACE ";" "," chosen "${chosen}")
  set(run "${WORK}/affinity-${count}")
  file(REMOVE_RECURSE "${run}")
  execute_process(COMMAND taskset -c ${chosen} "${PLAYER}" --bundle "${WORK}/game-bundle" --output "${run}" --frames 2
                          --no-graphics --report-cost
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player on processors ${chosen}")
  math(EXPR workers "${count} - 1")
  expect_contains("${output}" " ${workers} \"Worker Thread\" after the first frame\n" "the job workers on processors ${chosen}")
endforeach()
