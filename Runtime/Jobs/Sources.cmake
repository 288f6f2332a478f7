list(APPEND KORVA_CORE_SOURCES
  Jobs/BackgroundJobQueue.cpp
  Jobs/JobBatchDispatcher.cpp
  Jobs/JobQueue.cpp
  Jobs/JobSystem.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Jobs/Tests/JobQueueTests.cpp
)
