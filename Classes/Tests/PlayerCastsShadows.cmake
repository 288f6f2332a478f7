# For the sun, the point light and the spot light of the shadow check scene: runs korva-build-data with the scene's option into
# a fresh bundle, then korva-player for three frames with --save-frames, then checks the capsule's shadow in the
# third frame against its footprint computed without the engine (korva-check-lit-frame --footprint): the camera at
# (0, 6, -8) turned 30 degrees down with a field of view of 60, the capsule centred at (0, 2, 0).
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
function(check_capsule_shadow option)
  file(REMOVE_RECURSE "${WORK}")
  execute_process(COMMAND "${BUILDER}" ${option} "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-build-data ${option} failed (${result}):\n${output}")
  endif()
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3 --save-frames "${WORK}/frames"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player failed on ${option} (${result}):\n${output}")
  endif()
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00002.png" --footprint 0 6 -8 0.25881905 0 0 0.96592583 60 0 2 0 ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the capsule's shadow of ${option} does not match its footprint (${result}):\n${output}")
  endif()
  message(STATUS "${option}: ${output}")
endfunction()

check_capsule_shadow(--shadow-check)
# A point light at (1, 5, 1) of range 10 instead of the sun: the shadow of its cube map.
check_capsule_shadow(--point-shadow-check point 1 5 1 10)
# A spot light there shining down with a 70 degree cone: the shadow of its map, and the ground dark outside its cone.
check_capsule_shadow(--spot-shadow-check spot 1 5 1 10 70)
