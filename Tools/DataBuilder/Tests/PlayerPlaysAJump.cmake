# The game end to end at a fixed frame time: korva-player plays the first level (the fixture has built the data and
# seen the tutorial) with taps on given frames: catch the bar, release, first trick, open out. The level manager
# creates the jumper from its resource, the taps drive it off the bar and through its trick, and the physics
# contacts of its body with the level's surface decide the ending. On the virtual clock the run is the same on
# every machine, so the test demands the one ending these taps produce.
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(taps "${WORK}/jump-taps.txt")
file(WRITE "${taps}" "# catch the bar, release, first trick, open out\n10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n74 tap 500 300\n")
play_game(jump "${taps}" 260 0.0166667 output --trace-object Body "${WORK}/jump-trace.txt")
string(FIND "${output}" "Korva.Game: tutorial starts" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the tutorial started again after it was seen:\n${output}")
endif()

# The jumper's poses are bool parameters of the Animator on its model: every one the run sets exists there.
string(FIND "${output}" "Parameter '" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the jumper set a pose its Animator's controller does not have:\n${output}")
endif()

# The ending these taps give in today's game (found by running them once): the release launches the jumper with
# a spin that the first trick speeds up and opening out slows, but not enough: 10 frames after opening out it
# meets the ground lying on its body, which kills it. The attempt is lost, and the level starts the next attempt
# 3 s of game time later.
set(expected_lines
  "Korva.Game: attempt at jump 0, 3 attempts left"
  "Korva.Game: jumper catches the bar"
  "Korva.Game: jumper releases the bar"
  "Korva.Game: jumper launches"
  "Korva.Game: jumper first trick"
  "Korva.Game: jumper opens out"
  "Korva.Game: jumper is airborne"
  "Korva.Game: contact of Body with Ground: the jumper dies"
  "Korva.Game: jumper dies"
  "Korva.Game: attempt lost, 2 attempts left"
  "Korva.Game: attempt at jump 0, 2 attempts left")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected_lines)
  string(REPLACE ";" "\n" expected_text "${expected_lines}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the jump did not end as these taps make it end.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The jumper's body is traced while it is active: from frame 0 until the frame before the death (the dead
# jumper's model is switched off), then again once the next attempt has started.
read_trace("${WORK}/jump-trace.txt" trace)
set(frames "")
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame ([0-9]+) id -?[0-9]+ steps ")
    message(FATAL_ERROR "a trace line of the jump is malformed: '${line}'")
  endif()
  list(APPEND frames ${CMAKE_MATCH_1})
endforeach()
set(expected_frames "")
foreach(range "0;83" "248;259")
  list(GET range 0 first)
  list(GET range 1 last)
  foreach(frame RANGE ${first} ${last})
    list(APPEND expected_frames ${frame})
  endforeach()
endforeach()
if(NOT frames STREQUAL expected_frames)
  message(FATAL_ERROR "the jumper's body was active on other frames than frames 0-83 and 248-259: ${frames}")
endif()
