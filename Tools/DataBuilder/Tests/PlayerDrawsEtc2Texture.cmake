# The ETC2 check bundle played headless for 2 frames, frame 1 saved (frame 0 runs as a batch frame and draws
# nothing): the quad shows the 16 x 16 ETC2 RGBA8 check texture texel for texel, and korva-check-etc2-frame decodes
# the same blocks without the engine and compares every texel's pixel within 2 per channel. Nothing may report an
# error, a missing shader or a texture format without a decoder.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-etc2-frame -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --etc2-check)
play_check_bundle(2 output --unpaced --save-frames-at 1 --draw-saved-frames-only)
foreach(problem "Exception" "damaged" "is missing" "Unable to" "could not be loaded" "not valid" "No software decoder"
        "failed to compile" "Failed")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00001.png" RESULT_VARIABLE result OUTPUT_VARIABLE checked
  ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frame does not show the ETC2 check texture:\n${checked}")
endif()
message(STATUS "${checked}")
