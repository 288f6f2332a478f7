list(APPEND KORVA_CORE_SOURCES
  Shaders/FastPropertyName.cpp
)
