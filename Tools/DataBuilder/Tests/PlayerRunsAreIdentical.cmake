# Two runs of the game with the same taps on the same virtual frame clock are the same run: korva-player plays the
# jump twice with the jumper's body traced and every eleventh frame drawn and saved (the others run as batch frames:
# drawing on the software renderer is nearly all of a run's cost), and the traces and the saved frames (PNG files)
# must be identical byte for byte. The clock is 60 frames a second, so the physics steps (0.02 s at the game's time
# scale of 1.3) fall unevenly across the frames: what makes the runs equal is the clock, not a lucky rhythm.
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(taps "${WORK}/identical-taps.txt")
file(WRITE "${taps}" "10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n74 tap 500 300\n")
set(saved_frames 0 11 22 33 44 55 66 77 88 99)
string(REPLACE ";" "," saved_list "${saved_frames}")
list(LENGTH saved_frames saved_count)
foreach(run first second)
  play_game(identical-${run} "${taps}" 100 0.0166667 output
    --trace-object Body "${WORK}/identical-${run}.txt" --save-frames "${WORK}/identical-${run}-frames"
    --save-frames-at ${saved_list} --draw-saved-frames-only)
endforeach()

read_trace("${WORK}/identical-first.txt" first)
read_trace("${WORK}/identical-second.txt" second)
# These taps land the jumper, which stays: its body is active in all 100 frames, and each line must stand for one.
list(LENGTH first line_count)
if(NOT line_count EQUAL 100)
  message(FATAL_ERROR "the first run traced ${line_count} lines, not one for each of frames 0-99")
endif()
# Game time runs 1.3 times the clock: 0.0216667 s a frame against 0.02 s physics steps, so some frames run two.
string(REGEX MATCHALL " steps 2 " double_steps "${first}")
if(NOT double_steps)
  message(FATAL_ERROR "no frame of the first run ran two physics steps:\n${first}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/identical-first.txt" "${WORK}/identical-second.txt"
  RESULT_VARIABLE different)
if(different)
  foreach(line_a line_b IN ZIP_LISTS first second)
    if(NOT line_a STREQUAL line_b)
      message(FATAL_ERROR "the traces of two runs with the same taps differ, first at:\n${line_a}\n${line_b}")
    endif()
  endforeach()
  message(FATAL_ERROR "the traces of two runs with the same taps differ")
endif()

file(GLOB first_frames RELATIVE "${WORK}/identical-first-frames" "${WORK}/identical-first-frames/*.png")
file(GLOB second_frames RELATIVE "${WORK}/identical-second-frames" "${WORK}/identical-second-frames/*.png")
list(LENGTH first_frames frame_count)
if(NOT frame_count EQUAL saved_count OR NOT first_frames STREQUAL second_frames)
  message(FATAL_ERROR "the runs saved different frames (${saved_count} each expected):\n${first_frames}\n${second_frames}")
endif()
foreach(frame IN LISTS first_frames)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/identical-first-frames/${frame}"
                          "${WORK}/identical-second-frames/${frame}" RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "the saved frame ${frame} differs between two runs with the same taps")
  endif()
endforeach()
