# Runs korva-build-data into a fresh bundle folder, then korva-player on it (start-up with every global manager,
# then frames of the player loop), and korva-player on a bundle without the global managers.
# Arguments: BUILDER, PLAYER, WORK (scratch folder), EMPTY_BUNDLE (a bundle whose Data folder is empty).

function(expect_contains output text what)
  string(FIND "${output}" "${text}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${what}: expected to find\n${text}\nin:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(bundle "${WORK}/bundle")

execute_process(COMMAND "${BUILDER}" "${bundle}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
foreach(file globalgamemanagers boot.config)
  if(NOT EXISTS "${bundle}/Data/${file}")
    message(FATAL_ERROR "korva-build-data did not write Data/${file}")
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

# Several frames of the player loop on the built data.
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 5 WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player running five frames exited with ${result}:\n${output}")
endif()

execute_process(COMMAND "${PLAYER}" --bundle "${EMPTY_BUNDLE}" --output "${WORK}/PlayerOutput"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "korva-player without globalgamemanagers exited with ${result}:\n${output}")
endif()
expect_contains("${output}"
  "No GlobalGameManagers file was found at ${EMPTY_BUNDLE}/Data, quitting player!\n   engine intialization failed\n"
  "korva-player without globalgamemanagers")
