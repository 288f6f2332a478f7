# Runs korva-build-data into a fresh bundle, then korva-player for three frames with --save-frames, then checks the
# lighting of the third frame against colours computed without the engine (korva-check-lit-frame): the level's sun
# shining along (-0.3, -1, 0.4) at intensity 1 over flat ambient light of 0.2, and on the jumper the sun's bounce off
# the ground from the level's baked light probes.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --single-level)
# The tutorial and the welcome pop-up count as seen, so that no hint panel covers the level.
file(WRITE "${WORK}/output/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3 --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
# Pixels of the 750 x 1334 frame while the jumper hangs under the first bar at the start of the level, seen by the
# camera on the camera rig: the rig at the jumper's body (0, 5, 0) + (-1.889, 3.49, -2.69), the camera turned by
# (0.3779, 0.2767, -0.1194, 0.8754) with its 60 degree vertical field of view. Each pixel is the projection of a
# point of the scene's description through that camera, worked out by hand from those numbers (not read from a
# frame): lit ground top at (3, 0, 6), (-1, 0, 1.6), (-0.9, 0, 2.45) and (3.5, 0, 1.5) (clear of every shadow and of
# the zone's right marker, which hangs over (1, 2, 0)), sky
# above the ground's far edge (z = 10), three points on the left side of the jumper's body (normal (-0.96, 0, -0.27),
# facing away from the sun) at heights 5.1, 5 and 4.9, three on its front (the body's look is a capsule scaled to
# half-depth 0.125 turned so that its front faces (0.27, 0, -0.96), lit by the sun: (0.034, Y, -0.12) for Y = 5.1, 5
# and 4.9), and the body's shadow on the ground: its centre dropped along the sun's direction, (-1.5, 0, 2), and
# (-1.45, 0, 1.95). Both lie well inside the sun's soft shadow, away from its blended edge: ambient light only there.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00002.png"
    286 542 ground-top
    150 1041 ground-top
    113 954 ground-top
    592 783 ground-top
    375 60 sky
    700 60 sky
    343 678 jumper-unlit
    340 692 jumper-unlit
    343 709 jumper-unlit
    398 664 jumper-lit
    398 681 jumper-lit
    398 697 jumper-lit
    68 1036 ground-shadow
    76 1038 ground-shadow
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the frame is not lit as expected (${result}):\n${output}")
endif()
message(STATUS "${output}")
