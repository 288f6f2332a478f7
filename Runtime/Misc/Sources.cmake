list(APPEND KORVA_OBJECTS_SOURCES
  Misc/AnimationBinding.cpp
  Misc/GenericPropertyBinding.cpp
  Misc/UserList.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/Tests/GenericPropertyBindingTests.cpp
  Misc/Tests/UserListTests.cpp
)
