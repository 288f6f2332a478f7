list(APPEND KORVA_CORE_SOURCES
  Threads/AtomicList.cpp
  Threads/AtomicQueue.cpp
  Threads/AtomicRingBuffer.cpp
  Threads/AtomicStack.cpp
  Threads/CappedSemaphore.cpp
  Threads/Mutex.cpp
  Threads/PlatformThread.cpp
  Threads/ReadWriteLock.cpp
  Threads/Semaphore.cpp
  Threads/Thread.cpp
  Threads/ThreadedStreamBuffer.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Threads/Tests/AtomicListTests.cpp
  Threads/Tests/AtomicQueueTests.cpp
  Threads/Tests/AtomicRingBufferTests.cpp
  Threads/Tests/AtomicStackTests.cpp
  Threads/Tests/CappedSemaphoreTests.cpp
  Threads/Tests/MutexSemaphoreTests.cpp
  Threads/Tests/ReadWriteLockTests.cpp
  Threads/Tests/SharedObjectTests.cpp
  Threads/Tests/ThreadTests.cpp
  Threads/Tests/ThreadedStreamBufferTests.cpp
)
