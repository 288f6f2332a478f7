# The splash check bundle (korva-build-data --splash-check: the game's first level behind the start-up splash
# screen with the engine logo alone) played headless on a virtual clock of 1/60 s per frame. Only the checked frames
# are drawn and saved: frame 30 (0.5 s, the logo fading in, alpha 30 / 60 / 0.8), and every third frame from 72
# (1.2 s, the logo starting to fade out) to 237, through the background's fade (2.0 s to 2.5 s, held while the
# first scene still loads) up to the first level. korva-check-splash-frames compares frame 30 with the logo's mark
# scaled as the splash screen places it, checks that the brightness never rises until the first level shows and
# that the level shows no earlier than frame 150 (2.5 s). Nothing may report an error or a missing shader.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-splash-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --splash-check)
set(saved 30)
foreach(frame RANGE 72 237 3)
  string(APPEND saved ",${frame}")
endforeach()
play_check_bundle(240 output --unpaced --fixed-dt 0.0166667 --save-frames-at ${saved} --draw-saved-frames-only)
foreach(problem "Exception" "damaged" "is missing" "Unable to" "could not be loaded" "not valid" "failed to compile" "Failed")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 30 0.625 72-237,3 150 RESULT_VARIABLE result
  OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the splash screen's frames are wrong:\n${checked}")
endif()
file(REMOVE_RECURSE "${WORK}/frames")

# The second run: the instancing check bundle (korva-build-data --instancing-check: 200 crates of one material with
# instancing on) with the device's instanced draws logged ("-log-instanced-draws 1"). Only frame 2 is drawn: its
# crates must be exactly one instanced draw of all 200.
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --instancing-check)
play_check_bundle(3 output --unpaced --fixed-dt 0.0166667 --save-frames-at 2 --draw-saved-frames-only
  -log-instanced-draws 1)
foreach(problem "Exception" "damaged" "is missing" "Unable to" "could not be loaded" "not valid" "failed to compile" "Failed")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the instancing run reported '${problem}':\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "GfxDevice: instanced draw of [^\n]*" draws "${output}")
if(NOT draws STREQUAL "GfxDevice: instanced draw of 200 instances, 36 indices")
  message(FATAL_ERROR "the crates were not one instanced draw of 200: '${draws}'\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
