# The jumper's pose clips and controller in the built data: the fixture's bundle carries them in "resources.assets" (the level
# manager loads "Characters/Jumper0", whose dependencies include them), and a second bundle is built without them.
# korva-player plays the jump's taps for 30 frames on both, and on the bundle with clips a second time; loading the clips
# must report no missing or damaged data and no clip error. The model's Animator writes the controller's pose into the
# jumper's bones: until the first tap (frame 10) the default state holds the rest pose (the model's own pose), so those
# frames equal the run without clips; after the tap the bar catch bends the spine, which moves the pin point the
# catch holds and so shifts the body, so frame 15 differs; and the two runs with clips are equal byte for byte (the
# evaluation is deterministic).
# Arguments: BUILDER, PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(taps "${WORK}/pose-clip-taps.txt")
file(WRITE "${taps}" "10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n74 tap 500 300\n")

file(REMOVE_RECURSE "${WORK}/bundle-without-clips")
build_game_data("${WORK}/bundle-without-clips" --single-level --without-pose-clips)
file(SIZE "${WORK}/bundle/Data/resources.assets" with_size)
file(SIZE "${WORK}/bundle-without-clips/Data/resources.assets" without_size)
if(NOT with_size GREATER without_size)
  message(FATAL_ERROR "the fixture's resources (${with_size} bytes) are not larger than those without clips (${without_size})")
endif()

foreach(run with without again)
  if(NOT run STREQUAL "without")
    set(bundle bundle)
  else()
    set(bundle bundle-without-clips)
  endif()
  file(REMOVE_RECURSE "${WORK}/clips-${run}" "${WORK}/clips-${run}-frames")
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/clips-${run}")
  execute_process(COMMAND "${PLAYER}" --bundle ${bundle} --output "${WORK}/clips-${run}" --frames 30 --taps "${taps}"
                          --unpaced --fixed-dt 0.0166667 --save-frames "${WORK}/clips-${run}-frames"
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player on the bundle ${run} clips exited with ${result}:\n${output}")
  endif()
  foreach(error "Exception" "is missing!" "is corrupted" "Animation Clip" "muscle clip" "Animator Controller" "Avatar")
    string(FIND "${output}" "${error}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "korva-player on the bundle ${run} clips reported '${error}':\n${output}")
    endif()
  endforeach()
  expect_contains("${output}" "Korva.Game: attempt at jump 0, 3 attempts left\n" "korva-player on the bundle ${run} clips")
endforeach()

file(GLOB with_frames RELATIVE "${WORK}/clips-with-frames" "${WORK}/clips-with-frames/*.png")
file(GLOB without_frames RELATIVE "${WORK}/clips-without-frames" "${WORK}/clips-without-frames/*.png")
list(LENGTH with_frames frame_count)
if(NOT frame_count EQUAL 30)
  message(FATAL_ERROR "the run with clips saved ${frame_count} frames, not 30")
endif()
if(NOT with_frames STREQUAL without_frames)
  message(FATAL_ERROR "the runs saved different frame files:\n${with_frames}\n${without_frames}")
endif()
function(frames_differ first second frame result)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/clips-${first}-frames/${frame}"
                          "${WORK}/clips-${second}-frames/${frame}" RESULT_VARIABLE different)
  set(${result} ${different} PARENT_SCOPE)
endfunction()
foreach(frame frame-00000.png frame-00005.png frame-00010.png)
  frames_differ(with without ${frame} different)
  if(different)
    message(FATAL_ERROR "the rest pose's ${frame} differs between the runs with and without the pose clips")
  endif()
endforeach()
frames_differ(with without frame-00015.png different)
if(NOT different)
  message(FATAL_ERROR "the frame after the catch shows no pose: it equals the run without the pose clips")
endif()
foreach(frame IN LISTS with_frames)
  frames_differ(with again ${frame} different)
  if(different)
    message(FATAL_ERROR "the frame ${frame} differs between two runs with the pose clips")
  endif()
endforeach()
