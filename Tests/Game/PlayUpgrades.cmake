# The upgrades bought and the player-level and failed-attempt achievements crossed by play (Tests/Game/upgrades.taps),
# in a cheap form: the preferences hold a player who has played on, at player level 14 one experience point short of
# level 15, with 13 unspent upgrade points and 99 failed attempts. On the upgrades page the run buys the four tricks
# (1 + 2 + 3 + 4 points), raises the jump upgrade twice (buying levels 2 and 3: its achievement is reported at once)
# and lowers it back to 1, raises the trick upgrade once and lowers it, so that level 1 plays at the upgrade levels
# its rhythms were found at. Level 1's first attempt falls off the bar (the 100th failed attempt); the level then
# ends with player level 15 and one more point, and the menu's return reports the player levels', the failed
# attempts' and the tricks' achievements. Back on the upgrades page the trick upgrade is raised to 2 (free, bought
# before) and its third level bought with the new point, which reports the last achievement.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS (upgrades.taps), FRAMES.
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\ni 17 2\nKorva_PlayerLevel14\n"
  "i 16 4\nKorva_Experience3499\ni 19 2\nKorva_UpgradePoints13\ni 20 2\nKorva_FailedAttempts99\n")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${FRAMES} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player buying the upgrades")
game_lines("${output}" lines)
list(FILTER lines INCLUDE REGEX "attempt|falls off|dies|lands at|level complete|menu loads")
set(expected "Korva.Game: attempt at jump 0, 3 attempts left" "Korva.Game: jumper falls off the bar"
  "Korva.Game: jumper dies" "Korva.Game: attempt lost, 2 attempts left")
foreach(jump RANGE 5)
  list(APPEND expected "Korva.Game: attempt at jump ${jump}, 2 attempts left")
  if(jump LESS 5)
    list(APPEND expected "Korva.Game: jumper lands at height 0.000000 with 2 flips")
  else()
    list(APPEND expected "Korva.Game: jumper lands at height 0.000000 with 3 flips")
  endif()
endforeach()
list(APPEND expected "Korva.Game: level complete, run score 6171, 318 experience" "Korva.Game: menu loads")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "level 1 was not played as upgrades.taps plays it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

file(READ "${run}/Library/Preferences/UserDefaults.txt" stored)
foreach(key "Korva_PlayerLevel15" "Korva_Experience317" "Korva_UpgradePoints0" "Korva_FailedAttempts100"
            "Korva_TrickUnlocked11" "Korva_TrickUnlocked21" "Korva_TrickUnlocked31" "Korva_TrickUnlocked41"
            "Korva_JumpUpgradeUnlocked3" "Korva_JumpUpgradeLevel1" "Korva_TrickUpgradeUnlocked3" "Korva_TrickUpgradeLevel3")
  expect_contains("${stored}" "${key}\n" "the stored progress")
endforeach()
# The sign-in completes after the menu's first reports, so the player levels held from the start are reported with
# the ones this run reached, at the menu's return.
set(ids jumpupgrade level5 level10 level15 failed100 alltricks trickupgrade)
file(STRINGS "${run}/GameCenter/Reports.txt" achievements REGEX "^achievement ")
list(TRANSFORM achievements REPLACE "^achievement korva\\.achievement\\.([a-z0-9]+) 100 [0-9]+$" "\\1")
if(NOT achievements STREQUAL ids)
  message(FATAL_ERROR "the local Game Center holds the achievements '${achievements}', not '${ids}'")
endif()
message(STATUS "the upgrades, the tricks, player level 15 and the 100th failed attempt reached by play")
