# Runs korva-build-data --shadow-check (then --point-shadow-check) into a fresh bundle, then korva-player for three frames with --save-frames,
# then checks the capsule's shadow in the third frame against its footprint computed without the engine
# (korva-check-lit-frame --footprint): the camera, the capsule and the sun as the check scene places them.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --shadow-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3 --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
# Camera at (0, 6, -8) turned 30 degrees down, field of view 60; the capsule centred at (0, 2, 0).
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00002.png" --footprint 0 6 -8 0.25881905 0 0 0.96592583 60 0 2 0
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the capsule's shadow does not match its footprint (${result}):\n${output}")
endif()
message(STATUS "${output}")


# The same capsule lit by a point light at (1, 5, 1) of range 10 instead of the sun: the shadow of its cube map.
file(REMOVE_RECURSE "${WORK}/bundle" "${WORK}/output" "${WORK}/frames")
execute_process(COMMAND "${BUILDER}" --point-shadow-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3 --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00002.png" --footprint 0 6 -8 0.25881905 0 0 0.96592583 60 0 2 0
    point 1 5 1 10
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the capsule's point-light shadow does not match its footprint (${result}):\n${output}")
endif()
message(STATUS "${output}")
