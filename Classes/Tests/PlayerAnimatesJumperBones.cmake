# The jumper's Animator end to end: korva-build-data writes the game's bundle twice, with and without the jumper's
# pose clips; a first run marks the tutorial as seen, then korva-player runs each bundle for 12 frames on a fixed
# clock with a tap in frame 4 (the catch of the bar), tracing the jumper's "Spine" bone and, in other runs, its
# "Body" (world position and rotation, hexadecimal floats).
#   - Without pose clips nothing animates the spine: its rotation is the scene's on every frame.
#   - With them the controller's default state holds the rest pose until the tap: the spine's rotation is the scene's
#     and its position the one the game gives the model (the clips' root curves are root motion, which never moves
#     it); the catch's pose then turns it on frames 5 to 7.
#   - The body, whose rotation the physics owns, is never turned by a pose: its rotation is the scene's on every
#     frame of both bundles (the swing starts 0.65 s after the catch, after the last traced frame).
#   - A second run with the pose clips traces the same bytes: the evaluation is deterministic.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")

function(build_bundle folder)
  game_data("${WORK}/${folder}" ${ARGN})
endfunction()

function(trace_bone folder trace bone)
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/run-${trace}")
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/${folder}" --output "${WORK}/run-${trace}" --frames 12
    --fixed-dt 0.0625 --unpaced --no-graphics --taps "${WORK}/catch.taps" --trace-object "${bone}" "${WORK}/${trace}.txt"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player on ${folder} failed (${result}):\n${output}")
  endif()
  file(STRINGS "${WORK}/${trace}.txt" lines)
  list(LENGTH lines count)
  if(NOT count EQUAL 12)
    message(FATAL_ERROR "${trace}: expected 12 trace lines, got ${count}:\n${lines}")
  endif()
  set(positions "")
  set(rotations "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES " position ([^ ]+ [^ ]+ [^ ]+) rotation ([^ ]+ [^ ]+ [^ ]+ [^ ]+)$")
      message(FATAL_ERROR "${trace}: unexpected trace line '${line}'")
    endif()
    list(APPEND positions "${CMAKE_MATCH_1}")
    list(APPEND rotations "${CMAKE_MATCH_2}")
  endforeach()
  set(${trace}_positions "${positions}" PARENT_SCOPE)
  set(${trace}_rotations "${rotations}" PARENT_SCOPE)
endfunction()

build_bundle(still --single-level --without-pose-clips)
build_bundle(posed --single-level)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/posed" --output "${WORK}/tutorial-seen" --frames 30 --fixed-dt 0.0166667
  --unpaced --no-graphics RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's first run failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/catch.taps" "4 tap 500 300\n")
trace_bone(still still Spine)
trace_bone(posed posed Spine)
trace_bone(posed again Spine)
trace_bone(still still_body Body)
trace_bone(posed posed_body Body)
list(GET still_body_rotations 0 body_rotation)
foreach(frame RANGE 0 11)
  foreach(run still_body posed_body)
    list(GET ${run}_rotations ${frame} rotation)
    if(NOT rotation STREQUAL body_rotation)
      message(FATAL_ERROR "${run}: the Body turned on frame ${frame}: '${rotation}', not '${body_rotation}'")
    endif()
  endforeach()
endforeach()

list(GET still_rotations 0 scene_rotation)
foreach(frame RANGE 0 11)
  list(GET still_rotations ${frame} still_rotation)
  if(NOT still_rotation STREQUAL scene_rotation)
    message(FATAL_ERROR "without pose clips the Spine turned on frame ${frame}: '${still_rotation}', not '${scene_rotation}'")
  endif()
endforeach()
foreach(frame RANGE 0 4)
  list(GET still_positions ${frame} still_position)
  list(GET posed_positions ${frame} posed_position)
  if(NOT posed_position STREQUAL still_position)
    message(FATAL_ERROR "the pose moved the Spine on frame ${frame}: '${posed_position}', not '${still_position}'")
  endif()
  list(GET posed_rotations ${frame} posed_rotation)
  if(NOT posed_rotation STREQUAL scene_rotation)
    message(FATAL_ERROR "the rest pose turned the Spine on frame ${frame}: '${posed_rotation}', not '${scene_rotation}'")
  endif()
endforeach()
set(previous "${scene_rotation}")
foreach(frame RANGE 5 7)
  list(GET posed_rotations ${frame} posed_rotation)
  if(posed_rotation STREQUAL previous)
    message(FATAL_ERROR "the pose did not turn the Spine on frame ${frame}: '${posed_rotation}'")
  endif()
  set(previous "${posed_rotation}")
endforeach()
file(READ "${WORK}/posed.txt" first_run)
file(READ "${WORK}/again.txt" second_run)
if(NOT first_run STREQUAL second_run)
  message(FATAL_ERROR "two runs traced different poses:\n${first_run}\n---\n${second_run}")
endif()
