list(APPEND KORVA_DIRECTOR_SOURCES
  Director/Core/AnimatedPropertyEvaluator.cpp
  Director/Core/DirectorManager.cpp
  Director/Core/Playable.cpp
  Director/Core/PlayableGraph.cpp
  Director/Core/PlayableGraphEvaluation.cpp
  Director/Core/PlayableHandle.cpp
  Director/Core/PlayableHandleBindings.cpp
  Director/Core/PlayableOutput.cpp
  Director/Core/PlayablePortPool.cpp
  Director/Core/ScriptPlayable.cpp
)
list(APPEND KORVA_DIRECTOR_TEST_SOURCES
  Director/Core/Tests/DirectorManagerTests.cpp
  Director/Core/Tests/DirectorTestSupport.cpp
  Director/Core/Tests/DirectorWorkerEvaluationTests.cpp
  Director/Core/Tests/PlayableGraphEvaluationTests.cpp
  Director/Core/Tests/PlayableHandleTests.cpp
  Director/Core/Tests/PlayableTests.cpp
  Director/Core/Tests/ScriptPlayableTests.cpp
)
