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

# The ending these taps give in today's game (found by running them, the same in every run): the release launches
# the jumper with a spin that the first trick speeds up and opening out slows, its Animator bends it into each pose,
# and soon after opening out it meets the ground on its feet and lands upright; the score holds the first trick's
# bonus, drawn from the scripts' random generator. The level starts the next jump 2 s of game time later.
set(expected_lines
  "Korva.Game: attempt at jump 0, 3 attempts left"
  "Korva.Game: jumper catches the bar"
  "Korva.Game: jumper swings on the bar"
  "Korva.Game: jumper releases the bar"
  "Korva.Game: jumper launches"
  "Korva.Game: jumper first trick"
  "Korva.Game: jumper opens out"
  "Korva.Game: jumper is airborne"
  "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 0 flips"
  "Korva.Game: landing scores 377 points, run score 377"
  "Korva.Game: attempt at jump 1, 3 attempts left")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected_lines)
  string(REPLACE ";" "\n" expected_text "${expected_lines}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the jump did not end as these taps make it end.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The jumper's body is traced while it is active: the landed jumper stays until the next jump replaces it, so
# every frame has one body, the first jumper's on frames 0-176 and the next jumper's from frame 177 on.
read_trace("${WORK}/jump-trace.txt" trace)
set(frames "")
set(first_frames_of_a_body "")
set(previous_id "")
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame ([0-9]+) id (-?[0-9]+) steps ")
    message(FATAL_ERROR "a trace line of the jump is malformed: '${line}'")
  endif()
  list(APPEND frames ${CMAKE_MATCH_1})
  if(NOT CMAKE_MATCH_2 STREQUAL previous_id)
    list(APPEND first_frames_of_a_body ${CMAKE_MATCH_1})
    set(previous_id ${CMAKE_MATCH_2})
  endif()
endforeach()
set(expected_frames "")
foreach(frame RANGE 0 259)
  list(APPEND expected_frames ${frame})
endforeach()
if(NOT frames STREQUAL expected_frames)
  message(FATAL_ERROR "the jumper's body was not active on each of frames 0-259 once: ${frames}")
endif()
if(NOT first_frames_of_a_body STREQUAL "0;177")
  message(FATAL_ERROR "the traced bodies began on frames ${first_frames_of_a_body}, not on 0 (the first jumper) and 177 "
                      "(the next jump's)")
endif()
