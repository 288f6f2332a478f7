# The level's buttons tapped on their rectangles (Tests/Game/buttons.taps) on level 1, played from the menu of the
# fixture's game bundle without graphics, with the tutorial and the welcome pop-up seen and trick 1 unlocked: the
# turn and the mirror button each restart the attempt, the first-trick button gives the waiting jumper trick 1
# without a restart, the replay button replays the first death between "replay starts" and "replay ends", the game
# over panel's retry button starts again at jump 0 with 3 attempts, and its menu button fades back to the menu. The
# menu's first start signed in and reported nothing (the sign-in completes after its reports were skipped); its
# second start reported the total best and the level's shuffle best, both 0, and nothing else.
# Arguments: PLAYER, WORK (the fixture's folder), TAPS (buttons.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")

if(NOT EXISTS "${WORK}/game-bundle")
  message(FATAL_ERROR "the fixture korva_player_game_setup has not run: ${WORK}/game-bundle is missing")
endif()
set(run "${WORK}/buttons")
file(REMOVE_RECURSE "${run}")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\ni 20 1\nKorva_TrickUnlocked11\n")
execute_process(COMMAND "${PLAYER}" --bundle game-bundle --output "${run}" --frames 3800 --taps "${TAPS}" --unpaced
                        --fixed-dt 0.0153846 --no-graphics
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player tapping the level's buttons")
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the scene the run ends on")

# The game's lines of an attempt that dies (caught, let go early, and down on the body), from its start.
function(died_attempt_lines left after out_var)
  set(${out_var}
    "Korva.Game: attempt at jump 0, ${left} left"
    "Korva.Game: jumper catches the bar" "Korva.Game: jumper swings on the bar" "Korva.Game: jumper releases the bar"
    "Korva.Game: jumper launches" "Korva.Game: jumper is airborne"
    "Korva.Game: contact of Body with Ground: the jumper dies" "Korva.Game: jumper dies"
    "Korva.Game: attempt lost, ${after} left" PARENT_SCOPE)
endfunction()
# The four deaths from 3 attempts to none.
set(four_deaths "")
foreach(left_after "3 attempts:2 attempts" "2 attempts:1 attempt" "1 attempt:0 attempts" "0 attempts:no attempts")
  string(REPLACE ":" ";" left_after "${left_after}")
  died_attempt_lines(${left_after} death)
  list(APPEND four_deaths ${death})
endforeach()
# The first run of them: the first trick is chosen while the third attempt waits for its first tap, and the replay of
# the first death comes before the second.
set(first_run ${four_deaths})
list(INSERT first_run 1 "Korva.Game: jumper's first trick is now Roll")
list(INSERT first_run 10 "Korva.Game: attempt at jump 0, 2 attempts left"
  # The replay: the recorded taps again, the death from the recording, nothing counted.
  "Korva.Game: replay starts"
  "Korva.Game: attempt at jump 0, 2 attempts left"
  "Korva.Game: jumper catches the bar" "Korva.Game: jumper swings on the bar" "Korva.Game: jumper releases the bar"
  "Korva.Game: jumper launches" "Korva.Game: jumper is airborne" "Korva.Game: jumper dies"
  "Korva.Game: attempt lost, 2 attempts left"
  "Korva.Game: replay ends")
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts"
  # The first attempt, then the turn's and the mirror's restarts.
  "Korva.Game: attempt at jump 0, 3 attempts left"
  "Korva.Game: facing option 180" "Korva.Game: attempt at jump 0, 3 attempts left"
  "Korva.Game: mirror option on"
  ${first_run}
  "Korva.Game: game over, run score 0"
  # The retry, and four deaths to the second game over.
  ${four_deaths}
  "Korva.Game: game over, run score 0"
  "Korva.Game: menu loads")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the buttons did not act as buttons.taps taps them.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The local Game Center's record: the two score reports of the menu's second start, in order.
file(STRINGS "${run}/GameCenter/Reports.txt" reports)
list(LENGTH reports count)
if(NOT count EQUAL 2 OR NOT reports MATCHES "^score korva\\.leaderboard\\.total 0 [0-9]+;score korva\\.leaderboard\\.level1 0 [0-9]+$")
  file(READ "${run}/GameCenter/Reports.txt" all_reports)
  message(FATAL_ERROR "the local Game Center does not hold just the two zero scores of the menu's return:\n${all_reports}")
endif()
message(STATUS "the level's buttons reached their handlers; the menu reported the total best 0 on its return")
