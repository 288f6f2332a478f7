# The shell's services on the tests' bundle. The on-screen keyboard driven by the event script: the smoke-test
# script opens a keyboard with a limit of 8 characters at its tenth update; the script types, pastes past the limit
# and presses Done, and the smoke test logs what the engine reads back; a keyboard line without an open keyboard is
# reported and ignored. A scripted position reaches the engine in the frame of its tick (the engine counts frames
# from 1), and a failure of the location service sets both of its statuses to 3. The device profile: its screen is
# the one the scripts see; a bad line stops the run before the engine starts. A second screen: connected at tick 2, given its surface when the smoke test asks for its size
# in that tick's update, presented after the main display (its frames saved as display-1-frame-NNNNN.png at its own
# size) until it is disconnected at tick 6.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --smoke-test)
file(WRITE "${WORK}/keyboard.txt" "2 keyboard-done\n5 location 60.1699 24.9384 12.5 5 8\n7 location-failed\n12 keyboard-type \"hello\"\n"
                                  "13 keyboard-paste \" world\"\n14 keyboard-done\n")
file(WRITE "${WORK}/device.txt" "# an iPhone X\nModel=iPhone10,3\nScreenWidth=1125\nScreenHeight=2436\nScreenScale=3\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 18 --unpaced --no-graphics
                        --taps "${WORK}/keyboard.txt" --device "${WORK}/device.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player exited ${result}:\n${output}")
endif()
set(rest "${output}")
foreach(line "SmokeTestBehaviour: platform 8, screen 1125x2436, main display 1125x2436,"
             "korva-player: 'keyboard-done' without an open keyboard is ignored\n"
             "SmokeTestBehaviour: location 60.1699 24.9384 12.5 (accuracy 5.0, 8.0) in frame 6\n"
             "SmokeTestBehaviour: location status 3, heading status 3 in frame 8\n"
             "SmokeTestBehaviour: keyboard opened in frame "
             "SmokeTestBehaviour: keyboard text 'hello wo', status 1 in frame ")
  string(FIND "${rest}" "${line}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "'${line}' missing or out of order:\n${output}")
  endif()
  string(LENGTH "${line}" length)
  math(EXPR position "${position} + ${length}")
  string(SUBSTRING "${rest}" ${position} -1 rest)
endforeach()

file(WRITE "${WORK}/bad-device.txt" "ScreenWidth=1125\nColour=blue\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 1 --no-graphics
                        --device "${WORK}/bad-device.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2 OR NOT output STREQUAL "korva-player: ${WORK}/bad-device.txt:2: unknown key 'Colour'\n")
  message(FATAL_ERROR "a bad device profile: exit ${result}, not 2, or other output:\n${output}")
endif()

file(WRITE "${WORK}/screens.txt" "2 event screen-connect 2 1280 720 1\n6 event screen-disconnect 2\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 9 --unpaced
                        --taps "${WORK}/screens.txt" --save-frames "${WORK}/frames"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "SmokeTestBehaviour: display 1 renders at 1280x720 in frame " position)
if(NOT result EQUAL 0 OR position EQUAL -1)
  message(FATAL_ERROR "the second screen: exit ${result}, or its size was not logged:\n${output}")
endif()
file(GLOB main_frames "${WORK}/frames/frame-*.png")
file(GLOB display_frames "${WORK}/frames/display-1-frame-*.png")
list(LENGTH main_frames main_count)
list(LENGTH display_frames display_count)
# Presented in ticks 2 to 5: from the update that asked for its size to the tick before the disconnection.
if(NOT main_count EQUAL 9 OR NOT display_count EQUAL 4)
  message(FATAL_ERROR "the second screen: ${main_count} main frames and ${display_count} of display 1, not 9 and 4")
endif()
# The PNG header's width and height.
file(READ "${WORK}/frames/display-1-frame-00003.png" header OFFSET 16 LIMIT 8 HEX)
if(NOT header STREQUAL "00000500000002d0")
  message(FATAL_ERROR "display 1's frame is not 1280 x 720 (header ${header})")
endif()
