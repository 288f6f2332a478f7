# The first level on Metal (the Metal-shaped layer over Vulkan on lavapipe) from a bundle that lists Metal alone,
# played three times with the same tap at the same fixed frame time: on the device alone (-force-gfx-direct 1),
# behind the device client without its render worker thread (-force-gfx-st 1) and with it (-force-gfx-mt 1). Each
# run exits 0 and saves FRAMES frames; the client's runs save frames byte-equal to the direct run's, and their logs
# name the client's mode. The control: two frames 10 apart of the threaded run differ, and the checker names the pixel.
# The runs play on a 375 x 667 screen at scale 1, the default phone's shape at a quarter of its pixels: the software
# rasterizer under the Vulkan driver spends most of a run filling pixels, and what is compared does not depend on size.
# A sanitizer report fails the run that printed it.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder), FRAMES (frames per run, at least 11: CTest under
# AddressSanitizer plays 120, the whole jump to the lost attempt; the ThreadSanitizer job of scripts/run-tests.sh,
# where a frame costs about twice as much, plays 24).
include("${CMAKE_CURRENT_LIST_DIR}/PlayerFramesCommon.cmake")
file(REMOVE_RECURSE "${WORK}")
if(NOT FRAMES GREATER_EQUAL 11)
  message(FATAL_ERROR "FRAMES must be 11 or more for the control, not '${FRAMES}'")
endif()
execute_process(COMMAND "${BUILDER}" --graphics-apis metal --single-level "${WORK}/bundle"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
# The tutorial counts as seen, so that the tap in frame 4 catches the bar and the jump moves the jumper.
file(WRITE "${WORK}/tutorial-seen/Library/Preferences/UserDefaults.txt" "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\n")
file(WRITE "${WORK}/taps.txt" "4 tap 250 150\n")
file(WRITE "${WORK}/small-phone.txt" "ScreenWidth=375\nScreenHeight=667\nScreenScale=1\n")

foreach(mode direct st mt)
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/output-${mode}")
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-${mode}" --frames ${FRAMES}
      --unpaced --fixed-dt 0.0166667 --taps "${WORK}/taps.txt" --device "${WORK}/small-phone.txt" --save-frames "${WORK}/frames-${mode}"
      -force-gfx-${mode} 1
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(WRITE "${WORK}/${mode}.log" "${output}--- stderr ---\n${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player -force-gfx-${mode} 1 failed (${result}):\n${output}${errors}")
  endif()
  string(FIND "${output}${errors}" "WARNING: ThreadSanitizer" tsan)
  string(FIND "${output}${errors}" "ERROR: AddressSanitizer" asan)
  if(NOT tsan EQUAL -1 OR NOT asan EQUAL -1)
    message(FATAL_ERROR "korva-player -force-gfx-${mode} 1 printed a sanitizer report: see ${WORK}/${mode}.log")
  endif()
  string(FIND "${output}" "\nInitializing Metal device caps: Korva Metal stand-in (lavapipe)\n" metal)
  if(metal EQUAL -1)
    message(FATAL_ERROR "korva-player -force-gfx-${mode} 1 did not start on Metal:\n${output}")
  endif()
  korva_check_client_creation(${mode} "${output}")
endforeach()

# The comparison also holds the count: every run saved exactly FRAMES frames.
foreach(mode st mt)
  korva_compare_frames(0 "^${FRAMES} frames byte-equal\n$" --exact "${WORK}/frames-direct" "${WORK}/frames-${mode}")
endforeach()

# The control: frame 0 of the threaded run against its frame 10, each saved as frame 0 of a folder of its own.
korva_copy_control_frames("${WORK}/frames-mt" "${WORK}/control-early" "${WORK}/control-late" 1)
korva_compare_frames(1 "^frame 0: pixel \\([0-9]+, [0-9]+\\) is \\([0-9, ]+\\) against \\([0-9, ]+\\)\n$" --exact
  "${WORK}/control-early" "${WORK}/control-late")
