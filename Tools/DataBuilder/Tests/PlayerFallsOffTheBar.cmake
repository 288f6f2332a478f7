# The jumper caught on the bar and never let go falls off: korva-player plays the first level with the one tap of
# catch-only.taps at a frame time under which every frame of the attempt runs one physics step (0.0153846 s at the
# level's time scale of 1.3 is the 0.02 s step). The swing starts when the 0.65 s attach lock ends and the jumper
# falls off 1.7 s later: 2.35 s of game time, 117.5 frames after the catch in frame 10. The model is switched off
# in the frame of the death, so the death is the first frame after the last that traces the model's body.
# Arguments: PLAYER, WORK (the fixture's folder), TAPS (the folder of the taps files).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

play_game(falls-off "${TAPS}/catch-only.taps" 300 0.0153846 output --no-graphics
  --trace-object Body "${WORK}/falls-off-trace.txt")
set(expected_lines
  "Korva.Game: attempt at jump 0, 3 attempts left"
  "Korva.Game: jumper catches the bar"
  "Korva.Game: jumper swings on the bar"
  "Korva.Game: jumper falls off the bar"
  "Korva.Game: jumper dies"
  "Korva.Game: attempt lost, 2 attempts left")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected_lines)
  string(REPLACE ";" "\n" expected_text "${expected_lines}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the caught jumper did not fall off.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The first jumper's body from frame 0 on, one physics step in every frame, up to the frame before its death.
read_trace("${WORK}/falls-off-trace.txt" trace)
set(last_frame -1)
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame ([0-9]+) id (-?[0-9]+) steps ([0-9]+) ")
    message(FATAL_ERROR "a trace line is malformed: '${line}'")
  endif()
  if(NOT DEFINED first_id)
    set(first_id ${CMAKE_MATCH_2})
  endif()
  if(NOT CMAKE_MATCH_2 STREQUAL first_id)
    break()
  endif()
  math(EXPR next "${last_frame} + 1")
  if(NOT CMAKE_MATCH_1 EQUAL next OR NOT CMAKE_MATCH_3 EQUAL 1)
    message(FATAL_ERROR "frame ${next} of the attempt is missing or does not run one physics step: '${line}'")
  endif()
  set(last_frame ${CMAKE_MATCH_1})
endforeach()
math(EXPR death "${last_frame} + 1")
# 10 + 117.5 frames, within one frame: 127 or 128.
math(EXPR off_by_twice "2 * ${death} - 255")
if(off_by_twice LESS -2 OR off_by_twice GREATER 2)
  message(FATAL_ERROR "the jumper died in frame ${death}, not 0.65 s + 1.7 s after the catch in frame 10 (127.5)")
endif()
