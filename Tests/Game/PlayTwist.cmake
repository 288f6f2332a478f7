# The twist landed (Tests/Game/twist.taps): korva-player starts on the menu of the fixture's game bundle with the
# tutorial and welcome keys and the twist (trick 5) unlocked, at a fixed frame time, logging the Animator's states.
# The first-trick button makes the waiting jumper's first trick the twist; the jump's taps land it with two flips
# inside the zone. The open-out tap, held by the twist, takes effect at the twist's next half turn: the model
# enters the twist's state at the trick's tap (frame 407) and the open-out's in frame 468, 9 frames after its tap.
# Arguments: PLAYER, WORK (scratch folder), GAME_RUNS (the game runs' fixture folder), TAPS (twist.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\ni 20 1\nKorva_TrickUnlocked41\n")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames 560 --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --no-graphics --log-animator-states
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player landing the twist")
string(REGEX MATCHALL "Korva\\.(Game|Animator): [^\n]*" lines "${output}")
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts"
  "Korva.Game: attempt at jump 0, 3 attempts left" "Korva.Animator: Model enters state Rest in frame 342"
  "Korva.Game: jumper's first trick is now Twist"
  "Korva.Game: jumper catches the bar" "Korva.Animator: Model enters state BarCatch in frame 351"
  "Korva.Game: jumper swings on the bar" "Korva.Game: jumper releases the bar"
  "Korva.Animator: Model enters state BarRelease in frame 400" "Korva.Game: jumper launches"
  "Korva.Game: jumper first trick" "Korva.Animator: Model enters state Twist in frame 407"
  "Korva.Game: jumper is airborne" "Korva.Game: jumper opens out" "Korva.Animator: Model enters state OpenOut in frame 468"
  "Korva.Game: contact of Feet with Ground: the jumper lands" "Korva.Game: jumper lands at height 0.000000 with 2 flips"
  "Korva.Game: landing scores 1494 points, run score 1494" "Korva.Animator: Model enters state Landing in frame 545")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the twist was not landed as twist.taps lands it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()
message(STATUS "the twist landed with two flips: 1494 points")
