# Runs korva-build-data into a fresh bundle, then korva-player on the Metal device (the Metal-shaped layer over
# Vulkan on lavapipe) for two frames with --save-frames, and checks the PNGs read through the Metal display: the
# display's size and the main camera's clear colour (49, 77, 121). The game's shaders carry no Metal programs yet, so
# the level's objects are not drawn and every pixel is the clear colour. Without a Vulkan driver the Metal device
# cannot be made: the player names what is missing and exits 1.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --single-level "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --renderer metal --frames 2
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player on Metal failed (${result}):\n${output}")
endif()
string(FIND "${output}" "\nInitializing Metal device caps: Korva Metal stand-in (lavapipe)\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "the Metal device's start-up line is missing:\n${output}")
endif()
if(EXISTS "${WORK}/frames/frame-00002.png")
  message(FATAL_ERROR "a third frame was saved")
endif()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 2 750 1334 49 77 121 255 RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved Metal frames are wrong:\n${output}")
endif()
message(STATUS "${output}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env VK_ICD_FILENAMES=/nonexistent
  "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --renderer metal --frames 2
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "korva-player on Metal without a Vulkan driver exited with ${result}, not 1:\n${output}")
endif()
string(FIND "${output}" "Metal device creation failed: no Vulkan driver" position)
string(FIND "${output}" "gfx device intialization failed" failed)
if(position EQUAL -1 OR failed EQUAL -1)
  message(FATAL_ERROR "the missing driver is not reported:\n${output}")
endif()
