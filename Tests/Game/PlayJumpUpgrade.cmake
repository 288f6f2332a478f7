# The jump upgrade helps (Tests/Game/jump_upgrade.taps): the same taps of level 1's first jump, a triple flip opened
# out 190 frames after the attempt's first frame, played from the menu at jump upgrade levels 1 and 3 (the levels
# bought and active in the preferences). The upgraded launch (factor 1.5 against 1.2 at level 1) gives the jumper the
# height to finish the third turn and land it on its feet; without the upgrade the jumper is still turning when it
# comes down and dies on its head.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS (jump_upgrade.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
set(outcome_1 "Korva.Game: contact of Head with Ground: the jumper dies" "Korva.Game: jumper dies"
  "Korva.Game: attempt lost, 2 attempts left")
set(outcome_3 "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 3 flips" "Korva.Game: landing scores 1193 points, run score 1193")
foreach(upgrade 1 3)
  set(run "${WORK}/upgrade${upgrade}")
  file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
    "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n"
    "i 25 1\nKorva_JumpUpgradeUnlocked${upgrade}\ni 22 1\nKorva_JumpUpgradeLevel${upgrade}\n")
  execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames 600 --taps "${TAPS}"
                          --unpaced --fixed-dt 0.0153846 --no-graphics
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player at jump upgrade level ${upgrade}")
  game_lines("${output}" lines)
  list(FIND lines "Korva.Game: jumper opens out" open_out)
  if(open_out EQUAL -1)
    message(FATAL_ERROR "the jumper never opened out at jump upgrade level ${upgrade}: ${lines}")
  endif()
  math(EXPR after "${open_out} + 1")
  list(SUBLIST lines ${after} -1 lines)
  if(NOT lines STREQUAL outcome_${upgrade})
    string(REPLACE ";" "\n" expected_text "${outcome_${upgrade}}")
    string(REPLACE ";" "\n" actual_text "${lines}")
    message(FATAL_ERROR "at jump upgrade level ${upgrade} the triple flip ended otherwise.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
  endif()
endforeach()
message(STATUS "the triple flip lands at jump upgrade level 3 and dies at level 1")
