# The executables of the ThreadSanitizer run in scripts/run-tests.sh. For each full test executable that run
# filters to its thread suites: the test files holding those suites and the files they need, in the full
# executable's order so that the cases run in the same order. The suite filters live in the script; a test file
# that gains a suite named there belongs here too, and each filter must select the same cases here as in the full
# executable. korva_video_tests and korva_media_tests have thread suites in every test file and run whole.

# Threads, locks, the lock-free containers, the job system, the thread-safe allocators, the central log's and the
# once-only log's callers on several threads, interned texts released on many threads, lazily created statics
# raced by their first users, and the asynchronous file reader's thread.
korva_add_thread_tests(NAME korva_core_thread_tests FROM korva_core_tests
  SOURCES
    Allocator/Tests/DynamicHeapAllocatorTests.cpp
    Allocator/Tests/KorvaDefaultAllocatorTests.cpp
    Allocator/Tests/TLSAllocatorTests.cpp
    Allocator/Tests/ThreadsafeLinearAllocatorTests.cpp
    Threads/Tests/AtomicListTests.cpp
    Threads/Tests/AtomicQueueTests.cpp
    Threads/Tests/AtomicRingBufferTests.cpp
    Threads/Tests/AtomicStackTests.cpp
    Threads/Tests/CappedSemaphoreTests.cpp
    Threads/Tests/ReadWriteLockTests.cpp
    Threads/Tests/SharedObjectTests.cpp
    Threads/Tests/ThreadTests.cpp
    Threads/Tests/ThreadedStreamBufferTests.cpp
    Jobs/Tests/JobBatchDispatcherTests.cpp
    Jobs/Tests/JobQueueTests.cpp
    Jobs/Tests/JobSystemTests.cpp
    Jobs/Tests/ParallelForTests.cpp
    Logging/Tests/LogAssertTests.cpp
    Utilities/Tests/InternedStringTests.cpp
    Utilities/Tests/LogMessageOnceTests.cpp
    Utilities/Tests/RuntimeStaticTests.cpp
    File/Tests/AsyncReadManagerTests.cpp
    File/Tests/FileTestFolder.cpp)

# The scripting runtime's compare-and-swap, monitors and per-thread contexts, over the test assembly.
korva_add_thread_tests(NAME korva_velmir_thread_tests FROM korva_velmir_tests
  SOURCES
    Tests/VelmirTestAssembly.cpp
    Tests/BaseLibrary/VelmirRuntimeServiceTests.cpp)

# The graphics device layer's double cache, resource IDs, fences and dynamic buffers, the command stream between
# the main thread and the render worker, and the shader name and tag registries.
korva_add_thread_tests(NAME korva_gfx_thread_tests FROM korva_gfx_tests
  SOURCES
    GfxDevice/Tests/ShaderPropertyNamesTests.cpp
    GfxDevice/Tests/ShaderTagsTests.cpp
    GfxDevice/Tests/GPUFenceTests.cpp
    GfxDevice/Tests/GfxDoubleCacheTests.cpp
    GfxDevice/Tests/GfxDeviceServicesTests.cpp
    GfxDevice/Tests/GfxResourceIDsTests.cpp
    GfxDevice/threaded/Tests/ClientDeviceCreationTests.cpp
    GfxDevice/threaded/Tests/GfxCommandStreamTests.cpp
    GfxDevice/threaded/Tests/GfxDeviceClientTests.cpp
    GfxDevice/threaded/Tests/ThreadedAsyncReadbackTests.cpp
    GfxDevice/threaded/Tests/ThreadedDisplayListTests.cpp
    GfxDevice/threaded/Tests/ThreadedDynamicVBOTests.cpp)

# The script cache map: caches taken on the loading thread while the main thread finds them and drops their last
# users.
korva_add_thread_tests(NAME korva_script_components_thread_tests FROM korva_script_components_tests
  SOURCES
    ScriptComponents/Tests/ScriptingManagerTestWorld.cpp
    ScriptComponents/Tests/ScriptAssetCacheTests.cpp
    ScriptComponents/Tests/ScriptBehaviourTestWorld.cpp)

# The persistent manager's loading thread reading objects while the main thread finds and integrates them.
korva_add_thread_tests(NAME korva_serialize_thread_tests FROM korva_serialize_tests
  SOURCES
    Serialize/Persistent/Tests/SerializeTestWorld.cpp
    Serialize/Persistent/Tests/PersistentManagerLoadingTests.cpp
    Serialize/Persistent/Tests/PersistentManagerTestSupport.cpp
    Serialize/SerializedFile/Tests/SerializedFileTestSupport.cpp)

# Script object command lists: two threads asking for a class's first list publish one cache.
korva_add_thread_tests(NAME korva_script_serialize_thread_tests FROM korva_script_serialize_tests
  SOURCES
    Serialize/Scripting/Tests/ScriptingCommandListTests.cpp)

# The new input system's event buffers and polling thread.
korva_add_thread_tests(NAME korva_newinput_thread_tests FROM korva_newinput_tests
  SOURCES
    Input/NewInput/Tests/NewInputSystemTests.cpp)

# The animation runtime's evaluation jobs on four workers inside frames of the real player loop (the game's test
# world), and the Animator's passes reaching scripts on the world's workers: clip events, "OnAnimatorMove" and root
# motion, IK callbacks, state machine behaviours and the human retarget, solve and write jobs.
korva_add_thread_tests(NAME korva_animation_thread_tests FROM korva_animation_tests
  SOURCES
    ../Managed/Game/Tests/GameTestWorld.cpp
    Animation/Tests/AnimationScriptTests.cpp
    Animation/Kinora/Tests/AnimationPlayerLoopTests.cpp
    Animation/Kinora/Tests/ControllerTestConstants.cpp
    Dynamics/Tests/PhysicsScriptingClasses.cpp)

# The director's thread-safe graphs evaluated in parallel on four workers (with the lock-free pools and command
# queue they use).
korva_add_thread_tests(NAME korva_director_thread_tests FROM korva_director_tests
  SOURCES
    Director/Core/Tests/DirectorTestSupport.cpp
    Director/Core/Tests/DirectorWorkerEvaluationTests.cpp)

# The Animator's evaluation and write jobs on four workers inside the director's animation steps.
korva_add_thread_tests(NAME korva_animation_director_thread_tests FROM korva_animation_director_tests
  SOURCES
    Director/Core/Tests/DirectorTestSupport.cpp
    Animation/Director/Tests/AnimationDirectorTestWorld.cpp
    Animation/Director/Tests/AnimatorEvaluationTests.cpp
    Animation/Kinora/Tests/ControllerTestConstants.cpp)

# The audio sample provider's ring: a producer thread pushing while the mixer's reader drains it.
korva_add_thread_tests(NAME korva_audio_thread_tests FROM korva_audio_tests
  SOURCES
    Tests/AudioSampleProviderTests.cpp)

# Culling groups: a group finalized off the main thread while cameras' culling jobs write its states on the
# workers is destroyed only at the end of the frame. The local lights' plane test and the flares' occlusion in
# parallel jobs.
korva_add_thread_tests(NAME korva_render_thread_tests FROM korva_render_tests
  SOURCES
    Camera/Lighting/Tests/LightCullingTests.cpp
    Camera/Tests/CullingGroupThreadTests.cpp
    Camera/Tests/FlareOcclusionJobsTests.cpp
    GI/Tests/EnlightenRuntimeManagerTests.cpp
    GI/Tests/EnlightenSceneSystemsTests.cpp
    GI/Tests/HLRTThreadGroupTests.cpp)

# Skinned renderers driven by an Animator skeleton: their bone-matrix jobs scheduled after the Animator's
# evaluation job on the workers, the skin records waiting on them.
korva_add_thread_tests(NAME korva_meshes_thread_tests FROM korva_meshes_tests
  SOURCES
    Graphics/Mesh/Tests/MeshTestEnvironment.cpp
    Graphics/Mesh/Tests/MeshTestSupport.cpp
    Graphics/Mesh/Tests/SkinnedSkeletonJobTests.cpp)

# Web requests: steps on background workers, transports resuming the request from their own threads, the owner
# polling and aborting.
korva_add_thread_tests(NAME korva_webrequest_thread_tests FROM korva_webrequest_tests
  SOURCES
    Tests/KorvaWebRequestTests.cpp
    Tests/WebRequestRedirectTests.cpp)

# The URL loading layer's client against the local HTTP and HTTPS test server on its own thread, and the web
# operation queue's workers.
korva_add_thread_tests(NAME korva_ios_net_thread_tests FROM korva_ios_net_tests
  SOURCES
    Tests/HttpClientTests.cpp
    Tests/WebOperationQueueTests.cpp)

# Web requests end to end: the request's worker, the shell's connection threads and the local server's thread.
korva_add_thread_tests(NAME korva_shell_web_thread_tests FROM korva_shell_web_tests
  SOURCES
    Tests/WWWConnectionTests.cpp)

# The GI kit's update manager: its command worker, the thread group's solver tasks and the owner's hand-over of
# outputs.
korva_add_thread_tests(NAME korva_gikit_thread_tests FROM korva_gikit_tests
  SOURCES
    Tests/KitUpdateManagerTests.cpp)
# The Metal-shaped layer: the completion thread finishing command buffers while the owner commits and waits, and
# presenting drawables that another thread waits for.
korva_add_thread_tests(NAME korva_metal_platform_thread_tests FROM korva_metal_platform_tests
  SOURCES
    Tests/MetalCommandBufferTests.cpp
    Tests/MetalLayerTests.cpp)
# The Metal device: the frame semaphore and completed-frame index written by the completion thread while the frame
# thread presents and commits; the native texture map read by one thread while another inserts.
korva_add_thread_tests(NAME korva_metal_thread_tests FROM korva_metal_tests
  SOURCES
    GfxDevice/metal/Tests/MetalTestSupport.cpp
    GfxDevice/metal/Tests/GfxDeviceMetalTests.cpp)

# A cloud service handler's job scheduler (its single worker thread and producers on several threads), the data
# producer filling containers on that worker while the main thread queues, and the dispatcher whose responses
# arrive on the web request's thread (against the local server's thread).
korva_add_thread_tests(NAME korva_cloudservices_thread_tests FROM korva_cloudservices_tests
  SOURCES
    Tests/CloudJobSchedulerTests.cpp
    Tests/CloudServerFixture.cpp
    Tests/CloudTestSupport.cpp
    Tests/DataDispatcherTests.cpp
    Tests/DataProducerTests.cpp)

# The connect client against the local server: the configuration read and fetched on the handler's worker and
# handed back to the main thread, events queued from the main thread while the producer and dispatcher work on
# theirs, responses on the web request's thread.
korva_add_thread_tests(NAME korva_connect_thread_tests FROM korva_connect_tests
  SOURCES
    Tests/ConnectTestSupport.cpp
    Tests/ConnectClientTests.cpp
    Tests/ConnectServerFixture.cpp
    ../CloudWebServices/Tests/CloudServerFixture.cpp
    ../CloudWebServices/Tests/CloudTestSupport.cpp)

# The analytics client against the local server: remote limits, re-fetches and a disabling document, with the
# same threads as the connect client's.
korva_add_thread_tests(NAME korva_analytics_thread_tests FROM korva_analytics_tests
  SOURCES
    Tests/KorvaAnalyticsTests.cpp
    ../CloudWebServices/Tests/CloudServerFixture.cpp
    ../CloudWebServices/Tests/CloudTestSupport.cpp
    ../KorvaConnect/Tests/ConnectServerFixture.cpp
    ../KorvaConnect/Tests/ConnectTestSupport.cpp)
