# Level 1 played end to end from the menu (Tests/Game/level1.taps): korva-build-data writes the game, and korva-player
# starts on the menu with a preferences file holding only the tutorial and welcome keys, at a fixed frame time,
# tracing the jumper's body. The run must exit cleanly after: the level picture and the play button load level 1;
# jump 0 lands and scores; the replay button replays that attempt, whose traced segment equals the landed one line
# for line; one tap on jump 1 lets the swing fall off, a death that takes one attempt; jumps 1 to 5 land and the
# level completes; the results panel's menu button fades back to the menu. Then the preferences hold the failed
# attempt, the best score, player level 2 with one upgrade point, and goal 0 of the level; the local Game Center's
# record holds the total best the menu reported on its return.
# Arguments: BUILDER, PLAYER, WORK (scratch folder), TAPS (level1.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")

set(frame_time 0.0153846)
set(frames 2640)
build_game_data("${WORK}/bundle")

# The preferences file of the player's user defaults: the tutorial and the welcome pop-up seen.
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${run}" --frames ${frames} --taps "${TAPS}"
                        --unpaced --fixed-dt ${frame_time} --trace-object Body "${run}/root.trace"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player on level 1")
# The run ends back on the menu.
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the scene the run ends on")

# The game's lines, in order.
landed_jump_lines(jump_lines)
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts"
  "Korva.Game: attempt at jump 0, 3 attempts left" ${jump_lines}
  "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 0 flips"
  "Korva.Game: landing scores 376 points, run score 376"
  "Korva.Game: attempt at jump 1, 3 attempts left"
  # The replay of jump 0's attempt: the same flight, nothing scored.
  "Korva.Game: replay starts" "Korva.Game: attempt at jump 1, 3 attempts left" ${jump_lines} "Korva.Game: jumper lands"
  "Korva.Game: replay ends" "Korva.Game: attempt at jump 1, 3 attempts left"
  "Korva.Game: jumper catches the bar" "Korva.Game: jumper swings on the bar" "Korva.Game: jumper falls off the bar"
  "Korva.Game: jumper dies" "Korva.Game: attempt lost, 2 attempts left")
set(run_score 376)
set(jump 1)
foreach(score 396 395 380 398 395)
  math(EXPR run_score "${run_score} + ${score}")
  list(APPEND expected "Korva.Game: attempt at jump ${jump}, 2 attempts left" ${jump_lines}
    "Korva.Game: contact of Feet with Ground: the jumper lands"
    "Korva.Game: jumper lands at height 0.000000 with 0 flips"
    "Korva.Game: landing scores ${score} points, run score ${run_score}")
  math(EXPR jump "${jump} + 1")
endforeach()
list(APPEND expected "Korva.Game: level complete, run score ${run_score}, 318 experience" "Korva.Game: menu loads")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the level was not played as level1.taps plays it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The stored progress: the keys the run wrote, with their values.
file(READ "${run}/Library/Preferences/UserDefaults.txt" preferences)
foreach(entry "Korva_FailedAttempts1" "Korva_Best0${run_score}" "Korva_PlayerLevel2" "Korva_UpgradePoints1"
              "Korva_Experience68" "Korva_Goal001")
  expect_contains("${preferences}" "${entry}\n" "the preferences after the run")
endforeach()
string(FIND "${preferences}" "SmokeTest" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the game's preferences hold a smoke-test key:\n${preferences}")
endif()

# The menu reported the total best on its return: the sum of the level bests, this run's score.
file(STRINGS "${run}/GameCenter/Reports.txt" reports)
list(FILTER reports INCLUDE REGEX "^score korva\\.leaderboard\\.total ${run_score} [0-9]+$")
if(NOT reports)
  file(READ "${run}/GameCenter/Reports.txt" all_reports)
  message(FATAL_ERROR "the local Game Center holds no total-score report of ${run_score}:\n${all_reports}")
endif()

# The landed attempt (the trace's first jumper) and its replay (the third) from the first frame the body leaves the
# start pose until the jumper is gone: equal line for line, without the frame and the instance ID.
read_trace("${run}/root.trace" trace)
set(ids "")
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame [0-9]+ id (-?[0-9]+) steps [0-9]+ (position .*)$")
    message(FATAL_ERROR "a trace line has not the expected form: '${line}'")
  endif()
  set(id "${CMAKE_MATCH_1}")
  list(FIND ids "${id}" known)
  if(known EQUAL -1)
    list(APPEND ids "${id}")
  endif()
  list(APPEND "pose_${id}" "${CMAKE_MATCH_2}")
endforeach()
function(moving_segment id out_var)
  set(segment "")
  list(GET pose_${id} 0 start)
  foreach(pose IN LISTS pose_${id})
    if(segment OR NOT pose STREQUAL start)
      list(APPEND segment "${pose}")
    endif()
  endforeach()
  set(${out_var} "${segment}" PARENT_SCOPE)
endfunction()
list(GET ids 0 landed_id)
list(GET ids 2 replay_id)
moving_segment(${landed_id} landed)
moving_segment(${replay_id} replayed)
list(LENGTH landed landed_count)
if(landed_count LESS 100 OR NOT landed STREQUAL replayed)
  message(FATAL_ERROR "the replay's trace segment differs from the landed attempt's (${landed_count} lines)")
endif()
message(STATUS "level 1 played from the menu: run score ${run_score}; landed and replayed segments of ${landed_count} equal lines")
