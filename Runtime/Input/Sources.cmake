# The time source the behaviour passes and the delayed calls read.
list(APPEND KORVA_OBJECTS_SOURCES
  Input/TimeManager.cpp
)
