# The URL loading layer of our own (paths relative to Platform/iOS/Network).
set(KORVA_IOS_NET_SOURCES
  HttpClient.cpp
  HttpResponseParser.cpp
  NetworkConnection.cpp
  WebOperationQueue.cpp
)
set(KORVA_IOS_NET_TEST_SOURCES
  Tests/HttpClientTests.cpp
  Tests/HttpResponseParserTests.cpp
  Tests/WebOperationQueueTests.cpp
)
set(KORVA_IOS_NET_TEST_SUPPORT_SOURCES
  Tests/LocalHttpServer.cpp
)
