# A press on another HUD button drawn above the tap button is no tap: the jumper places the mirror button (100 x 100)
# at the start panel's x, 300 pixels left of the screen's centre, so on the 750 x 1334 screen it covers (25, 617) to
# (125, 717). A tap at (75, 667) in frame 10 selects the mirror button, whose click toggles the mirror option and
# restarts the attempt, and the jumper does not catch the bar; a later tap beside it, on the tap button alone, does.
# Played like the other game runs, 60 frames.
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(frame_time 0.0153846)
foreach(run mirror-only mirror-then-tap)
  set(taps "${WORK}/${run}-taps.txt")
  if(run STREQUAL "mirror-only")
    file(WRITE "${taps}" "10 tap 75 667\n")
    set(expected_lines "Korva.Game: attempt at jump 0, 3 attempts left" "Korva.Game: mirror option on"
      "Korva.Game: attempt at jump 0, 3 attempts left")
  else()
    file(WRITE "${taps}" "10 tap 75 667\n30 tap 500 300\n")
    set(expected_lines "Korva.Game: attempt at jump 0, 3 attempts left" "Korva.Game: mirror option on"
      "Korva.Game: attempt at jump 0, 3 attempts left" "Korva.Game: jumper catches the bar")
  endif()
  play_game(${run} "${taps}" 60 ${frame_time} output --no-graphics)
  game_lines("${output}" lines)
  if(NOT lines STREQUAL expected_lines)
    string(REPLACE ";" "\n" expected_text "${expected_lines}")
    string(REPLACE ";" "\n" actual_text "${lines}")
    message(FATAL_ERROR "run ${run}: the game's lines are wrong.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
  endif()
endforeach()
