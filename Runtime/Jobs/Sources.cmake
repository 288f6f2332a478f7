list(APPEND KORVA_CORE_SOURCES
  Jobs/BackgroundJobQueue.cpp
  Jobs/JobBatchDispatcher.cpp
  Jobs/JobQueue.cpp
  Jobs/JobRange.cpp
  Jobs/JobSystem.cpp
  Jobs/ParallelFor.cpp
  Jobs/TolvarCompilerService.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Jobs/Tests/JobBatchDispatcherTests.cpp
  Jobs/Tests/JobQueueTests.cpp
  Jobs/Tests/JobRangeTests.cpp
  Jobs/Tests/JobSystemTests.cpp
  Jobs/Tests/ParallelForTests.cpp
  Jobs/Tests/TolvarCompilerServiceTests.cpp
)
