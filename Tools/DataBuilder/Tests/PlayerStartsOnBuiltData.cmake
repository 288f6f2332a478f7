# Runs korva-build-data into a fresh bundle folder, then korva-player on it (start-up with every global manager,
# then frames of the player loop), and korva-player on a bundle without the global managers.
# Arguments: BUILDER, PLAYER, WORK (scratch folder), EMPTY_BUNDLE (a bundle whose Data folder is empty).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SharedGameData.cmake")

file(REMOVE_RECURSE "${WORK}")
set(bundle "${WORK}/bundle")
# The tests' bundle: the game's data with the smoke-test script in the first scene.
game_data("${bundle}" --smoke-test)
foreach(file globalgamemanagers globalgamemanagers.assets level0 sharedassets0.assets boot.config "korva default resources")
  if(NOT EXISTS "${bundle}/Data/${file}")
    message(FATAL_ERROR "korva-build-data did not write Data/${file}")
  endif()
endforeach()

# The input manager as the tool writes it: each default axis once, with its key names (the tool must run the
# class initialisers that build the key-name table).
file(READ "${bundle}/Data/globalgamemanagers" managers HEX)
function(count_text hex text out)
  string(HEX "${text}" pattern)
  string(REGEX MATCHALL "${pattern}" found "${hex}")
  list(LENGTH found count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()
# A stored string: its 32-bit little-endian length, then its bytes (names shorter than 256 bytes), so that a name
# inside a longer text (a tag "JumperFeet") is not counted.
function(count_stored_string hex text out)
  string(LENGTH "${text}" length)
  math(EXPR low "${length} / 16")
  math(EXPR high "${length} % 16")
  set(digits "0123456789abcdef")
  string(SUBSTRING "${digits}" ${low} 1 first)
  string(SUBSTRING "${digits}" ${high} 1 second)
  string(HEX "${text}" pattern)
  string(REGEX MATCHALL "${first}${second}000000${pattern}" found "${hex}")
  list(LENGTH found count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()
# Name and number of rows among the 18 defaults (keys, then joystick; Submit twice, Cancel once).
foreach(pair "Horizontal=2" "Vertical=2" "Fire1=2" "Jump=2" "Mouse ScrollWheel=1" "Submit=2" "Cancel=1")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 axis)
  list(GET pair 1 expected)
  count_stored_string("${managers}" "${axis}" count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "globalgamemanagers holds the axis ${axis} ${count} times, expected ${expected}")
  endif()
endforeach()
foreach(key "right" "left" "mouse 0" "left ctrl" "space" "escape")
  count_text("${managers}" "${key}" count)
  if(count EQUAL 0)
    message(FATAL_ERROR "globalgamemanagers holds no key name \"${key}\"")
  endif()
endforeach()

execute_process(COMMAND "${BUILDER}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "korva-build-data without a folder succeeded")
endif()
expect_contains("${output}" "korva-build-data: expected one bundle folder" "korva-build-data without a folder")

# The bundle path as a user types it: relative to the working folder.
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "no boot config" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "korva-player did not read the written boot.config:\n${output}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player on the built data exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "Initialize engine version: " "korva-player on the built data")
string(FIND "${output}" "Failed to load" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "korva-player did not load every global manager:\n${output}")
endif()
# The second loading phase ran and found nothing missing.
string(FIND "${output}" "PlayerInitEngineGraphics:" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "korva-player failed the remaining global managers:\n${output}")
endif()

expect_contains("${output}" "korva-player: ran 1 frame in " "korva-player's summary of one frame")

# Several frames of the player loop on the built data, summed up in one closing line.
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 5 WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player running five frames exited with ${result}:\n${output}")
endif()
if(NOT output MATCHES "korva-player: ran 5 frames in [0-9]+\\.[0-9][0-9][0-9] s; scenes loaded: [^\n]+\n")
  message(FATAL_ERROR "korva-player did not sum up its five frames:\n${output}")
endif()

# A mistyped option is refused with the usage text and exit code 2; nothing runs.
execute_process(COMMAND "${PLAYER}" --bundle bundle --frame 600 WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "korva-player with --frame exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "korva-player: unknown option '--frame'\nUsage: korva-player" "korva-player with --frame")
string(FIND "${output}" "ran " position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "korva-player ran despite an unknown option:\n${output}")
endif()

# A bundle folder that does not exist is named as the cause.
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/no-such-bundle" --output "${WORK}/PlayerOutput"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "korva-player on a missing bundle exited with ${result}:\n${output}")
endif()
expect_contains("${output}"
  "The bundle folder ${WORK}/no-such-bundle does not exist\nNo GlobalGameManagers file was found at ${WORK}/no-such-bundle/Data"
  "korva-player on a missing bundle")

# Frames of the player loop on the built data with scripted taps: the first scene is loaded synchronously, once,
# and the taps reach the touch table on their frames.
file(WRITE "${WORK}/taps.txt" "# a tap, then a finger that moves\n2 tap 100 200\n5 0 10 10 began\n6 0 20 10 moved\n7 0 20 10 ended\n")
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 120 --taps taps.txt --unpaced
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player running 120 frames exited with ${result}:\n${output}")
endif()
string(REGEX MATCHALL "UnloadTime: [0-9.]+ ms" unload_lines "${output}")
list(LENGTH unload_lines unload_count)
if(NOT unload_count EQUAL 1)
  message(FATAL_ERROR "korva-player printed ${unload_count} UnloadTime lines, expected one:\n${output}")
endif()

# The level's script component wakes with the fields the level gives it, starts and updates, and the quit sequence
# reaches it.
foreach(line
    "SmokeTestBehaviour: Awake\nSmokeTestBehaviour: fields 'Hello from level0', 3 jumps, heights 1.5 2.5, gravity 9.5, partner itself\nSmokeTestBehaviour: Start\n"
    "SmokeTestBehaviour: Update 1\n"
    "SmokeTestBehaviour: OnApplicationQuit"
    "SmokeTestBehaviour: platform 8, "
    "SmokeTestBehaviour: frame 2, deltaTime read\n"
    "SmokeTestBehaviour: touch began, transform x 1.0\n"
    "SmokeTestBehaviour: touch began, transform x 2.0\n"
    "(Filename: Runtime/Export/Debug.bindings Line: 43)"
    "Frame 2 touches: [finger 0 phase 0 at 100.0, 200.0]"
    "Frame 3 touches: [finger 0 phase 3 at 100.0, 200.0]"
    "Frame 6 touches: [finger 0 phase 1 at 20.0, 10.0]"
    "Frame 7 touches: [finger 0 phase 3 at 20.0, 10.0]")
  expect_contains("${output}" "${line}" "korva-player with taps")
endforeach()

# The script counts the runs in the preferences: they are written into the output folder at shutdown and read back
# by the next run.
string(REGEX MATCH "SmokeTestBehaviour: run ([0-9]+)" run_line "${output}")
if(NOT run_line)
  message(FATAL_ERROR "korva-player did not report the run count:\n${output}")
endif()
set(first_run "${CMAKE_MATCH_1}")
math(EXPR next_run "${first_run} + 1")
if(NOT EXISTS "${WORK}/PlayerOutput/Library/Preferences")
  message(FATAL_ERROR "korva-player wrote no preferences into its output folder")
endif()
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 3 WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's second run exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "SmokeTestBehaviour: run ${next_run}" "korva-player reading back its preferences")

# A bad tap script is refused with its file and line before the player starts.
file(WRITE "${WORK}/bad-taps.txt" "1 tap 5 5\n2 0 1 1 pressed\n")
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --taps bad-taps.txt WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "korva-player with a bad tap script exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "bad-taps.txt:2: unknown phase 'pressed'" "korva-player with a bad tap script")

# A missing shared-assets file and a damaged level are refused by name with a non-zero exit.
function(expect_refused name damage_file damage_text expected)
  file(REMOVE_RECURSE "${WORK}/${name}")
  file(COPY "${bundle}/" DESTINATION "${WORK}/${name}")
  if(damage_text STREQUAL "")
    file(REMOVE "${WORK}/${name}/Data/${damage_file}")
  else()
    file(WRITE "${WORK}/${name}/Data/${damage_file}" "${damage_text}")
  endif()
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/${name}" --output "${WORK}/PlayerOutput" --frames 3
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0 OR NOT result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "korva-player on ${name} exited with ${result}:\n${output}")
  endif()
  expect_contains("${output}" "${expected}" "korva-player on ${name}")
endfunction()
expect_refused(missing-shared-assets sharedassets0.assets ""
  "The file 'sharedassets0.assets' of the first scene is missing.")
expect_refused(damaged-level level0 "this is not a level file"
  "The file 'level0' of the first scene cannot be read")

execute_process(COMMAND "${PLAYER}" --bundle "${EMPTY_BUNDLE}" --output "${WORK}/PlayerOutput"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "korva-player without globalgamemanagers exited with ${result}:\n${output}")
endif()
expect_contains("${output}"
  "No GlobalGameManagers file was found at ${EMPTY_BUNDLE}/Data, quitting player!\n   engine intialization failed\n"
  "korva-player without globalgamemanagers")
