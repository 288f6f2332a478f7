# Preferences the game cannot use as stored: korva-player starts the first level of the fixture's single-level bundle
# without graphics for 30 frames from an output folder whose preferences file holds, in turn, the tutorial as seen and
# player level 2147483647, the tutorial as seen and -5 upgrade points, the tutorial as seen and jump upgrade level 100,
# and bytes that are no preferences file at all. Each run logs the value it uses in place of the stored one (held to
# its range; the garbage file's defaults start the tutorial), keeps the file as it was beside the store's file as
# "UserDefaults.damaged.txt", named in one line, and leaves the store's own file in its place, holding the value used
# (the held value, or the tutorial key the garbage file's run stored).
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")

if(NOT EXISTS "${WORK}/bundle")
  message(FATAL_ERROR "the fixture korva_player_game_setup has not run: ${WORK}/bundle is missing")
endif()

# The preferences file of the tutorial seen and one integer: per record "i <key length> <value length>", then the key
# and the value.
function(preferences_with key value out_var)
  string(LENGTH "${key}" key_length)
  string(LENGTH "${value}" value_length)
  set(${out_var} "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni ${key_length} ${value_length}\n${key}${value}\n"
    PARENT_SCOPE)
endfunction()

function(run_case name preferences expected_line stored_entry)
  set(run "${WORK}/damaged-${name}")
  set(folder "${run}/Library/Preferences")
  file(REMOVE_RECURSE "${run}")
  file(WRITE "${folder}/UserDefaults.txt" "${preferences}")
  execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${run}" --frames 30 --unpaced --fixed-dt 0.0166667
                          --no-graphics
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player on the preferences of ${name}")
  expect_contains("${output}" "${expected_line}\n" "the run on the preferences of ${name}")
  expect_contains("${output}" "Korva.Game: attempt at jump 0, 3 attempts left\n" "the run on the preferences of ${name}")
  set(copy "${folder}/UserDefaults.damaged.txt")
  expect_contains("${output}" "The damaged user defaults are kept as '${copy}'\n" "the run on the preferences of ${name}")
  file(READ "${copy}" kept)
  if(NOT kept STREQUAL preferences)
    message(FATAL_ERROR "${name}: the copy of the damaged preferences holds\n${kept}\nnot\n${preferences}")
  endif()
  file(READ "${folder}/UserDefaults.txt" current)
  expect_contains("${current}" "KorvaUserDefaults 1\n" "the preferences file after the run on ${name}")
  expect_contains("${current}" "${stored_entry}\n" "the preferences file after the run on ${name}")
endfunction()

preferences_with(Korva_PlayerLevel 2147483647 level)
run_case(level "${level}" "Korva.Game: Korva@PlayerLevel holds 2147483647, outside 1 to 9999; 9999 is used"
  "i 17 4\nKorva_PlayerLevel9999")
preferences_with(Korva_UpgradePoints -5 points)
run_case(points "${points}" "Korva.Game: Korva@UpgradePoints holds -5, outside 0 to 9999; 0 is used"
  "i 19 1\nKorva_UpgradePoints0")
preferences_with(Korva_JumpUpgradeLevel 100 upgrade)
run_case(upgrade "${upgrade}" "Korva.Game: Korva@JumpUpgradeLevel holds 100, outside 1 to 3; 3 is used"
  "i 22 1\nKorva_JumpUpgradeLevel3")
run_case(garbage "not a preferences file\n" "Korva.Game: tutorial starts" "i 18 1\nKorva_TutorialSeen1")
