# The URL loading layer of our own (paths relative to Platform/iOS/Network).
set(KORVA_IOS_NET_SOURCES
  HttpResponseParser.cpp
)
set(KORVA_IOS_NET_TEST_SOURCES
  Tests/HttpResponseParserTests.cpp
)
