# A full-screen movie over the game, end to end: the movie check bundle's script starts the 2-second clip (red for
# a second, then green; 320 x 180) in tick 30 with cancel-on-touch. The player pauses while the movie plays (no
# update between the pause and the resume), the saved frames of those ticks show the clip's frame of the moment
# letterboxed on the 750 x 1334 screen (black above and below, aspect fit), and the player resumes in the tick after
# the clip's end. A second run on a 16:9 screen taps the movie in tick 40: the movie was switched to aspect fill
# (it covers the whole screen) and ends at once, and the player resumes in that tick.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --movie-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()

# Runs the player on the bundle with a virtual 60 Hz clock, drawing only the frames TICKS (comma-separated), which
# land renumbered from 0 in ${WORK}/NAME; the output goes into `output`.
function(run_movie_check name frames ticks)
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-${name}" --frames ${frames}
                          --fixed-dt 0.0166667 --unpaced --save-frames "${WORK}/saved-${name}" --save-frames-at ${ticks}
                          --draw-saved-frames-only ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE run_output ERROR_VARIABLE run_output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player (${name}) exited ${result}:\n${run_output}")
  endif()
  file(MAKE_DIRECTORY "${WORK}/${name}")
  string(REPLACE "," ";" tick_list "${ticks}")
  set(index 0)
  foreach(tick IN LISTS tick_list)
    string(LENGTH "0000${tick}" length)
    math(EXPR start "${length} - 5")
    string(SUBSTRING "0000${tick}" ${start} 5 from)
    string(LENGTH "0000${index}" length)
    math(EXPR start "${length} - 5")
    string(SUBSTRING "0000${index}" ${start} 5 to)
    file(COPY_FILE "${WORK}/saved-${name}/frame-${from}.png" "${WORK}/${name}/frame-${to}.png" RESULT copied)
    if(NOT copied EQUAL 0)
      message(FATAL_ERROR "korva-player (${name}) saved no frame in tick ${tick}: ${copied}\n${run_output}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(output "${run_output}" PARENT_SCOPE)
endfunction()

# Checks that frames FIRST to LAST of ${WORK}/NAME (COUNT frames of WIDTH x HEIGHT) hold the listed pixels.
function(check_movie_pixels name count width height first last)
  execute_process(COMMAND "${CHECKER}" "${WORK}/${name}" ${count} ${width} ${height} 0 0 0 255 pixels ${first} ${last} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE check_output ERROR_VARIABLE check_output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "frames ${first} to ${last} of the ${name} run:\n${check_output}")
  endif()
endfunction()

# The movie is asked for in tick 30, shows its first frame in tick 33 (started through the main queue, then loaded)
# and ends 2 seconds later: the player's next update is in tick 153.
run_movie_check(letterbox 155 30,33,120,152,153)
string(FIND "${output}" "MovieCheckBehaviour: update in frame 31 at 0.500 s\nMovieCheckBehaviour: movie started in frame 31\nMovieCheckBehaviour: paused in frame 31 at 0.500 s\nMovieCheckBehaviour: resumed in frame 31 at 2.550 s\nMovieCheckBehaviour: update in frame 32 at 2.550 s\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "the player did not wait for the movie from tick 30 to tick 153:\n${output}")
endif()
# At aspect fit the clip is 750 x 421.875 pixels, rows 456 to 877 from the bottom; grey is the game's clear colour.
set(grey 128,128,128,255)
set(black 0,0,0,255)
set(edges 375,455 375,878 0,0 749,1333)
set(inside 375,667 375,456 375,877 0,667 749,667)
list(TRANSFORM edges APPEND "=${black}" OUTPUT_VARIABLE black_edges)
list(TRANSFORM inside APPEND "=255,0,0,255" OUTPUT_VARIABLE red_inside)
list(TRANSFORM inside APPEND "=0,255,0,255" OUTPUT_VARIABLE green_inside)
check_movie_pixels(letterbox 5 750 1334 0 0 375,667=${grey} 375,10=${grey})
check_movie_pixels(letterbox 5 750 1334 1 1 ${red_inside} ${black_edges})
check_movie_pixels(letterbox 5 750 1334 2 3 ${green_inside} ${black_edges})
check_movie_pixels(letterbox 5 750 1334 4 4 375,667=${grey} 375,10=${grey})

file(WRITE "${WORK}/tap.txt" "40 tap 640 360\n")
file(WRITE "${WORK}/wide.txt" "# a 16:9 screen\nScreenWidth=1280\nScreenHeight=720\nScreenScale=1\n")
run_movie_check(tap 42 35,40 --taps "${WORK}/tap.txt" --device "${WORK}/wide.txt")
string(FIND "${output}" "MovieCheckBehaviour: paused in frame 31 at 0.500 s\nMovieCheckBehaviour: resumed in frame 31 at 0.667 s\nMovieCheckBehaviour: update in frame 32 at 0.667 s\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "the tap in tick 40 did not end the movie at once:\n${output}")
endif()
check_movie_pixels(tap 2 1280 720 0 0 0,0=255,0,0,255 1279,719=255,0,0,255 640,360=255,0,0,255)
check_movie_pixels(tap 2 1280 720 1 1 0,0=${grey} 640,360=${grey})
