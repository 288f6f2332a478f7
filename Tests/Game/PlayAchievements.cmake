# The counting achievements reached by play (Tests/Game/achievements.taps), in a cheap form: the preferences hold
# level 4 unlocked (the goals of levels 1 to 3), 23 pivot-start landings, 6 triple flips and player level 9 one
# experience point short of level 10, as a player has them who has played on; the run plays level 4 from the menu,
# whose two pivot starts and four triple flips take the counts to 25 and 10 and whose level end the player level to
# 10, and the menu's return reports the player levels', the 25 pivot-start landings' and the 10 triple flips'
# achievements (the campaign reaches the 30 double flips' from nothing, and played on, player level 5). A count of 25
# from nothing would take thirteen plays of a level (about 36,000 frames), player level 10 about 38 level ends.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS (achievements.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
set(preferences "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
foreach(earlier 0 1 2)
  foreach(goal 0 1)
    string(APPEND preferences "i 12 1\nKorva_Goal${earlier}${goal}1\n")
  endforeach()
endforeach()
string(APPEND preferences "i 24 2\nKorva_PivotStartLandings23\ni 24 1\nKorva_TripleFlipLandings6\n"
  "i 17 1\nKorva_PlayerLevel9\ni 16 4\nKorva_Experience2249\n")
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt" "${preferences}")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames 2790 --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player playing level 4 for the achievements")
game_lines("${output}" lines)
list(FILTER lines INCLUDE REGEX "lands at|level complete|menu loads")
set(expected "Korva.Game: jumper lands at height 1.000000 with 2 flips" "Korva.Game: jumper lands at height 2.000000 with 3 flips"
  "Korva.Game: jumper lands at height 3.000000 with 3 flips" "Korva.Game: jumper lands at height 1.000000 with 1 flips"
  "Korva.Game: jumper lands at height 2.000000 with 3 flips" "Korva.Game: jumper lands at height 3.000000 with 3 flips"
  "Korva.Game: level complete, run score 6387, 318 experience" "Korva.Game: menu loads")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "level 4 was not played as achievements.taps plays it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()
file(READ "${run}/Library/Preferences/UserDefaults.txt" stored)
foreach(key "Korva_PivotStartLandings25" "Korva_TripleFlipLandings10" "Korva_PlayerLevel10" "Korva_Experience317")
  expect_contains("${stored}" "${key}\n" "the stored counts")
endforeach()
file(STRINGS "${run}/GameCenter/Reports.txt" achievements REGEX "^achievement ")
list(TRANSFORM achievements REPLACE "^achievement korva\\.achievement\\.([a-z0-9]+) 100 [0-9]+$" "\\1")
if(NOT achievements STREQUAL "level5;level10;pivot25;triple10")
  message(FATAL_ERROR "the local Game Center does not hold the four achievements: ${achievements}")
endif()
message(STATUS "player level 10's, the 25 pivot-start landings' and the 10 triple flips' achievements reached by play")
