# The UI world check bundle played headless for five frames with a tap on frame 2, its frames saved. The camera at
# (0, 0, -10) sees, over its clear colour (49, 77, 121) on the 750 x 1334 screen, the world canvas's green image 5
# units ahead as the square (144, 436)-(606, 898), and the black box 2.5 units ahead over (139, 384)-(375, 950). The
# box is opaque and nearer, and the canvas is drawn with the scene's depth test, so the image's left half is black
# and its right half green; the overlay canvas's blue rectangle (320, 700)-(430, 760) lies over both. Pixels are
# sampled away from edges. A script's OnGUI runs in the frame's GUI passes and draws a box of the built-in GUI skin at
# (10, 10, 200, 60) (GUI points from the top left): the box texture's grey frame one pixel wide around its dark fill,
# stretched with fixed borders, exactly over (10, 10)-(209, 69), and the text "GUI" at the top centre in the default
# font, whose fully covered glyph pixels (the stem of the I, the bar of the G) are the style's text colour; the clear
# colour just outside. Rows here count from the bottom (y = 1333 - GUI y).
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-world-check)
file(WRITE "${WORK}/taps.txt" "2 tap 100 40\n")
play_check_bundle(5 output --taps "${WORK}/taps.txt")
# The GUI counter's OnGUI runs twice a frame on display 0 (the layout pass, then the repaint after the overlay
# canvases); its update logs the counts since the last update by the type of the event current in each run. The
# touch is the mouse: its begin queues a mouse-down inside the box for frame 2's pre-update, its end a mouse-up for
# frame 3's and a second one off the screen, outside the GUI's clip, which the script sees as ignored; the script
# itself queues a key-down event in the first pre-update after its start (frame 0's). Each queued event gets its own
# layout pass first.
string(REGEX MATCHALL "UI world check: [^\n]*" lines "${output}")
set(expected
  "UI world check: frame 0 after 2 OnGUI runs: 1 layout, 0 repaint, 0 mouse down, 0 mouse up, 0 ignored, 1 key down"
  "UI world check: frame 1 after 2 OnGUI runs: 1 layout, 1 repaint, 0 mouse down, 0 mouse up, 0 ignored, 0 key down"
  "UI world check: mouse down at GUI point (100, 40)"
  "UI world check: frame 2 after 4 OnGUI runs: 2 layout, 1 repaint, 1 mouse down, 0 mouse up, 0 ignored, 0 key down"
  "UI world check: frame 3 after 6 OnGUI runs: 3 layout, 1 repaint, 0 mouse down, 1 mouse up, 1 ignored, 0 key down"
  "UI world check: frame 4 after 2 OnGUI runs: 1 layout, 1 repaint, 0 mouse down, 0 mouse up, 0 ignored, 0 key down")
list(JOIN expected ";" expected)
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "Error" "is missing" "Unable to find" "could not be loaded" "doesn't have" "exhausted")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
set(green "0,255,0,255")
set(black "0,0,0,255")
set(blue "0,0,255,255")
set(clear "49,77,121,255")
set(box_frame "110,110,110,255")
set(box_fill "38,38,38,255")
set(box_text "230,230,230,255")
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 5 750 1334 49 77 121 255 pixels 0 4
  "500,667=${green}" "500,470=${green}" "580,860=${green}" "250,667=${black}" "160,860=${black}" "250,410=${black}"
  "250,930=${black}" "340,730=${blue}" "410,730=${blue}" "60,60=${clear}" "700,667=${clear}" "375,1000=${clear}"
  "500,420=${clear}" "10,1323=${box_frame}" "209,1264=${box_frame}" "20,1283=${box_fill}" "200,1273=${box_fill}"
  "121,1293=${box_fill}" "121,1311=${box_text}" "103,1310=${box_text}" "9,1324=${clear}" "210,1263=${clear}"
  "215,1293=${clear}" RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${checked}\n${output}")
endif()
message(STATUS "${checked}")
