# Runs korva-build-data with --graphics-apis metal,gles3 into a fresh bundle (after three lists it refuses), then
# korva-player on it twice:
# - with the Vulkan driver: the build's first API, Metal (the Metal-shaped layer over Vulkan on lavapipe), starts,
#   and the two frames saved through the Metal display have the display's size and the main camera's clear colour
#   (49, 77, 121) above the level, whose objects are drawn over it with the Metal programs the builder wrote beside
#   the OpenGL ES ones: every shader loads, its programs compile and their pipelines are made without a message.
# - with --renderer metal and no Vulkan driver: the player names what is missing and exits 1 (a chosen renderer
#   does not fall through).
# Then the first level on both APIs of that bundle: from the first run's preferences (the tutorial seen), the same
# taps at the same fixed frame time with --renderer metal (on its render thread), --renderer gles3 and, without a
# Vulkan driver, no renderer (the player falls through to OpenGL ES 3, the build's next API); 240 frames, every 10th
# saved (the others run as batch frames). Each Metal frame is within the cross-API tolerance of its OpenGL ES twin,
# the fall-through's frames pass the same comparison with those of OpenGL ES 3 chosen, and two controls show that
# the comparison notices a changed picture: frame 0 against frame 120 of the Metal run, and the first frame of a
# bundle whose colour shader writes constant magenta on Metal against the OpenGL ES run's.
# Arguments: BUILDER, PLAYER, CHECKER, TAPS (the landed jump's taps), WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/PlayerFramesCommon.cmake")
file(REMOVE_RECURSE "${WORK}")
# An API the builder does not know, or one named twice, is refused with exit code 2.
foreach(bad_list vulkan metal,metal "metal,")
  execute_process(COMMAND "${BUILDER}" --graphics-apis "${bad_list}" "${WORK}/refused" RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 2 OR NOT output MATCHES "^korva-build-data: --graphics-apis needs metal and gles3, separated by commas, not '${bad_list}'\n")
    message(FATAL_ERROR "--graphics-apis ${bad_list} was not refused (${result}):\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${BUILDER}" --graphics-apis metal,gles3 --single-level "${WORK}/bundle"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
# Every shader's Metal programs are written and checked quietly.
if(NOT output STREQUAL "Wrote the player data into ${WORK}/bundle/Data\n")
  message(FATAL_ERROR "korva-build-data said more than where it wrote:\n${output}")
endif()

execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 2
  --save-frames "${WORK}/metal" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player on Metal failed (${result}):\n${output}")
endif()
string(FIND "${output}" "\nInitializing Metal device caps: Korva Metal stand-in (lavapipe)\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "the Metal device's start-up line is missing:\n${output}")
endif()
if(EXISTS "${WORK}/metal/frame-00002.png")
  message(FATAL_ERROR "a third frame was saved")
endif()
foreach(problem "could not be loaded" "binary shader data" "shader compiler platform" "Metal: " "Metal programs"
    "Vulkan validation")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player on Metal reported '${problem}':\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/metal" 2 750 1334 49 77 121 255 drawn RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved Metal frames are wrong:\n${output}")
endif()
message(STATUS "${output}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env VK_ICD_FILENAMES=/nonexistent
  "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --renderer metal --frames 2
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "korva-player --renderer metal without a Vulkan driver exited with ${result}, not 1:\n${output}")
endif()
string(FIND "${output}" "Metal device creation failed: no Vulkan driver" position)
string(FIND "${output}" "gfx device intialization failed" failed)
if(position EQUAL -1 OR NOT failed GREATER position)
  message(FATAL_ERROR "the missing driver is not reported:\n${output}")
endif()

# The Metal run drives its device from the render thread (-force-gfx-mt 1): the frames chosen for saving must be the
# ones presented there. The fall-through run has no Vulkan driver and names no renderer.
set(arguments_metal --renderer metal -force-gfx-mt 1)
set(arguments_gles3 --renderer gles3)
set(arguments_fallthrough)
set(environment_fallthrough VK_ICD_FILENAMES=/nonexistent)
set(saved_frames 0)
foreach(frame RANGE 10 230 10)
  string(APPEND saved_frames ",${frame}")
endforeach()
foreach(run metal gles3 fallthrough)
  file(REMOVE_RECURSE "${WORK}/output-${run}")
  file(COPY "${WORK}/output/" DESTINATION "${WORK}/output-${run}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment_${run}} "${PLAYER}" --bundle "${WORK}/bundle"
    --output "${WORK}/output-${run}" ${arguments_${run}} --frames 240 --fixed-dt 0.0166667 --unpaced --taps "${TAPS}"
    --save-frames "${WORK}/level-${run}" --save-frames-at ${saved_frames} --draw-saved-frames-only
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player's ${run} run of the level failed (${result}):\n${output}")
  endif()
  # The test runs under Vulkan's validation layer (KORVA_METAL_VALIDATION=1): a message it reports fails the run.
  string(FIND "${output}" "Vulkan validation" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the ${run} run of the level reported a Vulkan validation message:\n${output}")
  endif()
  if(run STREQUAL "metal" AND NOT output MATCHES "GfxDevice: creating device client; threaded=1\n")
    message(FATAL_ERROR "the Metal run of the level did not start its render thread:\n${output}")
  endif()
  if(run STREQUAL "fallthrough")
    string(FIND "${output}" "\nMetal device unavailable, trying OpenGL ES 3\n" position)
    string(FIND "${output}" "OPENGL LOG: Creating OpenGL ES 3.2 graphics device" gles)
    if(position EQUAL -1 OR NOT gles GREATER position)
      message(FATAL_ERROR "the fall-through to OpenGL ES 3 is missing:\n${output}")
    endif()
  endif()
endforeach()
# After the fall-through the level is drawn by OpenGL ES 3 as when it is chosen.
execute_process(COMMAND "${CHECKER}" --compare --across-apis "${WORK}/level-fallthrough" "${WORK}/level-gles3" RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the frames after the fall-through are not those of OpenGL ES 3:\n${output}")
endif()
execute_process(COMMAND "${CHECKER}" --compare --across-apis "${WORK}/level-metal" "${WORK}/level-gles3" RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Metal frames of the level are not those of OpenGL ES 3:\n${output}")
endif()
message(STATUS "${output}")
file(REMOVE_RECURSE "${WORK}/first" "${WORK}/last")
file(MAKE_DIRECTORY "${WORK}/first" "${WORK}/last")
file(COPY_FILE "${WORK}/level-metal/frame-00000.png" "${WORK}/first/frame-00000.png")
file(COPY_FILE "${WORK}/level-metal/frame-00120.png" "${WORK}/last/frame-00000.png")
set(too_far "frame-00000.png: [0-9.]+ % of the pixels within 3, mean channel difference [0-9.]+: too far apart\n")
korva_compare_frames(1 "${too_far}" --across-apis "${WORK}/first" "${WORK}/last")
# The second control: a bundle whose colour shader draws constant magenta on Metal (the builder's test switch) gives
# a first frame that fails the comparison with the OpenGL ES run's first frame.
execute_process(COMMAND "${BUILDER}" --graphics-apis metal,gles3 --metal-constant-colour --single-level "${WORK}/magenta-bundle"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data --metal-constant-colour failed (${result}):\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}/output-magenta" "${WORK}/magenta" "${WORK}/gles3-first")
file(COPY "${WORK}/output/" DESTINATION "${WORK}/output-magenta")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/magenta-bundle" --output "${WORK}/output-magenta" --renderer metal
  --frames 1 --fixed-dt 0.0166667 --unpaced --taps "${TAPS}" --save-frames "${WORK}/magenta"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player on the constant-colour bundle failed (${result}):\n${output}")
endif()
file(MAKE_DIRECTORY "${WORK}/gles3-first")
file(COPY_FILE "${WORK}/level-gles3/frame-00000.png" "${WORK}/gles3-first/frame-00000.png")
korva_compare_frames(1 "${too_far}" --across-apis "${WORK}/magenta" "${WORK}/gles3-first")
