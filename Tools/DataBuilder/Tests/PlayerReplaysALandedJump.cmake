# A landed jump and its two replays: korva-player plays land.taps on the replay check's data (the game's data with
# a script that presses the replay button in the engine frames `press_frames`, each when the next attempt has
# begun) at a frame time of one physics step per frame, tracing the jumper's body. A replay taps a fresh jumper in
# the frame of its press, so it is the recorded attempt moved by press frame - 1 - `first_tap` frames (the trace
# counts frames from 0, the engine from 1): from the first tap to well after the landing settled, every traced line
# but the frame and the object's instance ID must be the same, for both replays of the one recording.
# Arguments: BUILDER, PLAYER, WORK (the fixture's folder), TAPS (the folder of the taps files).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(press_frames 340 660)
set(first_tap 10)
set(landing_frame 206)
# The recording ends at the landing; the landing settles for 15 frames, the lines go well past it.
math(EXPR compared_frames "${landing_frame} - ${first_tap} + 40")
list(GET press_frames -1 last_press)
math(EXPR frames "${last_press} + ${compared_frames} + 10")

string(REPLACE ";" "," press_list "${press_frames}")
build_game_data("${WORK}/replay-bundle" --replay-check ${press_list})
# play_game runs the fixture's bundle: this run needs the replay check's, with the fixture's preferences.
file(REMOVE_RECURSE "${WORK}/replay")
file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/replay")
execute_process(COMMAND "${PLAYER}" --bundle replay-bundle --output "${WORK}/replay" --frames ${frames}
                        --taps "${TAPS}/land.taps" --unpaced --fixed-dt 0.0153846 --no-graphics --trace-object Body "${WORK}/replay.txt"
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's replay run exited with ${result}:\n${output}")
endif()
foreach(error "Exception" "is missing!" "is corrupted" "dies")
  string(FIND "${output}" "${error}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "korva-player's replay run reported '${error}':\n${output}")
  endif()
endforeach()
# The attempt lands and scores, the next one starts; each press replays the first: it lands again, unscored, and
# the next attempt starts again.
landed_jump_lines(jump_lines)
set(replayed_lines
  "Korva.Game: attempt at jump 1, 3 attempts left"
  "Korva.Game: replay starts"
  "Korva.Game: attempt at jump 1, 3 attempts left"
  ${jump_lines}
  "Korva.Game: jumper lands")
set(expected_lines
  "Korva.Game: attempt at jump 0, 3 attempts left"
  ${jump_lines}
  "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 2 flips"
  "Korva.Game: landing scores 1000 points, run score 1000"
  ${replayed_lines}
  "Korva.Game: replay ends"
  ${replayed_lines})
game_lines("${output}" lines)
if(NOT lines STREQUAL expected_lines)
  string(REPLACE ";" "\n" expected_text "${expected_lines}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the jump and its replays did not go as expected.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The traced lines by frame, without the frame and the instance ID.
read_trace("${WORK}/replay.txt" trace)
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame ([0-9]+) id -?[0-9]+ (.*)$")
    message(FATAL_ERROR "a trace line has not the expected form: '${line}'")
  endif()
  set(state_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
math(EXPR last "${compared_frames} - 1")
foreach(press IN LISTS press_frames)
  math(EXPR replay_offset "${press} - 1 - ${first_tap}")
  foreach(step RANGE ${last})
    math(EXPR recorded "${first_tap} + ${step}")
    math(EXPR replayed "${recorded} + ${replay_offset}")
    if(NOT DEFINED state_${recorded} OR NOT DEFINED state_${replayed})
      message(FATAL_ERROR "the trace has no line for frame ${recorded} or ${replayed}")
    endif()
    if(NOT state_${recorded} STREQUAL state_${replayed})
      message(FATAL_ERROR "the replay pressed in frame ${press} differs from the attempt ${step} frames after the first "
                          "tap:\nframe ${recorded}: ${state_${recorded}}\nframe ${replayed}: ${state_${replayed}}")
    endif()
  endforeach()
endforeach()
