# Rendering must not change the simulation: korva-player plays the jump once rendered and once with --no-graphics
# (no device, every frame a batch frame) on the same virtual clock, with the jumper's body traced, and the traces
# and the game's progress lines must be identical.
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(taps "${WORK}/no-graphics-taps.txt")
file(WRITE "${taps}" "10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n74 tap 500 300\n")
play_game(rendered "${taps}" 100 0.0166667 rendered_output --trace-object Body "${WORK}/rendered-trace.txt")
play_game(no-graphics "${taps}" 100 0.0166667 batch_output --no-graphics
  --trace-object Body "${WORK}/no-graphics-trace.txt")

read_trace("${WORK}/rendered-trace.txt" rendered)
read_trace("${WORK}/no-graphics-trace.txt" batch)
# These taps land the jumper, which stays: its body is active in all 100 frames, and a run that traced fewer proves
# nothing.
list(LENGTH batch line_count)
if(NOT line_count EQUAL 100)
  message(FATAL_ERROR "the run without graphics traced ${line_count} lines, not one for each of frames 0-99")
endif()
# A rendered run makes one object more at graphics start-up (the screen's blit texture), so the traced body's
# instance ID is one step further on; everything else the trace says must match.
foreach(line_a line_b IN ZIP_LISTS rendered batch)
  string(REGEX REPLACE " id -?[0-9]+ " " id _ " line_a "${line_a}")
  string(REGEX REPLACE " id -?[0-9]+ " " id _ " line_b "${line_b}")
  if(NOT line_a STREQUAL line_b)
    message(FATAL_ERROR "the traces with and without graphics differ, first at:\n${line_a}\n${line_b}")
  endif()
endforeach()

game_lines("${rendered_output}" rendered_lines)
game_lines("${batch_output}" batch_lines)
if(NOT rendered_lines STREQUAL batch_lines)
  message(FATAL_ERROR "the game's progress differs with and without graphics:\n${rendered_lines}\n---\n${batch_lines}")
endif()
expect_contains("${batch_output}" "Korva.Game: jumper opens out" "the run without graphics")
