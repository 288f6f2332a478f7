# Analytics (paths relative to Modules/KorvaAnalytics).
set(KORVA_ANALYTICS_SOURCES
  Public/CustomEvents.cpp
  Public/KorvaAnalytics.cpp
)
set(KORVA_ANALYTICS_TEST_SOURCES
  Tests/CustomEventsTests.cpp
)
