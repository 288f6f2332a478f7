# The whole game from a fresh output folder (Tests/Game/campaign.taps), as a new player meets it: the menu's first
# start, the tutorial played through, its end panel's play button, then levels 1 to 8 in order, each from the menu,
# each unlocked by the goals this run has earned (no preferences file is written), every jump landed at its first
# attempt, bar starts and pivot starts, with double flips and a triple flip (level 1's last jump). The run must exit
# cleanly back on the menu with exactly the expected milestones (the tutorial's end, each level's start and
# completion with its run score and experience, the menu's return); then every level's best score is stored and
# above 0, every level from 2 on was unlocked and stored so, the pivot-start landings and the double and triple
# flips are counted, the 30 double flips' achievement is reported, and the local Game Center's last total-score
# report holds the sum of the eight bests.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS (campaign.taps), FRAMES,
# SCORES (the eight run scores, comma-separated), EXPERIENCE (the eight level ends' experience, comma-separated),
# PIVOT_LANDINGS, DOUBLE_FLIPS, TRIPLE_FLIPS (the counts stored at the end).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
string(REPLACE "," ";" SCORES "${SCORES}")
string(REPLACE "," ";" EXPERIENCE "${EXPERIENCE}")

set(run "${WORK}/run")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${FRAMES} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player playing the campaign")
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the scene the run ends on")

# The milestones, in order.
string(REGEX MATCHALL "Korva\\.Game: (tutorial [a-z]+|level [0-9] starts|level complete[^\n]*|menu loads|game over[^\n]*)"
       milestones "${output}")
set(expected "Korva.Game: level 0 starts" "Korva.Game: tutorial starts" "Korva.Game: tutorial complete")
set(total 0)
foreach(level RANGE 0 7)
  list(GET SCORES ${level} score)
  list(GET EXPERIENCE ${level} experience)
  math(EXPR total "${total} + ${score}")
  if(level GREATER 0)
    list(APPEND expected "Korva.Game: level ${level} starts")
  endif()
  list(APPEND expected "Korva.Game: level complete, run score ${score}, ${experience} experience" "Korva.Game: menu loads")
endforeach()
if(NOT milestones STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${milestones}")
  message(FATAL_ERROR "the campaign did not go as its taps play it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()
# Every attempt landed: no death, no landing outside a zone; bar and pivot starts, double flips. (The tutorial's first
# jump touches the ground with the head, which the tutorial turns into a landing.)
foreach(missing "Korva.Game: jumper dies\n" "Korva.Game: attempt lost" "outside the zone")
  string(FIND "${output}" "${missing}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "an attempt of the campaign failed ('${missing}')")
  endif()
endforeach()
foreach(present "jumper circles the pivot" "with 2 flips" "with 3 flips")
  expect_contains("${output}" "${present}" "the campaign's landings")
endforeach()

file(READ "${run}/Library/Preferences/UserDefaults.txt" stored)
foreach(level RANGE 0 7)
  list(GET SCORES ${level} score)
  expect_contains("${stored}" "Korva_Best${level}${score}\n" "the stored best of level index ${level}")
  if(NOT score GREATER 0)
    message(FATAL_ERROR "level index ${level}'s best score is ${score}")
  endif()
  if(level GREATER 0)
    expect_contains("${stored}" "Korva_LevelUnlocked${level}1\n" "the unlock of level index ${level}")
  endif()
endforeach()
expect_contains("${stored}" "Korva_PivotStartLandings${PIVOT_LANDINGS}\n" "the stored pivot-start landings")
expect_contains("${stored}" "Korva_DoubleFlipLandings${DOUBLE_FLIPS}\n" "the stored double flips")
expect_contains("${stored}" "Korva_TripleFlipLandings${TRIPLE_FLIPS}\n" "the stored triple flips")

# The 37 double flips reached the achievement of 30, which the menu reported on its return.
file(STRINGS "${run}/GameCenter/Reports.txt" achievements REGEX "^achievement ")
if(NOT achievements MATCHES "^achievement korva\\.achievement\\.double30 100 [0-9]+$")
  message(FATAL_ERROR "the local Game Center holds not just the 30 double flips' achievement: ${achievements}")
endif()
file(STRINGS "${run}/GameCenter/Reports.txt" reports REGEX "^score korva\\.leaderboard\\.total ")
list(GET reports -1 last_total)
if(NOT last_total MATCHES "^score korva\\.leaderboard\\.total ${total} [0-9]+$")
  message(FATAL_ERROR "the last total-score report is '${last_total}', not the sum of the bests ${total}")
endif()
message(STATUS "campaign played from a fresh folder: eight levels, total best ${total}")
