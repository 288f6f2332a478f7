# The trace comparison bites: moving one tap by one frame (opening out on frame 75 instead of 74) changes the
# jumper's flight from the frame after the tap, while everything before it stays identical.
# The runs also show the fixed-step rule on the virtual clock: the level plays at a time scale of 1.3, so a frame
# time of 0.02 / 1.3 s advances game time by exactly one fixed step of 0.02 s, and every frame runs exactly one
# physics step (the trace reports the steps of each frame the body is active in: all 110, as both runs land).
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

# 0.02 / 1.3, written with enough digits to be that double: its product with the time scale in single precision
# is the fixed step exactly.
set(frame_time 0.015384615384615385)
set(last_tap_tapped 74)
set(last_tap_moved 75)
foreach(run tapped moved)
  set(taps "${WORK}/follows-${run}-taps.txt")
  file(WRITE "${taps}" "10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n${last_tap_${run}} tap 500 300\n")
  play_game(follows-${run} "${taps}" 110 ${frame_time} output --no-graphics
    --trace-object Body "${WORK}/follows-${run}.txt")
  expect_contains("${output}" "Korva.Game: jumper opens out\n" "the run with the last tap on frame ${last_tap_${run}}")
  read_trace("${WORK}/follows-${run}.txt" trace_${run})
  set(frame 0)
  foreach(line IN LISTS trace_${run})
    if(NOT line MATCHES "^frame ${frame} id -?[0-9]+ steps 1 position ")
      message(FATAL_ERROR "frame ${frame} of the run with the last tap on frame ${last_tap_${run}} did not run exactly "
                          "one physics step (or is not traced in order):\n${line}")
    endif()
    math(EXPR frame "${frame} + 1")
  endforeach()
  if(NOT frame EQUAL 110)
    message(FATAL_ERROR "the body of the run with the last tap on frame ${last_tap_${run}} was traced on frames 0 to "
                        "${frame} - 1, not 0 to 109")
  endif()
endforeach()

# Lines 0-74 are frames 0-74, the same in both runs; frame 75 is the first the moved tap changes.
list(SUBLIST trace_tapped 0 75 before_tapped)
list(SUBLIST trace_moved 0 75 before_moved)
if(NOT before_tapped STREQUAL before_moved)
  message(FATAL_ERROR "the runs differ before the moved tap:\n${before_tapped}\n${before_moved}")
endif()
list(GET trace_tapped 75 line_tapped)
list(GET trace_moved 75 line_moved)
if(line_tapped STREQUAL line_moved)
  message(FATAL_ERROR "moving the last tap from frame 74 to 75 did not change frame 75 of the trace:\n${line_tapped}")
endif()
