# A stored character index without a prefab plays character 0: korva-player plays the first level from an output
# folder whose preferences hold the tutorial as seen and the character 9 (the bundle has the prefabs of characters 0
# to 8), then -1 (no character at all). Each run starts its first attempt with character 0 and warns once. Character
# 7, which has its prefab, starts its attempt without a warning.
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

if(NOT EXISTS "${WORK}/tutorial-seen")
  message(FATAL_ERROR "the fixture korva_player_game_setup has not run: ${WORK}/tutorial-seen is missing")
endif()
foreach(character 9 -1 7)
  set(name "character${character}")
  file(REMOVE_RECURSE "${WORK}/${name}")
  # The preferences file: a header line, then per integer "i <key length> <value length>" and the key and value.
  string(LENGTH "${character}" value_length)
  file(WRITE "${WORK}/${name}/Library/Preferences/UserDefaults.txt"
    "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 15 ${value_length}\nKorva_Character${character}\n")
  execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/${name}" --frames 30 --unpaced --fixed-dt 0.0166667
                          --no-graphics
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player with character ${character} exited with ${result}:\n${output}")
  endif()
  string(FIND "${output}" "Exception" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "korva-player with character ${character} raised an exception:\n${output}")
  endif()
  game_lines("${output}" lines)
  set(expected_lines
    "Korva.Game: character ${character} has no prefab; character 0 plays instead"
    "Korva.Game: attempt at jump 0, 3 attempts left")
  if(character EQUAL 7)
    set(expected_lines "Korva.Game: attempt at jump 0, 3 attempts left")
  endif()
  if(NOT lines STREQUAL expected_lines)
    string(REPLACE ";" "\n" expected_text "${expected_lines}")
    string(REPLACE ";" "\n" actual_text "${lines}")
    message(FATAL_ERROR "character ${character} did not fall back to character 0.\nExpected:\n${expected_text}\nGot:\n"
                        "${actual_text}\nOutput:\n${output}")
  endif()
endforeach()
