list(APPEND KORVA_CORE_SOURCES
  Threads/Mutex.cpp
  Threads/ReadWriteLock.cpp
  Threads/Semaphore.cpp
  Threads/Thread.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Threads/Tests/ReadWriteLockTests.cpp
  Threads/Tests/SharedObjectTests.cpp
)
