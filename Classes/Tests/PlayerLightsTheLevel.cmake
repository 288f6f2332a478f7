# Runs korva-build-data into a fresh bundle, then korva-player for three frames with --save-frames, then checks the
# lighting of the third frame against colours computed without the engine (korva-check-lit-frame): the level's sun
# shining along (-0.3, -1, 0.4) at intensity 1 over flat ambient light of 0.2.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --single-level "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3 --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
# Pixels of the 750 x 1334 frame while the jumper hangs under the first bar at the start of the tutorial: the
# ground's top face below the jumper, the front face of the ground's slab at the bottom of the screen, the sky above
# the bar, two pixels on the left side of the jumper's body, which faces away from the sun, two pixels of the
# jumper's shadow on the ground (the sun casts hard shadows: ambient light only) and lit ground on either side of it.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00002.png"
    375 900 ground-top
    375 1250 ground-front
    375 100 sky
    365 390 jumper-unlit
    362 395 jumper-unlit
    265 712 ground-shadow
    285 716 ground-shadow
    230 716 ground-top
    320 716 ground-top
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the frame is not lit as expected (${result}):\n${output}")
endif()
message(STATUS "${output}")
