# Where the engine log goes: without a debugger to the system log (the output folder's SystemLog.txt) as well as to
# the player's own output; under a debugger (the player run by a tracing parent) only to its own output, the system
# log holding the start-up's marker line alone.
# Arguments: BUILDER, PLAYER, TRACER (korva-run-traced), WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --smoke-test)
set(marker_pattern "-> registered managed modules 0x[0-9a-f]+\n")
set(engine_line "SmokeTestBehaviour: Start\n")

foreach(run untraced traced)
  set(command "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/${run}" --frames 3 --unpaced --no-graphics)
  if(run STREQUAL "traced")
    # LeakSanitizer stops the world through ptrace, which a traced process cannot use.
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
    set(command "${TRACER}" ${command})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run exited ${result}:\n${output}")
  endif()
  string(FIND "${output}" "${engine_line}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "the ${run} run's own output lacks the engine log:\n${output}")
  endif()
  file(READ "${WORK}/${run}/SystemLog.txt" system_log)
  string(FIND "${system_log}" "${engine_line}" position)
  if(run STREQUAL "untraced" AND (position EQUAL -1 OR NOT system_log MATCHES "(^|\n)${marker_pattern}"))
    message(FATAL_ERROR "without a debugger the system log lacks the engine log or the marker line:\n${system_log}")
  endif()
  if(run STREQUAL "traced" AND NOT system_log MATCHES "^${marker_pattern}$")
    message(FATAL_ERROR "under a debugger the system log holds more than the marker line:\n${system_log}")
  endif()
endforeach()
