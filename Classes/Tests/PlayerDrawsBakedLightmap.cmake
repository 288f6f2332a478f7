# Runs korva-build-data --lightmap-check into a fresh bundle, then korva-player for one frame with --save-frames,
# then checks pixels of the lightmapped ground and wall against the bake computed without the engine
# (korva-check-lit-frame --lightmap). The sun is baked: the forward loop lights nothing with it, so the sunlit
# pixels show it only through the lightmap.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --lightmap-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data --lightmap-check failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 1 --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed on the lightmap check (${result}):\n${output}")
endif()
# Pixels of the 750 x 1334 frame, each the projection of a point of the scene through the camera at (0, 6, -8)
# turned 30 degrees down (field of view 60): the ground in the capsule's baked shadow at (-0.6, 0, 0.8) and
# (-0.7, 0, 1), sunlit ground at (2, 0, -2), the wall's front at (-2.5, 1.5, 4.5) and (2.5, 2.2, 4.5) and its top
# at (0, 3, 5). The checker follows each pixel's ray itself.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00000.png" --lightmap 310 754 300 742 657 977 154 459 602 398 375 313
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the lightmapped frame does not match the bake (${result}):\n${output}")
endif()
message(STATUS "${output}")
