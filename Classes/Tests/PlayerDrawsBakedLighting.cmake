# For the lightmap and the light probe check scenes: runs korva-build-data with the scene's option into a fresh
# bundle and korva-player for the frames needed with --save-frames, then checks pixels of saved frames against the
# lighting computed without the engine (korva-check-lit-frame with the mode and pixels given).
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder), CHECKS ("scenes": the lightmap and the light probe
# check scenes; "first-level": the game's first level with its sun baked).
function(play_check_bundle option frames)
  file(REMOVE_RECURSE "${WORK}")
  execute_process(COMMAND "${BUILDER}" ${option} "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-build-data ${option} failed (${result}):\n${output}")
  endif()
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames ${frames} --save-frames "${WORK}/frames"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player failed on ${option} (${result}):\n${output}")
  endif()
endfunction()

function(check_frame frame mode)
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-0000${frame}.png" ${mode} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} does not match the baked lighting (${mode}, ${result}):\n${output}")
  endif()
  message(STATUS "frame ${frame} ${mode}: ${output}")
endfunction()

if(CHECKS STREQUAL "first-level")
  # The first level seen by its camera for the first jump, its sun baked: the ground's top in the shadow of the
  # standing jumper's body at (-1.5, 0, 2) and of its head at (-1.7, 0, 2.26), and sunlit at (-0.3, 0, 0.54),
  # (2.71, 0, 0.53) and (-0.21, 0, -1.17). The checker follows each pixel's ray and the sun's ray from the ground itself.
  play_check_bundle(--first-level-lightmap-check 1)
  check_frame(0 --first-level-lightmap 68 1036 31 1024 300 1100 600 900 450 1300)
  return()
endif()

# The sun is baked: the forward loop lights nothing with it, so the sunlit pixels show it only through the lightmap.
# Pixels of the 750 x 1334 frame, each the projection of a point of the scene through the camera at (0, 6, -8)
# turned 30 degrees down (field of view 60): the ground in the capsule's baked shadow at (-0.6, 0, 0.8) and
# (-0.7, 0, 1), sunlit ground at (2, 0, -2), the wall's front at (-2.5, 1.5, 4.5) and (2.5, 2.2, 4.5) and its top
# at (0, 3, 5), and where the additive scene's block will stand: its top's middle (2.5, 1, 1) and (2.15, 1, 0.77).
# The checker follows each pixel's ray itself. The check script loads the additive scene in frame 1: frame 0 shows
# the ground behind the block's place, frame 2 the block lit by its own lightmap (set 1 after the merge) and the
# first scene's surfaces unchanged.
play_check_bundle(--lightmap-check 3)
set(lightmap_pixels 310 754 300 742 657 977 154 459 602 398 375 313 655 648 620 660)
check_frame(0 --lightmap ${lightmap_pixels})
check_frame(2 --lightmap-merged ${lightmap_pixels})
# The control: frame 0, before the load, has no block where frame 2 shows it.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00000.png" --lightmap-merged 655 648
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "frame 0 should show the ground where the block stands later (${result}):\n${output}")
endif()
# The grey sphere's left side (facing the red wall) and right side (facing the green wall) on its middle row, seen
# by the camera at (0, 1.5, -5) looking along +z: at 0.9 and 0.6 of its radius from its centre on both sides. Then
# the chrome sphere above it: its centre (reflecting the cube's -z face), its left and right sides (-x, +x) and its
# top and bottom (+y, -y).
play_check_bundle(--probe-check 1)
check_frame(0 --probes 266 667 300 667 450 667 484 667 375 300 290 310 460 310 375 220 375 390)
