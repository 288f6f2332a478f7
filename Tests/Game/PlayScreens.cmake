# What the player sees on every screen, in frames saved from runs of the fixture's game bundle at a fixed frame time
# (only the saved frames are drawn): every active button of the data builder's button table on each screen shows its
# picture or its caption, not one flat colour (korva-print-game-buttons lists the table; korva-check-game-frames
# "face" checks each rectangle); the splash shows its picture and the welcome pop-up its text; the jumper shows its
# head, torso, arms and legs; the bars' shadows are unbroken; and the first jump of each of the eight levels looks
# unlike every other's.
# Runs: a first start from an empty output folder (the splash, the welcome pop-up, then the menu's pages, each tapped
# on its tab button, and the level picture's mode panel); level 1 played to its results (Tests/Game/level1.taps);
# level 1's four deaths to the game over panel (Tests/Game/buttons.taps); and each level's first attempt, picked with
# the next-level arrow on a menu with every level unlocked.
# Arguments: PLAYER, CHECKER (korva-check-game-frames), BUTTONS (korva-print-game-buttons), WORK (scratch folder),
# GAME_RUNS (the game runs' fixture folder), LEVEL_TAPS (level1.taps), BUTTON_TAPS (buttons.taps).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
set(seen_keys "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")

# Plays `run` for `frames` frames with the preferences `keys` (none: a first start), the taps file `taps` (none: no
# taps) and saves the frames of `frames_at` into WORK/<run>.
function(play run frames keys taps frames_at)
  if(keys)
    file(WRITE "${WORK}/${run}/output/Library/Preferences/UserDefaults.txt" "${keys}")
  endif()
  set(tap_arguments "")
  if(taps)
    set(tap_arguments --taps "${taps}")
  endif()
  execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${WORK}/${run}/output" --frames ${frames}
                          ${tap_arguments} --unpaced --fixed-dt 0.0153846 --save-frames "${WORK}/${run}"
                          --save-frames-at ${frames_at} --draw-saved-frames-only
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player (${run})")
  set(played_output "${output}" PARENT_SCOPE)
endfunction()

function(frame_path run frame out_var)
  string(LENGTH "${frame}" digits)
  math(EXPR padding "5 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  set(${out_var} "${WORK}/${run}/frame-${zeros}${frame}.png" PARENT_SCOPE)
endfunction()

function(check_frame run frame)
  frame_path(${run} ${frame} path)
  execute_process(COMMAND "${CHECKER}" "${path}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${run} frame ${frame} is wrong:\n${checked}")
  endif()
  message(STATUS "${run} frame ${frame}:\n${checked}")
endfunction()

# The "face" checks of the active buttons of `screen` under the parents in ARGN (at least 30 pixels of a picture or
# a text in each), but those named in `skipped`, into `out_var`.
execute_process(COMMAND "${BUTTONS}" RESULT_VARIABLE result OUTPUT_VARIABLE button_table)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-print-game-buttons failed (${result})")
endif()
string(REPLACE "\n" ";" button_rows "${button_table}")
function(button_faces screen skipped out_var)
  set(checks "")
  foreach(row IN LISTS button_rows)
    string(REPLACE "|" ";" fields "${row}")
    list(LENGTH fields count)
    if(NOT count EQUAL 5)
      continue()
    endif()
    list(GET fields 0 row_screen)
    list(GET fields 1 parent)
    list(GET fields 2 name)
    list(GET fields 3 rect)
    list(GET fields 4 active)
    list(FIND ARGN "${parent}" wanted)
    list(FIND skipped "${name}" skip)
    if(row_screen STREQUAL screen AND NOT wanted EQUAL -1 AND skip EQUAL -1 AND active)
      string(REGEX REPLACE "([0-9]+)\\.[0-9]+" "\\1" rect "${rect}")
      list(APPEND checks face ${rect} 30)
    endif()
  endforeach()
  if(NOT checks)
    message(FATAL_ERROR "no button of ${screen} under ${ARGN} to check")
  endif()
  set(${out_var} ${checks} PARENT_SCOPE)
endfunction()

# The first start: the splash at full strength (frame 130), the welcome pop-up after the overlay's fade (330), then,
# once its close button (375, 234) is tapped, the menu's pages, each 35 frames after its tab button's tap (the slide
# is over): the level page (340), settings (380), upgrades (420), characters (460), then the level page's mode panel
# (515). The previous-level arrow is hidden on the first level.
file(WRITE "${WORK}/first-start.taps"
  "332 tap 375 234\n345 tap 94 1269\n385 tap 468 1269\n425 tap 655 1269\n465 tap 281 1269\n505 tap 375 484\n")
play(first-start 516 "" "${WORK}/first-start.taps" 130,330,340,380,420,460,515)
check_frame(first-start 130 face 0,0,750,1334 100000)
button_faces(menu "" welcome_buttons "Welcome Popup")
check_frame(first-start 330 white 70,1155,680,1245 300 white 70,1250,680,1310 200 ${welcome_buttons})
button_faces(menu "Previous Level Arrow" level_page "Tab Page 1" "Menu Panel" "Canvas")
check_frame(first-start 340 ${level_page} white 175,664,260,696 20 white 380,664,475,696 20)
foreach(page_frame "0:380" "2:420" "3:460")
  string(REPLACE ":" ";" page_frame "${page_frame}")
  list(GET page_frame 0 page)
  list(GET page_frame 1 frame)
  button_faces(menu "" page_buttons "Tab Page ${page}")
  check_frame(first-start ${frame} ${page_buttons})
endforeach()
# The mode panel's three goals read at the phone's size: their text covers the goal rows' rectangle as a 26 point
# text does on their dark card (an 18 point text covers half of it).
# The characters page shows each character's figure on its button: more than its caption unlike the button's colour
# (a caption alone leaves about 200 pixels), and lit shades of the character's own colour, so the tiles differ
# (the two grey characters' shades also match the locked buttons' grey: their figures are seen by the first count).
set(character_colours 0.9,0.35,0.15 0.2,0.45,0.9 0.95,0.8,0.2 0.7,0.25,0.8 0.15,0.75,0.75 0.9,0.9,0.9 0.85,0.2,0.3
    0.35,0.35,0.4 0.95,0.5,0.7)
set(character_tiles "")
set(left 10)
foreach(colour IN LISTS character_colours)
  math(EXPR right "${left} + 74")
  list(APPEND character_tiles face ${left},130,${right},210 600 shade ${colour} ${left},130,${right},210 400)
  math(EXPR left "${left} + 82")
endforeach()
check_frame(first-start 460 ${character_tiles})
button_faces(menu "" mode_buttons "Mode Panel")
check_frame(first-start 515 ${mode_buttons} face 400,440,730,552 3500)

# Level 1: the HUD at the first attempt (345) with the jumper hanging under the bar, the first landing (548), the
# results panel (3300). Rectangles of the jumper's parts in frame 345, each holding lit shades of character 0's
# colour: the left and the right arm (the right one above the bar), the head, the torso and the two legs. The bar's
# shadow below the jumper is one region without holes, and so is the jumper's shadow on the ground around its feet
# from just before the landing to a few frames after it (544 to 556), while its raised arms meet its head: a gap
# between two parts' shadows, or a shadow edge stepping texel by texel into a notch, fails it.
play(level 3301 "${seen_keys}" "${LEVEL_TAPS}" 345,544,548,552,556,3300)
expect_contains("${played_output}" "Korva.Game: level complete, run score 5970, 318 experience" "level 1 to its results")
set(jumper 0.9,0.35,0.15)
button_faces(level "" hud_buttons "Hud")
check_frame(level 345 ${hud_buttons}
  shade ${jumper} 312,774,336,844 200 shade ${jumper} 414,867,434,892 150 shade ${jumper} 350,759,400,819 1000
  shade ${jumper} 345,614,405,724 2000 shade ${jumper} 345,504,368,574 500 shade ${jumper} 383,524,402,584 400
  shadow 18,29,14,0.8,0.8,0.84 30,84,140,244 1000)
foreach(frame 544 548 552 556)
  check_frame(level ${frame} shadow 18,29,14,${jumper} 60,460,480,800 5000)
endforeach()
button_faces(level "" results_buttons "Results Panel")
check_frame(level 3300 ${results_buttons})

# The game over panel and its title after level 1's fourth death (the panel shows at frame 2237, its retry is
# tapped at 2245).
play(game-over 2244 "${seen_keys}i 20 1\nKorva_TrickUnlocked11\n" "${BUTTON_TAPS}" 2243)
button_faces(level "" game_over_buttons "Game Over Panel")
check_frame(game-over 2243 ${game_over_buttons} face 75,1000,675,1120 1000)

# Each level's first attempt, 20 frames after the play button: level 1's from its run above (345), the others from
# the menu's first level page, the next-level arrow (680, 484) pressed once per level, the level picture and the
# play button.
set(unlocked "${seen_keys}")
foreach(level RANGE 1 7)
  string(APPEND unlocked "i 20 1\nKorva_LevelUnlocked${level}1\n")
endforeach()
frame_path(level 345 first_jump_0)
foreach(level RANGE 1 7)
  set(taps "")
  set(frame 300)
  foreach(press RANGE 1 ${level})
    string(APPEND taps "${frame} tap 680 484\n")
    math(EXPR frame "${frame} + 4")
  endforeach()
  math(EXPR picture "${frame} + 4")
  math(EXPR play_press "${frame} + 24")
  math(EXPR first_jump "${frame} + 44")
  math(EXPR frames "${first_jump} + 1")
  string(APPEND taps "${picture} tap 375 484\n${play_press} tap 155 724\n")
  file(WRITE "${WORK}/level-${level}.taps" "${taps}")
  play(level-${level} ${frames} "${unlocked}" "${WORK}/level-${level}.taps" ${first_jump})
  expect_contains("${played_output}" "Korva.Game: level ${level} starts" "the run that picks level ${level}")
  frame_path(level-${level} ${first_jump} path)
  set(first_jump_${level} "${path}")
endforeach()
# On the snow of the fourth level the HUD's white icons read by their dark outlines: each of the three icons its
# first jump shows (two at the left in the mirror button's row, the second trick's at the right) holds at least 1500
# pixels unlike the snow (none but the bar crossing one without the outlines).
check_frame(level-3 356 face 25,617,125,717 1500 face 125,617,225,717 1500 face 625,467,725,567 1500)
foreach(a RANGE 0 6)
  math(EXPR next "${a} + 1")
  foreach(b RANGE ${next} 7)
    execute_process(COMMAND "${CHECKER}" --differ "${first_jump_${a}}" "${first_jump_${b}}" 0.5
                    RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the first jumps of levels ${a} and ${b} look alike:\n${checked}")
    endif()
    message(STATUS "${checked}")
  endforeach()
endforeach()
