# Level 1 played end to end from the menu (Tests/Game/level1.taps): korva-build-data writes the game, and korva-player
# starts on the menu with a preferences file holding only the tutorial and welcome keys, at a fixed frame time,
# tracing the jumper's body and logging the Animator's states. The run must exit cleanly after: the level picture and
# the play button load level 1; jump 0 lands with two flips and scores, its model entering the catch, release, trick,
# open-out and landing states as the taps come; the replay button replays that attempt, whose traced segment equals
# the landed one line for line, and the body turned two whole turns in it; one tap on jump 1 lets the swing fall off,
# a death that takes one attempt; jumps 1 to 5 land and the level completes; the results panel's menu button fades
# back to the menu. Then the preferences hold the failed attempt, the best score, player level 2 with one upgrade
# point, and goals 0 and 1 (two double flips) of the level; the local Game Center's record holds the total best the
# menu reported on its return. Four saved frames show the HUD's buttons at the first attempt, the jumper and the score
# after the first landing, the camera following the jumper to jump 1, and the ragdoll after the death
# (CheckGameFrames.cpp); only those four are drawn, the others run as batch frames (drawing every frame on the
# software rasterizer took minutes). The run's processor time per frame and peak RSS are printed.
# Arguments: PLAYER, CHECKER (korva-check-game-frames), TURN_CHECKER (korva-check-trace-turn), WORK (scratch folder),
# TAPS (level1.taps), GAME_RUNS (the game runs' fixture folder: its game-bundle holds the whole game).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")

set(frame_time 0.0153846)
set(frames 3406)
# The frames saved, found in a run that saved every fifth frame and read against the trace of the jumper's body:
# jump 0's attempt starts at frame 342 (the HUD shows its option buttons) and lands at 547; jump 1's first attempt
# starts at 648; the body of jump 1's failed attempt is traced last at frame 1125 and the ragdoll takes its place at
# 1126, so 1159 is 33 frames (0.51 s) later.
set(attempt_frame 345)
set(landed_frame 548)
set(next_jump_frame 651)
set(death_frame 1126)
set(ragdoll_frame 1159)

# The preferences file of the player's user defaults: the tutorial and the welcome pop-up seen.
set(run "${WORK}/run")
file(WRITE "${run}/Library/Preferences/UserDefaults.txt"
  "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${frames} --taps "${TAPS}"
                        --unpaced --fixed-dt ${frame_time} --trace-object Body "${run}/root.trace" --report-cost
                        --log-animator-states
                        --save-frames "${WORK}/frames" --save-frames-at ${attempt_frame},${landed_frame},${next_jump_frame},${ragdoll_frame}
                        --draw-saved-frames-only
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player on level 1")
# The run ends back on the menu.
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the scene the run ends on")

# The game's lines, in order.
landed_jump_lines(jump_lines)
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts"
  "Korva.Game: attempt at jump 0, 3 attempts left" ${jump_lines}
  "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 2 flips"
  "Korva.Game: landing scores 981 points, run score 981"
  "Korva.Game: attempt at jump 1, 3 attempts left"
  # The replay of jump 0's attempt: the same flight, nothing scored.
  "Korva.Game: replay starts" "Korva.Game: attempt at jump 1, 3 attempts left" ${jump_lines} "Korva.Game: jumper lands"
  "Korva.Game: replay ends" "Korva.Game: attempt at jump 1, 3 attempts left"
  "Korva.Game: jumper catches the bar" "Korva.Game: jumper swings on the bar" "Korva.Game: jumper falls off the bar"
  "Korva.Game: jumper dies" "Korva.Game: attempt lost, 2 attempts left")
set(run_score 981)
set(jump 1)
foreach(score 1001 1000 985 1003 1000)
  math(EXPR run_score "${run_score} + ${score}")
  list(APPEND expected "Korva.Game: attempt at jump ${jump}, 2 attempts left" ${jump_lines}
    "Korva.Game: contact of Feet with Ground: the jumper lands"
    "Korva.Game: jumper lands at height 0.000000 with 2 flips"
    "Korva.Game: landing scores ${score} points, run score ${run_score}")
  math(EXPR jump "${jump} + 1")
endforeach()
list(APPEND expected "Korva.Game: level complete, run score ${run_score}, 318 experience" "Korva.Game: menu loads")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the level was not played as level1.taps plays it.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The landed jump's model enters a state as each phase starts: the rest pose at the attempt's start, then the catch,
# the release, the first trick and the open-out in the frames of their taps, and the landing at the touch-down.
string(REGEX MATCHALL "Korva\\.Animator: [^\n]*" animator_lines "${output}")
list(SUBLIST animator_lines 0 6 first_jump_states)
set(expected_states "Korva.Animator: Model enters state Rest in frame 342" "Korva.Animator: Model enters state BarCatch in frame 351"
  "Korva.Animator: Model enters state BarRelease in frame 403" "Korva.Animator: Model enters state Flip in frame 410"
  "Korva.Animator: Model enters state OpenOut in frame 482" "Korva.Animator: Model enters state Landing in frame 547")
if(NOT first_jump_states STREQUAL expected_states)
  string(REPLACE ";" "\n" expected_text "${expected_states}")
  string(REPLACE ";" "\n" actual_text "${first_jump_states}")
  message(FATAL_ERROR "jump 0's model did not follow the taps.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

# The stored progress: the keys the run wrote, with their values.
file(READ "${run}/Library/Preferences/UserDefaults.txt" preferences)
foreach(entry "Korva_FailedAttempts1" "Korva_Best0${run_score}" "Korva_PlayerLevel2" "Korva_UpgradePoints1"
              "Korva_Experience68" "Korva_Goal001" "Korva_Goal011")
  expect_contains("${preferences}" "${entry}\n" "the preferences after the run")
endforeach()
string(FIND "${preferences}" "SmokeTest" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the game's preferences hold a smoke-test key:\n${preferences}")
endif()

# The menu reported the total best on its return: the sum of the level bests, this run's score.
file(STRINGS "${run}/GameCenter/Reports.txt" reports)
list(FILTER reports INCLUDE REGEX "^score korva\\.leaderboard\\.total ${run_score} [0-9]+$")
if(NOT reports)
  file(READ "${run}/GameCenter/Reports.txt" all_reports)
  message(FATAL_ERROR "the local Game Center holds no total-score report of ${run_score}:\n${all_reports}")
endif()

# The landed attempt (the trace's first jumper) and its replay (the third) from the first frame the body leaves the
# start pose until the jumper is gone: equal line for line, without the frame and the instance ID.
read_trace("${run}/root.trace" trace)
set(ids "")
foreach(line IN LISTS trace)
  if(NOT line MATCHES "^frame [0-9]+ id (-?[0-9]+) steps [0-9]+ (position .*)$")
    message(FATAL_ERROR "a trace line has not the expected form: '${line}'")
  endif()
  set(id "${CMAKE_MATCH_1}")
  list(FIND ids "${id}" known)
  if(known EQUAL -1)
    list(APPEND ids "${id}")
  endif()
  list(APPEND "pose_${id}" "${CMAKE_MATCH_2}")
endforeach()
function(moving_segment id out_var)
  set(segment "")
  list(GET pose_${id} 0 start)
  foreach(pose IN LISTS pose_${id})
    if(segment OR NOT pose STREQUAL start)
      list(APPEND segment "${pose}")
    endif()
  endforeach()
  set(${out_var} "${segment}" PARENT_SCOPE)
endfunction()
list(GET ids 0 landed_id)
list(GET ids 2 replay_id)
moving_segment(${landed_id} landed)
moving_segment(${replay_id} replayed)
list(LENGTH landed landed_count)
if(landed_count LESS 100 OR NOT landed STREQUAL replayed)
  message(FATAL_ERROR "the replay's trace segment differs from the landed attempt's (${landed_count} lines)")
endif()
# The landed attempt's body turned two whole turns about z (its double flip): the trick's torque turns the body the
# physics moves, which no pose overwrites.
execute_process(COMMAND "${TURN_CHECKER}" "${run}/root.trace" RESULT_VARIABLE result OUTPUT_VARIABLE turns ERROR_VARIABLE turns)
if(NOT result EQUAL 0 OR NOT turns MATCHES "id ${landed_id} frames [0-9]+-[0-9]+ turn -?[0-9.]+ most ([0-9]+)\\.[0-9]")
  message(FATAL_ERROR "korva-check-trace-turn failed on the trace (${result}):\n${turns}")
endif()
if(CMAKE_MATCH_1 LESS 720)
  message(FATAL_ERROR "the double flip's body turned only ${CMAKE_MATCH_1} degrees:\n${turns}")
endif()
message(STATUS "the landed double flip's body turned ${CMAKE_MATCH_1} degrees")

# The saved frames: exactly the four asked for, each named by its frame number.
file(GLOB saved RELATIVE "${WORK}/frames" "${WORK}/frames/*")
list(SORT saved)
# A saved frame's file name: its frame number in five digits.
foreach(frame attempt_frame landed_frame next_jump_frame ragdoll_frame)
  string(LENGTH "${${frame}}" digits)
  math(EXPR zeros "5 - ${digits}")
  string(REPEAT "0" ${zeros} padding)
  set(${frame}_png "frame-${padding}${${frame}}.png")
endforeach()
set(expected_saved "")
foreach(frame ${attempt_frame_png} ${landed_frame_png} ${next_jump_frame_png} ${ragdoll_frame_png})
  string(APPEND expected_saved ";${frame}")
endforeach()
string(SUBSTRING "${expected_saved}" 1 -1 expected_saved)
if(NOT saved STREQUAL expected_saved)
  message(FATAL_ERROR "the run saved ${saved}, not ${expected_saved}")
endif()
function(check_frame frame)
  execute_process(COMMAND "${CHECKER}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked
                  WORKING_DIRECTORY "${WORK}/frames")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} is wrong:\n${checked}")
  endif()
  message(STATUS "frame ${frame}:\n${checked}")
endfunction()
# Rectangles from the lower left: the HUD's score label and its buttons as the data builder places them; the
# jumper's colour is character 0's.
set(jumper 0.9,0.35,0.15)
set(score_label 16,1254,356,1318)
# At the first attempt the HUD's option buttons show their pictures (turn, mirror, first and second trick) and the
# replay button its caption, each in its rectangle.
check_frame(${attempt_frame} ${attempt_frame_png} face 25,467,125,567 300 face 25,617,125,717 300
  face 625,617,725,717 300 face 625,467,725,567 300 face 625,767,725,867 300)
# After the first landing the jumper is in view and the score label shows the score.
check_frame(${landed_frame} ${landed_frame_png} shade ${jumper} 0,0,750,1334 2000 white ${score_label} 50)
# At jump 1 the jumper stands where it stood at jump 0 on the screen, 40 units further along the level (its traced
# position differs): the camera followed it.
check_frame(${next_jump_frame} --follows ${attempt_frame_png} ${next_jump_frame_png} ${jumper} 4)
foreach(frame ${attempt_frame} ${next_jump_frame})
  set(line "${trace}")
  list(FILTER line INCLUDE REGEX "^frame ${frame} ")
  string(REGEX REPLACE "^frame [0-9]+ id -?[0-9]+ steps [0-9]+ position ([^ ]+) .*$" "\\1" "x_${frame}" "${line}")
endforeach()
if(x_${attempt_frame} STREQUAL x_${next_jump_frame} OR NOT x_${attempt_frame} STREQUAL "0x0p+0")
  message(FATAL_ERROR "the jumper's x at frames ${attempt_frame} and ${next_jump_frame}: ${x_${attempt_frame}}, ${x_${next_jump_frame}}")
endif()
# Half a second after the death the animated jumper is gone (no traced body since frame ${death_frame}) and its
# ragdoll is in view.
set(after_death "${trace}")
list(FILTER after_death INCLUDE REGEX "^frame (${death_frame}|${ragdoll_frame}) ")
if(after_death)
  message(FATAL_ERROR "a jumper's body is traced after the death: ${after_death}")
endif()
check_frame(${ragdoll_frame} ${ragdoll_frame_png} shade ${jumper} 0,0,750,1334 2000)

string(REGEX MATCH "korva-player: cost: [^\n]*" cost "${output}")
message(STATUS "${cost}")
message(STATUS "level 1 played from the menu: run score ${run_score}; landed and replayed segments of ${landed_count} equal lines")
