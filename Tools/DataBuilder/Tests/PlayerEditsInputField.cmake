# The input field check bundle played headless for ten frames with a scripted on-screen keyboard, only frames 1, 5
# and 9 drawn and saved. A tap on the field at frame 2 selects it and opens the keyboard with the field's limit of
# 8 characters; at frame 4 the user types "abcdefghij" (the keyboard keeps "abcdefgh"), at frame 5 selects "cde",
# at frame 6 pastes "WXYZ" over it (cut to "WXY", what fits the limit, the keyboard's caret after it) and at frame 7
# presses Done, which ends editing and closes the keyboard. The check script logs the field's value-changed and edit-end events with their
# values and every change of the field's state. The field's label is white text in the built-in font, size 48, over
# a fully transparent image, the field (100, 617) to (650, 717) from the lower left of the 750 x 1334 screen: frame 1
# holds only the camera's clear colour (49, 77, 121), frames 5 and 9 white glyphs inside the field only, and they
# differ only where "cde" became "WXY".
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-input-check)
file(WRITE "${WORK}/taps.txt" "2 tap 375 667\n4 keyboard-type \"abcdefghij\"\n5 keyboard-select 2 3\n"
                              "6 keyboard-paste \"WXYZ\"\n7 keyboard-done\n")
play_check_bundle(10 output --taps "${WORK}/taps.txt" --save-frames-at 1,5,9 --draw-saved-frames-only)
string(REGEX MATCHALL "UI input check: [^\n]*" lines "${output}")
set(expected
  "UI input check: frame 0 not editing, caret 0..0, label shows ''"
  "UI input check: frame 2 editing, keyboard selects 0+0, caret 0..0, label shows ''"
  "UI input check: frame 4 value changed to 'abcdefgh'"
  "UI input check: frame 4 editing, keyboard selects 8+0, caret 8..8, label shows 'abcdefgh'"
  "UI input check: frame 5 editing, keyboard selects 2+3, caret 8..8, label shows 'abcdefgh'"
  "UI input check: frame 6 value changed to 'abWXYfgh'"
  "UI input check: frame 6 editing, keyboard selects 5+0, caret 8..8, label shows 'abWXYfgh'"
  "UI input check: frame 7 edit ended with 'abWXYfgh'"
  "UI input check: frame 7 not editing, caret 0..0, label shows 'abWXYfgh'")
list(JOIN expected ";" expected)
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "Error" "is missing" "Unable to find" "could not be loaded" "Failed" "ignored")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
# The checker reads frames from 0: each check gets a folder of its frames renumbered.
function(check_saved_frames folder)
  file(REMOVE_RECURSE "${WORK}/${folder}")
  set(index 0)
  foreach(frame IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy "${WORK}/frames/frame-0000${frame}.png"
                            "${WORK}/${folder}/frame-0000${index}.png" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "frame ${frame} was not saved")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
check_saved_frames(empty 1)
check_saved_frames(typed 5 9)
# Frame 1: nothing but the clear colour (the empty label draws nothing, the transparent image leaves it as it is).
# Frames 5 and 9: the label's glyphs inside the field and nothing outside it; they differ from the end of "ab"
# ("cde" became the wider "WXY", which moves "fgh") to the field's right edge.
foreach(check "empty;1" "typed;2;text;100,617,650,717;155,617,650,717;0/1")
  list(POP_FRONT check folder count)
  execute_process(COMMAND "${CHECKER}" "${WORK}/${folder}" ${count} 750 1334 49 77 121 255 ${check}
    RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames (${folder}) are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()
