# The ETC2 check bundle played headless twice for 2 frames, frame 1 saved (frame 0 runs as a batch frame and draws
# nothing): once as the device samples the blocks itself, once with --decode-compressed-textures, where the caps
# offer no compressed format and the engine's software decoder turns the blocks into pixels before upload. Both
# frames must show the 16 x 16 ETC2 RGBA8 check texture texel for texel: korva-check-etc2-frame decodes the same
# blocks without the engine and compares every texel's pixel within 2 per channel, and the two frames must be the
# same bytes. Only the second run may print the decoding warning; nothing may report an error or a missing shader.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-etc2-frame -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --etc2-check)
set(warning "RGBA Compressed ETC2 UNorm format is not supported, decompressing texture")
foreach(run "native" "decoded")
  set(extra)
  if(run STREQUAL "decoded")
    set(extra --decode-compressed-textures)
  endif()
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-${run}" --frames 2 --unpaced
    --save-frames "${WORK}/frames-${run}" --save-frames-at 1 --draw-saved-frames-only ${extra}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player (${run}) failed (${result}):\n${output}")
  endif()
  foreach(problem "Exception" "damaged" "is missing" "Unable to" "could not be loaded" "not valid" "No software decoder"
          "failed to compile" "Failed")
    string(FIND "${output}" "${problem}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "the player (${run}) reported '${problem}':\n${output}")
    endif()
  endforeach()
  string(FIND "${output}" "${warning}" position)
  if(run STREQUAL "decoded" AND position EQUAL -1)
    message(FATAL_ERROR "the texture was not decoded by the engine: no '${warning}' in:\n${output}")
  elseif(run STREQUAL "native" AND NOT position EQUAL -1)
    message(FATAL_ERROR "the device that samples ETC2 had the texture decoded:\n${output}")
  endif()
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames-${run}/frame-00001.png" RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} frame does not show the ETC2 check texture:\n${checked}")
  endif()
  message(STATUS "${run}: ${checked}")
endforeach()
file(SHA256 "${WORK}/frames-native/frame-00001.png" native)
file(SHA256 "${WORK}/frames-decoded/frame-00001.png" decoded)
if(NOT native STREQUAL decoded)
  message(FATAL_ERROR "the frame drawn from the engine's decode differs from the device's")
endif()
