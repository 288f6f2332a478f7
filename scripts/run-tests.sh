#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them through CTest; then the thread suites under ThreadSanitizer and the fuzz harnesses, and checks that
# every library source compiles on its own. Prints the wall and processor time of each stage at the end
# (scripts/ci-times.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ci-times.sh
# A run's table starts empty unless the caller collects stages of its own in KORVA_CI_TIMES; it is printed at the
# end, also when a stage fails.
[ -n "${KORVA_CI_TIMES:-}" ] || ci_times_reset
trap ci_times_report EXIT

# An empty compiler cache cannot hit, and filling it costs: each miss preprocesses once more and stores its result,
# about half again the processor time of compiling without the cache. On a machine whose cache holds nothing yet
# the trees below are compiled without it.
if [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
  export CCACHE_DISABLE=1
fi

jobs=$(nproc)
# The AddressSanitizer tree (scripts/asan-tree.sh: clang, batches of files), which also builds the fuzz harnesses.
source scripts/asan-tree.sh
build=$asan_tree
asan_configure
# Every link between our libraries must be in cmake/LinkEdges.txt: an upward link fails here, before the build.
python3 scripts/check-link-edges.py "$build"
# The shipped korva-player links none of the check scenes' libraries (Tests/CheckScenes).
python3 scripts/check-shipped-player.py "$build"
# Every C and C++ source follows .clang-format (`bash scripts/check-format.sh --fix` rewrites the ones that do not).
bash scripts/check-format.sh
ci_stage asan-build cmake --build "$build" -j "$jobs"
# The same options as the CTest properties (cmake/KorvaTesting.cmake), for running a test executable by hand:
# leaks fail the run (suppressions: only the Boehm collector's own allocations), and the fake stack stays off,
# since the collector's conservative stack scan does not see fake stack frames.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/cmake/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1
export LP_NUM_THREADS=4
# The suites that run threads once more under ThreadSanitizer, each executable with a filter of those suites: a
# tree of its own that builds only the executables below and the libraries they link, in one build so that both
# cores stay busy while an executable links. The *_thread_tests executables hold only the test files of those
# suites (cmake/KorvaThreadTests.cmake): the same cases under the same filters as the full executables.
tsan=build/tests-tsan
# This tree stays with GCC: clang links its ThreadSanitizer runtime statically with its own operator new and delete,
# which clash with the memory manager's replacements.
# Configures the tree unless it is configured already (its background build configured it), then builds.
tsan_build() {
  [ -f "$tsan/build.ninja" ] ||
    cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=thread -DKORVA_BUILD_TESTS=ON -DKORVA_JUMBO=ON
  cmake --build "$tsan" -j "$jobs" --target korva_core_thread_tests korva_velmir_thread_tests korva_gfx_thread_tests \
    korva_video_tests korva_media_tests korva_newinput_thread_tests korva_animation_thread_tests korva_audio_thread_tests \
    korva_script_components_thread_tests korva_script_serialize_thread_tests korva_serialize_thread_tests \
    korva_director_thread_tests korva_render_thread_tests korva_animation_director_thread_tests \
    korva_webrequest_thread_tests korva_ios_net_thread_tests korva_shell_web_thread_tests korva_gikit_thread_tests \
    korva_metal_platform_thread_tests korva_metal_thread_tests \
    korva_cloudservices_thread_tests korva_meshes_thread_tests \
    korva_connect_thread_tests korva_analytics_thread_tests korva-player
}

# The trees of the later stages compile in the background while the tests run, at the idle scheduling class: they
# take only the processor time the tests leave unused (a test waiting on another process, the last tests of the
# run), and the tests run as fast as alone. Each stage then waits for its tree's background build to end and builds
# it once more in the foreground, which finishes it or reports its errors. The background builds' processor time is
# a row of its own in the table ("...:bg"), outside the wall-time total. They run detached from this shell (started
# by a subshell that exits at once), so that this shell never collects their processor time into the stage that
# happens to run when they end.
prebuild=build/prebuild
rm -rf "$prebuild"
mkdir -p "$prebuild"
(
  (
    trap - EXIT
    chrt --idle -p 0 "$BASHPID" >/dev/null || renice -n 19 -p "$BASHPID" >/dev/null
    ci_stage tsan-build:bg tsan_build >"$prebuild/tsan.log" 2>&1 || true
    touch "$prebuild/tsan.ended"
    ci_stage fuzz-build:bg bash scripts/run-fuzz.sh --build-only >"$prebuild/fuzz.log" 2>&1 || true
    touch "$prebuild/fuzz.ended"
    # Last, since only the end of the run needs its result. With the common standard headers precompiled it costs
    # about 2.5 minutes on two processors instead of 7 (scripts/check-single-files.py says what it then misses).
    status=0
    ci_stage single-files:bg python3 scripts/check-single-files.py --batched "$build" --precompiled-standard-library \
      >"$prebuild/single-files.log" 2>&1 || status=$?
    echo "$status" >"$prebuild/single-files.status"
    touch "$prebuild/single-files.ended"
  ) &
  echo $! >"$prebuild/pid"
)
prebuild_pid=$(cat "$prebuild/pid")
# after_prebuild TREE COMMAND...: waits until the background step TREE (tsan, fuzz, single-files) has ended, or the
# background steps have stopped, then runs COMMAND. A stage runs through it, so that its time includes the wait.
after_prebuild() {
  while [ ! -e "$prebuild/$1.ended" ] && kill -0 "$prebuild_pid" 2>/dev/null; do sleep 1; done
  shift
  "$@"
}
# Stops the background builds and every process they started (a failing stage ends the run before they end): the
# whole tree of processes is listed first, since a killed parent's children would no longer be found under it.
prebuild_stop() {
  local all="" level=$prebuild_pid pid
  while [ -n "$level" ]; do
    all+=" $level"
    level=$(for pid in $level; do ps -o pid= --ppid "$pid" || true; done)
  done
  kill $all 2>/dev/null || true
}
trap 'prebuild_stop; ci_times_report' EXIT

# Each test executable runs its cases in a shuffled order, so that no case relies on what an earlier one left
# behind; the seed is fixed so that a failure repeats (KORVA_TEST_SHUFFLE_SEED picks another order, 1 to 99999).
GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="${KORVA_TEST_SHUFFLE_SEED:-1}" \
  ci_stage asan-ctest ctest --test-dir "$build" --output-on-failure -j "$jobs"

ci_stage tsan-build after_prebuild tsan tsan_build
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

ci_stage_begin tsan-run
# The runs below go a few at a time: most keep one processor busy, and one after another they left the other idle.
# Each run's output goes to its log, printed when the run fails; the stage fails once every started run has ended.
# At most four at once: each ThreadSanitizer process keeps a large shadow memory.
tsan_logs=$tsan/logs
rm -rf "$tsan_logs"
mkdir -p "$tsan_logs"
tsan_jobs=$((jobs < 4 ? jobs : 4))
declare -A tsan_running=()
tsan_failed=0
# Waits for one run to end and reports it.
tsan_wait_one() {
  local pid status=0
  wait -n -p pid "${!tsan_running[@]}" || status=$?
  local name=${tsan_running[$pid]}
  unset "tsan_running[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "ThreadSanitizer: $name passed"
  else
    echo "ThreadSanitizer: $name failed ($status):"
    cat "$tsan_logs/$name.log"
    tsan_failed=1
  fi
}
# tsan_job NAME COMMAND...: starts COMMAND (a function too) once fewer than tsan_jobs runs are going.
tsan_job() {
  local name=$1
  shift
  while [ "${#tsan_running[@]}" -ge "$tsan_jobs" ]; do tsan_wait_one; done
  (set -e; "$@") >"$tsan_logs/$name.log" 2>&1 &
  tsan_running[$!]=$name
}
# Waits for every run; fails when any failed.
tsan_wait_all() {
  while [ "${#tsan_running[@]}" -gt 0 ]; do tsan_wait_one; done
  [ "$tsan_failed" -eq 0 ]
}
# Threads, locks, the lock-free containers, the job system, the thread-safe allocators, the central log's and the
# once-only log's callers on several threads, interned texts released on many threads, lazily created statics raced
# by their first users, and the asynchronous file reader's thread.
core_suites='DynamicHeapAllocator.Threads*:LogAssertTest.ReportsFromSeveralThreads*:InternedStringTest.*ManyThreads*:LogMessageOnceTest.Concurrent*:RuntimeStaticTest.Racing*:AsyncReadManagerTest.*:Thread.*:PlatformThread.*:CappedSemaphore.*:ReadWriteLock.*:ReadWriteSpinLock.*:SharedObject.*:AtomicStack.*:AtomicStackTest.*:AtomicQueue.*:AtomicList.*:AtomicRingBuffer.*:ThreadedStreamBuffer.*:JobQueue.*:JobQueueTest.*:JobSystem.*:JobSystemTest.*:ParallelFor.*:JobBatchDispatcher.*:JobBatchDispatcherTest.*:BackgroundJobQueue.*:BackgroundJobQueueTest.*:SpinLock.*:KorvaDefaultAllocator.Thread*:IphoneNewLabelAllocator.*:ThreadsafeLinearAllocator.Threads*:TLSAllocator.BlockFreedOnAnotherThread*'
tsan_job korva_core_thread_tests "$tsan/Runtime/korva_core_thread_tests" --gtest_filter="$core_suites"
# The scripting runtime's compare-and-swap, monitors and per-thread contexts.
tsan_job korva_velmir_thread_tests "$tsan/Platform/Velmir/korva_velmir_thread_tests" \
  --gtest_filter='VelmirRuntimeServices.CompareAndSwap*:VelmirRuntimeServices.Monitor*:VelmirRuntimeServices.SynchronizationContext*'
# The graphics device layer's lock-free double cache, resource-ID table and GPU fence pool, the command stream to
# the render worker, and the shader name and tag registries.
gfx_suites='GfxDoubleCache.*:ResourceIDTable.*:TextureIDAllocator.*:GPUFencePool.*:GfxDeviceServices.DynamicVBO*:ClientDeviceCreation.*:GfxCommandStream.Concurrent*:GfxDeviceClient.*:ThreadedAsyncReadback*:ThreadedDisplayList*:ThreadedDynamicVBO*:ShaderPropertyNames.Concurrent*:TagRegistry.Concurrent*'
tsan_job korva_gfx_thread_tests "$tsan/Runtime/korva_gfx_thread_tests" --gtest_filter="$gfx_suites"
# Video playback's threads: the resource loader serving while the loader closes, the audio taps on the media layer's
# audio thread, the read-buffer pool and the media queues and timers.
tsan_job korva_video_tests "$tsan/Platform/iOS/Video/korva_video_tests" \
  --gtest_filter='ServingTest.*:VideoAudioTest.*:LoaderTest.TheResourceLoader*:LoaderTest.ErrorsFrom*:VideoReadBufferPool*'
tsan_job korva_media_tests "$tsan/Platform/iOS/Media/korva_media_tests" --gtest_filter='MediaQueue.*:MediaTimer.*'
# The script cache map between the loading thread and the main thread.
tsan_job korva_script_components_thread_tests "$tsan/Runtime/korva_script_components_thread_tests" \
  --gtest_filter='ScriptAssetCacheTest.*LoadingThread*'
# The persistent manager's loading thread reading objects while the main thread finds and integrates them.
tsan_job korva_serialize_thread_tests "$tsan/Runtime/korva_serialize_thread_tests" \
  --gtest_filter='PersistentManagerTest.Threaded*:PersistentManagerTest.LoadingThread*'
# Script object command lists published by the first of two threads to ask.
tsan_job korva_script_serialize_thread_tests "$tsan/Runtime/korva_script_serialize_thread_tests" \
  --gtest_filter='ScriptingCommandListTest.CacheHolds*'
# The new input system's event buffers: worker-thread producers on the ring while the main thread drains it, and
# the polling thread.
tsan_job korva_newinput_thread_tests "$tsan/Runtime/korva_newinput_thread_tests" --gtest_filter='NewInputSystemTest.*'
# The animation runtime's evaluation jobs on four workers inside frames of the real player loop; the Animator's
# events, root motion, IK, state machine behaviours and human jobs reaching scripts on the game world's workers.
tsan_job korva_animation_thread_tests "$tsan/Runtime/korva_animation_thread_tests" \
  --gtest_filter='AnimationPlayerLoopTest.*:AnimatorEventsTest.*:StateBehaviourTest.*:HumanAnimatorTest.*:HumanAnimatorPlayerLoopTest.*'
# The director's thread-safe graphs evaluated in parallel on four workers.
tsan_job korva_director_thread_tests "$tsan/Runtime/korva_director_thread_tests" --gtest_filter='DirectorWorkerThreads.*'
# The Animator's evaluation and write jobs on four workers in the director's animation steps.
tsan_job korva_animation_director_thread_tests "$tsan/Runtime/korva_animation_director_thread_tests" --gtest_filter='AnimatorEvaluationTest.*'
# The audio sample provider's ring between a producer thread and the mixer's reader.
tsan_job korva_audio_thread_tests "$tsan/Modules/Audio/korva_audio_thread_tests" --gtest_filter='AudioSampleProviderThreads.*'
# Culling groups finalized off the main thread while cameras' culling jobs write their states; the flares' occlusion
# jobs; the realtime GI runtime's worker thread group solving through the GI kit, and the runtime's frames and scenes
# over the kit's worker.
tsan_job korva_render_thread_tests "$tsan/Runtime/korva_render_thread_tests" \
  --gtest_filter='CullingGroupThreads.*:FlareOcclusionJobs.*:HLRTThreadGroup.*:AtlasedSystem.*:EnlightenRuntimeManagerTest.*:EnlightenOutputSetTest.*:EnlightenSceneSystemsTest.*'
# Skinned renderers' skeleton bone-matrix jobs after the Animator's evaluation job.
tsan_job korva_meshes_thread_tests "$tsan/Runtime/korva_meshes_thread_tests" --gtest_filter='SkinnedSkeletonJobTest.*'
# The GI kit's command worker, its solver thread group and the owner's hand-over of outputs.
tsan_job korva_gikit_thread_tests "$tsan/Platform/GIKit/korva_gikit_thread_tests" --gtest_filter='GIKitManagerTest.*'
# The Metal-shaped layer's completion thread against the committing and waiting owner and the drawable pool's waiter
# (Vulkan on lavapipe). Both Metal suites run on the Vulkan driver, whose own mutex calls between its queue and
# rasterizer threads look unordered (seen on two processors: a fence's mutex destroyed by the queue thread after a
# rasterizer thread locked it): they take the driver's suppressions, as the Metal player does (below).
vulkan_tsan_options="$TSAN_OPTIONS:suppressions=$PWD/cmake/tsan-vulkan-driver.supp"
tsan_job korva_metal_platform_thread_tests env TSAN_OPTIONS="$vulkan_tsan_options" \
  "$tsan/Platform/Metal/korva_metal_platform_thread_tests" --gtest_filter='MetalCommandBufferTests.*:MetalHazardCheckerTests.*:MetalLayerTests.*'
# The Metal device's frame pacing: completion handlers on the layer's thread against the presenting frame thread; the
# native texture map read without a lock while the device's thread inserts.
# Cases that draw stay out: lavapipe's own rasterizer threads synchronise in ways ThreadSanitizer cannot see.
tsan_job korva_metal_thread_tests env TSAN_OPTIONS="$vulkan_tsan_options" "$tsan/Runtime/korva_metal_thread_tests" \
  --gtest_filter='GfxDeviceMetalCreationTests.*:GfxDeviceMetalTests.TheFifthFrame*:GfxDeviceMetalTests.ACommit*:GfxDeviceMetalTests.FinishRendering*:GfxDeviceMetalTests.AWaitingCommit*:MetalNativeTextureMapThreads.*'
# Web requests: the request's steps on background workers while transports resume it from their threads.
tsan_job korva_webrequest_thread_tests "$tsan/Modules/KorvaWebRequest/korva_webrequest_thread_tests" --gtest_filter='WebRequestLocalFile.*:WebRequestExchanges.*'
# The URL loading client against the local HTTP and HTTPS server thread (loopback only), and the web operation
# queue's workers.
tsan_job korva_ios_net_thread_tests "$tsan/Platform/iOS/Network/korva_ios_net_thread_tests" --gtest_filter='HttpClientTest.*:WebOperationQueueTest.*'
# Web requests end to end against the local server: request worker, connection threads and server thread.
tsan_job korva_shell_web_thread_tests "$tsan/Classes/Korva/korva_shell_web_thread_tests" --gtest_filter='WWWConnectionTest.*'
# A cloud service handler's job scheduler (jobs from two threads on its one worker, in order, never at once), its
# data producer filling containers on that worker while the main thread queues, and its dispatcher against the
# local server (responses on the web request's thread).
tsan_job korva_cloudservices_thread_tests "$tsan/Modules/CloudWebServices/korva_cloudservices_thread_tests" \
  --gtest_filter='CloudJobSchedulerTest.*:DataProducerThreads.*:DataDispatcherTest.*'
# The connect and analytics clients against the local server: configuration reads and fetches on the handler's
# worker handed to the main thread, events queued while the producer and dispatcher work, responses on the web
# request's thread.
tsan_job korva_connect_thread_tests "$tsan/Modules/KorvaConnect/korva_connect_thread_tests" --gtest_filter='ConnectClientTest.*'
tsan_job korva_analytics_thread_tests "$tsan/Modules/KorvaAnalytics/korva_analytics_thread_tests" --gtest_filter='KorvaAnalyticsTest.*'
# The player on the game's first level behind the threaded device client: every device call of 60 real frames
# crosses the command stream to the render worker (the null renderer's device draws nothing). The data comes from the
# AddressSanitizer tree's builder. Deadlock detection stays on: shut-down takes the persistent manager's locks before
# the object registry's, as loading does.
tsan_threaded_player() {
  local work=$tsan/player-threaded
  rm -rf "$work"
  "$build/Tools/korva-build-data" --single-level "$work/bundle"
  "$tsan/Classes/korva-player" --bundle "$work/bundle" \
    --output "$work/output" --frames 60 --unpaced --fixed-dt 0.0166667 --renderer null -force-gfx-mt 1 >"$work.log" 2>&1 ||
    { cat "$work.log"; return 1; }
  grep -q '^GfxDevice: creating device client; threaded=1$' "$work.log" ||
    { echo "korva-player -force-gfx-mt 1 ran without the render worker thread:"; cat "$work.log"; return 1; }
}
tsan_job korva-player-threaded tsan_threaded_player
# The first level on Metal through the device alone, the device client and its render worker thread: the three runs
# of korva_player_frames_threaded_metal (Classes/Tests/PlayerFramesThreaded.cmake) with 24 frames each (CTest plays
# 120), byte-equal frames and no report. The Vulkan driver under the Metal layer is not ours and syncs its threads in
# ways ThreadSanitizer cannot see: cmake/tsan-vulkan-driver.supp ignores the interceptors the driver calls itself.
tsan_job korva-player-threaded-metal env TSAN_OPTIONS="$vulkan_tsan_options" \
  cmake -DBUILDER="$build/Tools/korva-build-data" -DPLAYER="$tsan/Classes/korva-player" \
  -DCHECKER="$build/Classes/korva-check-frames" -DWORK="$tsan/player-threaded-metal" -DFRAMES=24 \
  -P Classes/Tests/PlayerFramesThreaded.cmake
tsan_wait_all
ci_stage_end

# Every fuzz harness for 12 seconds with the memory limits (built in the background on the AddressSanitizer tree's
# libraries): with 30 harnesses two at a time that is about three minutes, which keeps the two-core run within its
# budget (each harness first replays its whole checked-in corpus, the regression inputs among it).
ci_stage fuzz after_prebuild fuzz bash scripts/run-fuzz.sh 12

# Every library and program source compiles on its own, as a file-by-file build compiles it: a batch of the trees
# above hides an include a file lacks when an earlier file of the batch includes it. The check ran in the background
# (above): its output and status; it runs here if the background builds stopped before it.
single_files() {
  if [ -e "$prebuild/single-files.status" ]; then
    cat "$prebuild/single-files.log"
    return "$(cat "$prebuild/single-files.status")"
  fi
  python3 scripts/check-single-files.py --batched "$build" --precompiled-standard-library
}
ci_stage single-files after_prebuild single-files single_files
