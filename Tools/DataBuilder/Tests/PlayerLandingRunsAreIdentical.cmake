# Two runs of land.taps at the same fixed frame time are the same run: the traces of the jumper's body must be
# identical byte for byte, with one physics step in every frame.
# Arguments: PLAYER, WORK (the fixture's folder), TAPS (the folder of the taps files).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

foreach(run first second)
  play_game(landing-${run} "${TAPS}/land.taps" 250 0.0153846 output --no-graphics
    --trace-object Body "${WORK}/landing-${run}.txt")
endforeach()
read_trace("${WORK}/landing-first.txt" first)
read_trace("${WORK}/landing-second.txt" second)
list(LENGTH first line_count)
if(NOT line_count EQUAL 250)
  message(FATAL_ERROR "the first run traced ${line_count} lines, not one for each of its 250 frames")
endif()
foreach(line IN LISTS first)
  if(NOT line MATCHES " steps 1 ")
    message(FATAL_ERROR "a frame of the landed jump does not run exactly one physics step: '${line}'")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/landing-first.txt" "${WORK}/landing-second.txt"
  RESULT_VARIABLE different)
if(different)
  foreach(line_a line_b IN ZIP_LISTS first second)
    if(NOT line_a STREQUAL line_b)
      message(FATAL_ERROR "the traces of two runs of the same taps differ, first at:\n${line_a}\n${line_b}")
    endif()
  endforeach()
  message(FATAL_ERROR "the traces of two runs of the same taps differ")
endif()
