# One of levels 2 to 8 played end to end from the menu (Tests/Game/levelN.taps): korva-player starts on the menu of
# the fixture's game bundle with a preferences file holding the tutorial and welcome keys and goals 0 and 1 of each
# earlier level (the 2 x L goals that unlock level index L), at a fixed frame time. The taps step the menu's level
# page to the level, play it, land each of its jumps inside its zone at the first attempt, and tap the results
# panel's menu button. The run must exit cleanly, back on the menu, with exactly these game lines: the level's
# start, for each jump its attempt, its phases (a bar start's catch, swing and release, or a pivot start's circling),
# its landing at its platform's height with its flips and its points, the level's completion with the run score and
# the experience, and the menu's load. The preferences then hold the level's best score and its goals 0 (finish the
# level) and, where the level asks for as many double flips as the run landed, the double-flip goal.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS, LEVEL (1 to 8), FRAMES,
# JUMPS (one entry per jump, "bar" or "pivot", its landing height, flips and points, colon-separated), EXPERIENCE
# (the level end's experience), GOALS (the goal indices the run completes).
# JUMPS and GOALS come comma-separated.
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
string(REPLACE "," ";" JUMPS "${JUMPS}")
string(REPLACE "," ";" GOALS "${GOALS}")

math(EXPR index "${LEVEL} - 1")
set(preferences "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
if(index GREATER 0)
  math(EXPR last_earlier "${index} - 1")
  foreach(earlier RANGE 0 ${last_earlier})
    foreach(goal 0 1)
      string(APPEND preferences "i 12 1\nKorva_Goal${earlier}${goal}1\n")
    endforeach()
  endforeach()
endif()
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt" "${preferences}")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${FRAMES} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player on level ${LEVEL}")
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the scene the run ends on")

landed_jump_lines(bar_lines)
set(pivot_lines "Korva.Game: jumper circles the pivot" "Korva.Game: jumper launches" "Korva.Game: jumper first trick"
  "Korva.Game: jumper is airborne" "Korva.Game: jumper opens out")
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level ${index} starts")
set(run_score 0)
set(jump 0)
foreach(entry IN LISTS JUMPS)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 kind)
  list(GET entry 1 height)
  list(GET entry 2 flips)
  list(GET entry 3 points)
  math(EXPR run_score "${run_score} + ${points}")
  list(APPEND expected "Korva.Game: attempt at jump ${jump}, 3 attempts left" ${${kind}_lines}
    "Korva.Game: contact of Feet with Platform ${jump}: the jumper lands"
    "Korva.Game: jumper lands at height ${height}.000000 with ${flips} flips"
    "Korva.Game: landing scores ${points} points, run score ${run_score}")
  math(EXPR jump "${jump} + 1")
endforeach()
list(APPEND expected "Korva.Game: level complete, run score ${run_score}, ${EXPERIENCE} experience" "Korva.Game: menu loads")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "level ${LEVEL} was not played as its taps play it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

file(READ "${run}/Library/Preferences/UserDefaults.txt" stored)
set(keys "Korva_Best${index}${run_score}")
foreach(goal IN LISTS GOALS)
  list(APPEND keys "Korva_Goal${index}${goal}1")
endforeach()
foreach(key IN LISTS keys)
  expect_contains("${stored}" "${key}\n" "the preferences after level ${LEVEL}")
endforeach()
message(STATUS "level ${LEVEL} completed from the menu: run score ${run_score}")
