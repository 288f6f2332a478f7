list(APPEND KORVA_CORE_SOURCES
  ParticleSystem/ParticleSystemRendererStatics.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  ParticleSystem/Tests/ParticleSystemRendererStaticsTests.cpp
)
