# The campaign played on (Tests/Game/campaign_twist.taps): korva-player starts again on a copy of the campaign's
# output folder, as the same player's next session. Its level 1 played again ends with the level-up to player level 5
# (the campaign ends at level 4 with 818 experience and 3 upgrade points) and the fourth upgrade point; the menu's
# return reports the level 5 achievement. The upgrades page's fourth trick unlock button buys the twist for those 4
# points, the level page starts level 1 again, the first-trick button makes the twist the waiting jumper's first trick,
# and the jump lands it with two flips. Nothing is written into the folder but by play.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), CAMPAIGN (the campaign's output
# folder), TAPS (campaign_twist.taps), FRAMES.
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
if(NOT EXISTS "${CAMPAIGN}/Library/Preferences/UserDefaults.txt")
  message(FATAL_ERROR "the campaign left no preferences in ${CAMPAIGN}")
endif()
file(COPY "${CAMPAIGN}/" DESTINATION "${WORK}/run")
set(run "${WORK}/run")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${FRAMES} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics --log-animator-states
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player playing the campaign on")

string(REGEX MATCHALL "Korva\\.(Game: (jumper lands|level complete|menu loads|jumper's first trick)|Animator: Model enters state Twist)[^\n]*"
       lines "${output}")
set(expected)
foreach(jump RANGE 4)
  list(APPEND expected "Korva.Game: jumper lands at height 0.000000 with 2 flips")
endforeach()
list(APPEND expected "Korva.Game: jumper lands at height 0.000000 with 3 flips"
  "Korva.Game: level complete, run score 6171, 318 experience" "Korva.Game: menu loads"
  "Korva.Game: jumper's first trick is now Twist" "Korva.Animator: Model enters state Twist in frame 2946"
  "Korva.Game: jumper lands at height 0.000000 with 2 flips")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the campaign was not played on as campaign_twist.taps plays it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()
expect_contains("${output}" "Korva.Game: landing scores 1698 points, run score 1698\n" "the twist's landing")

file(READ "${run}/Library/Preferences/UserDefaults.txt" stored)
foreach(key "Korva_PlayerLevel5" "Korva_UpgradePoints0" "Korva_TrickUnlocked41")
  expect_contains("${stored}" "${key}\n" "the stored progress")
endforeach()
file(STRINGS "${run}/GameCenter/Reports.txt" achievements REGEX "^achievement ")
if(NOT achievements MATCHES "^achievement korva\\.achievement\\.double30 100 [0-9]+;achievement korva\\.achievement\\.level5 100 [0-9]+$")
  message(FATAL_ERROR "the local Game Center holds not the campaign's and the level 5 achievement: ${achievements}")
endif()
message(STATUS "player level 5 by play, the twist bought with its 4 points and landed with two flips")
