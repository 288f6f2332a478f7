# The colour effects check bundle played headless for 27 frames with taps on frames 3, 6, 9, ..., 24, its frames
# saved: black squares (a 4 x 4 checkerboard from (175, 467) to (575, 867) whose lower left square is black, and a
# bar from (100, 1100) to (300, 1140)) over the camera's orange clear colour (255, 128, 64).
# - Frames 0 to 2 go through grayscale: the orange turns into its luminance grey (0.299 x 255 + 0.587 x 128 +
#   0.114 x 64 = 158.7; whether the device stores 158 or 159 does not matter here, frame 2 is the reference).
# - The first tap adds a vignette of intensity 0.5 (strength 1 / (1 - 0.5) - 1 = 1) without aberration: frames 4 and
#   5 are frame 2 darkened by 1 / (1 + r^2), r^2 being 0 in the middle and 1 in the corners, grey throughout.
# - The second tap switches to the curves correction with its default curves and saturation 0. The default curves
#   run from (0, 0) to (1, 1) with flat tangents, mapping x to 3x^2 - 2x^3: the lookup holds 255, 128 and 40 for the
#   orange's channels, whose luminance 0.299 x 255 + 0.587 x 128 + 0.114 x 40 = 155.9 is stored 156 (frames 7, 8).
# - The third tap switches to the luminance edge detection: frames 10 and 11 show the orange and black again, with a
#   black line one pixel wide along the outside of every square's edge.
# - The fourth tap switches to the lookup correction with its identity volume (16 cubed, ARGB texels): frames 13 and
#   14 show the orange and black unchanged, which they only do when the volume's channels are read in their order.
# - The fifth tap switches to the ramp correction with the colour ramp (texel x holds 255 - x, x, x / 2, clamped at
#   the ends): black turns red (255, 0, 0) and the orange (0, 128, 32) (blue reads 3/4 of the way from 31 to 32) in
#   frames 16 and 17.
# - The sixth tap switches to the tonemapping's reciprocal operator x / (1 + x) of x = 2 c: the orange becomes
#   (2/3, 1.004/2.004, 0.502/1.502) = (170, 127.75, 85.2) in 8 bits (170, 128, 85), black stays black (frames 19, 20).
# - The seventh tap switches to the camera motion blur (velocity reconstruction): the camera does not move, so frames
#   22 and 23 show the orange and black unchanged.
# - The eighth tap switches to the depth of field's focus display with the focal plane on the squares: the squares,
#   in focus, are tinted half-way to (0.8, 0.4, 0), that is (102, 51, 0); the clear colour at the far plane is out of
#   focus and keeps its orange (frames 25, 26).
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --effects-colour-check)
set(taps "")
foreach(frame 3 6 9 12 15 18 21 24)
  string(APPEND taps "${frame} tap 500 900\n")
endforeach()
file(WRITE "${WORK}/taps.txt" "${taps}")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 27 --taps "${WORK}/taps.txt"
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
string(REGEX MATCHALL "Effects check: [^\n]*" lines "${output}")
if(NOT "${lines}" STREQUAL
    "Effects check: tap on frame 3: stage 1;Effects check: tap on frame 6: stage 2;Effects check: tap on frame 9: stage 3;\
Effects check: tap on frame 12: stage 4;Effects check: tap on frame 15: stage 5;Effects check: tap on frame 18: stage 6;\
Effects check: tap on frame 21: stage 7;Effects check: tap on frame 24: stage 8")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of the eight stage changes\n\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to" "could not be loaded" "GLSL" "error:" "Creation of internal variant"
    "shader compiler platform" "binary shader data" "Failed setting material" "Korva/Effects" "not supported"
    "cannot be drawn" "Invalid pass")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
# The squares, bar first (not symmetric top to bottom, so a frame stored upside down fails on it).
set(black "0,0,0,255")
set(squares "100,1100,300,1140=${black}")
foreach(row 0 1 2 3)
  foreach(column 0 1 2 3)
    math(EXPR parity "(${row} + ${column}) % 2")
    if(parity EQUAL 0)
      math(EXPR x0 "175 + 100 * ${column}")
      math(EXPR y0 "467 + 100 * ${row}")
      math(EXPR x1 "${x0} + 100")
      math(EXPR y1 "${y0} + 100")
      list(APPEND squares "${x0},${y0},${x1},${y1}=${black}")
    endif()
  endforeach()
endforeach()
# Around the lower left square (175, 467)-(275, 567): the pixel just outside its left edge is an edge (black), the
# one beyond it keeps the orange; likewise below its bottom edge and right of the bar.
set(orange "255,128,64,255")
# The squares once more in the ramp's red.
string(REPLACE "${black}" "255,0,0,255" red_squares "${squares}")
# The squares in the focus display's tint.
string(REPLACE "${black}" "102,51,0,255" focus_squares "${squares}")
set(edges "174,517=${black}" "173,517=${orange}" "225,466=${black}" "225,465=${orange}" "300,1120=${black}" "301,1120=${orange}"
  "500,300=${orange}" "225,517=${black}")
foreach(check "255 128 64 255;vignette;4;5;2;1" "156 156 156 255;rects;7;8;${squares}"
    "255 128 64 255;rects;10;11;${squares}" "255 128 64 255;pixels;10;11;${edges}" "255 128 64 255;rects;13;14;${squares}"
    "0 128 32 255;rects;16;17;${red_squares}" "170 128 85 255;rects;19;20;${squares}" "255 128 64 255;rects;22;23;${squares}"
    "255 128 64 255;rects;25;26;${focus_squares}")
  list(GET check 0 clear)
  list(REMOVE_AT check 0)
  separate_arguments(clear)
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 27 750 1334 ${clear} ${check} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()
