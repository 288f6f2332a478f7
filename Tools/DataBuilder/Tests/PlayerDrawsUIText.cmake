# The UI text check bundle played headless for eight frames with taps on frames 3 and 5, its frames saved: a text
# label in the built-in font, white, size 48, at the top left of an overlay canvas (400 x 80, (0, 1254) to
# (400, 1334) from the lower left of the 750 x 1334 screen) over the camera's clear colour (49, 77, 121). It shows
# "Korva 0" until the first tap, then "Korva 1", then "Korva 2": frames that show the same string are identical,
# and the strings differ only in the last digit's cell. The check script logs each frame's string and how many
# glyphs the font's texture holds: each character once ("Korva 0" is seven, space included), packed when first drawn.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-text-check)
file(WRITE "${WORK}/taps.txt" "3 tap 500 900\n5 tap 500 900\n")
play_check_bundle(8 output --taps "${WORK}/taps.txt")
string(REGEX MATCHALL "UI text check: [^\n]*" lines "${output}")
set(expected
  "UI text check: frame 0 shows 'Korva 0', 0 glyphs packed" "UI text check: frame 1 shows 'Korva 0', 7 glyphs packed"
  "UI text check: frame 2 shows 'Korva 0', 7 glyphs packed" "UI text check: frame 3 shows 'Korva 1', 7 glyphs packed"
  "UI text check: frame 4 shows 'Korva 1', 8 glyphs packed" "UI text check: frame 5 shows 'Korva 2', 8 glyphs packed"
  "UI text check: frame 6 shows 'Korva 2', 9 glyphs packed" "UI text check: frame 7 shows 'Korva 2', 9 glyphs packed")
list(JOIN expected ";" expected)
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "Error" "is missing" "Unable to find" "could not be loaded" "Failed" "not finite"
    "Material doesn't have")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
# The last digit's cell: from the end of "Korva " to past the digit, the label's full height.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 8 750 1334 49 77 121 255 text 0,1254,400,1334 150,1254,195,1334
  "0,1,2/3,4/5,6,7" RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
endif()
message(STATUS "${checked}")
