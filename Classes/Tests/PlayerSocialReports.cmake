# The social API and the screen capture end to end: korva-build-data writes the social check bundle (a ground and
# the "Korva.SocialCheck.Reporter" script, never in the game's data), then korva-player runs it three times on one
# output folder.
#   1. It signs in, reports the score 1234 to "korva.total" and 100 % of "korva.first": the local Game Center's
#      record holds exactly those two lines. On frame 10 it asks for "../escape.png" (refused, nothing written) and
#      for "shot.png" at twice the size: Documents/shot.png is a 1500 x 2668 PNG.
#   2. Again: the record is read back, nothing new is reported, the file is unchanged.
#   3. With GameKit.txt saying the framework is missing: the sign-in answers false with "GameCenter is not
#      supported" and the record is unchanged.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --benchmark-scene social-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()

function(run_social_check label)
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/run" --frames 60 --fixed-dt 0.0166666 --unpaced
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player failed in the ${label} run (${result}):\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

function(expect_line label text)
  string(FIND "${run_output}" "${text}\n" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "the ${label} run did not print '${text}':\n${run_output}")
  endif()
endfunction()

set(record "${WORK}/run/GameCenter/Reports.txt")

# 1. The first run reports and captures.
run_social_check(first)
expect_line(first "SocialCheck: signed in true")
expect_line(first "Screen capture refused the file name '../escape.png': it does not name a file inside the documents folder")
file(STRINGS "${record}" lines)
list(LENGTH lines count)
list(GET lines 0 score)
list(GET lines 1 achievement)
if(NOT count EQUAL 2 OR NOT score MATCHES "^score korva\\.total 1234 [0-9]+$" OR NOT achievement MATCHES "^achievement korva\\.first 100 [0-9]+$")
  message(FATAL_ERROR "the record is not the two reports:\n${lines}")
endif()
if(EXISTS "${WORK}/run/escape.png" OR EXISTS "${WORK}/escape.png")
  message(FATAL_ERROR "the refused screenshot was written")
endif()
file(READ "${WORK}/run/Documents/shot.png" header LIMIT 24 HEX)
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000005dc00000a6c$")
  message(FATAL_ERROR "Documents/shot.png is not a 1500 x 2668 PNG (header ${header})")
endif()
file(READ "${record}" first_record)

# 2. The second run reads the record back and reports nothing new.
run_social_check(second)
expect_line(second "SocialCheck: the score is reported already")
file(READ "${record}" second_record)
if(NOT second_record STREQUAL first_record)
  message(FATAL_ERROR "the second run changed the record:\n${second_record}")
endif()

# 3. Without the framework the sign-in is refused and the record stays.
file(WRITE "${WORK}/run/GameCenter/GameKit.txt" "framework 0\n")
run_social_check(third)
expect_line(third "SocialCheck: signed in false GameCenter is not supported")
file(READ "${record}" third_record)
if(NOT third_record STREQUAL first_record)
  message(FATAL_ERROR "the run without Game Center changed the record:\n${third_record}")
endif()
