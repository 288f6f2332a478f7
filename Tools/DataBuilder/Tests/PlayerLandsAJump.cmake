# A landed jump: korva-player plays the first level with land.taps (catch, release during the swing, first trick,
# open out) at a frame time of one physics step per frame, with the audio mix written. The jumper's feet meet the
# ground in frame `landing_frame`, the landing scores `score` (the trick bonus is a random draw, which a run on the
# virtual clock repeats), and the mix holds only the ambient loop's fade-in before the first tap (frame 10) and the
# scored landing's track within 0.5 s of the landing. A run of `landing_frame` frames must not have landed yet.
# The camera follows the jumper and sees the zone's markers at the landing: in the frame two after the landing, the
# tops of both markers are lit where the hand-worked projections put them.
# Arguments: PLAYER, WORK (the fixture's folder), TAPS (the folder of the taps files), CHECKER (korva-check-audio),
# LIT_CHECKER (korva-check-lit-frame).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(frame_time 0.0153846)
set(landing_frame 206)
set(score 1000)
play_game(lands "${TAPS}/land.taps" 250 ${frame_time} output --audio-out "${WORK}/lands.wav"
  --save-frames "${WORK}/lands-frames" --save-frames-at 208 --draw-saved-frames-only)
string(FIND "${output}" "dies" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the jumper died on the landing taps:\n${output}")
endif()
landed_jump_lines(jump_lines)
set(expected_lines
  "Korva.Game: attempt at jump 0, 3 attempts left"
  ${jump_lines}
  "Korva.Game: contact of Feet with Ground: the jumper lands"
  "Korva.Game: jumper lands at height 0.000000 with 2 flips"
  "Korva.Game: landing scores ${score} points, run score ${score}")
game_lines("${output}" lines)
if(NOT lines STREQUAL expected_lines)
  string(REPLACE ";" "\n" expected_text "${expected_lines}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the jump did not land as these taps make it land.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()

play_game(lands-before "${TAPS}/land.taps" ${landing_frame} ${frame_time} before --no-graphics)
string(FIND "${before}" "the jumper lands" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the jumper landed before frame ${landing_frame}:\n${before}")
endif()

# The audio follows the virtual clock: the checker finds the first tap (frame 10) and the landing in the mix by
# their frames.
execute_process(COMMAND "${CHECKER}" --game "${WORK}/lands.wav" ${frame_time} 10 ${landing_frame}
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the landed jump's mix fails its checks (${result}):\n${report}")
endif()
message(STATUS "${report}")

# Frame 208: the jumper's body rests at (0.851, 1.170, 0.002) (its trace), its feet on the ground, so the camera on
# the rig stands at that point + (-1.889, 3.49, -2.69), turned by (0.3779, 0.2767, -0.1194, 0.8754), 60 degrees high
# over 750 x 1334. The left marker's top (y 0.025, 0.4 x 1.5 around (-1, 0)) then lies at (101, 1138) and
# (91, 1091) for its points (-0.9, -0.6) and (-0.85, -0.4); the right marker's top (y 2.025 around (1, 0)) at
# (408, 490), (506, 559) and (311, 433) for (1, 0), (1.05, -0.5) and (0.9, 0.5).
execute_process(COMMAND "${LIT_CHECKER}" "${WORK}/lands-frames/frame-00208.png"
    101 1138 zone-top
    91 1091 zone-top
    408 490 zone-top
    506 559 zone-top
    311 433 zone-top
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the following camera does not show the zone's markers at the landing (${result}):\n${report}")
endif()
message(STATUS "${report}")
