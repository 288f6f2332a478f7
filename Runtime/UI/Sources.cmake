list(APPEND KORVA_UI_SOURCES
  UI/Canvas/Canvas.cpp
  UI/Canvas/CanvasBatching.cpp
  UI/Canvas/CanvasDrawing.cpp
  UI/Canvas/CanvasGeometry.cpp
  UI/Canvas/CanvasManager.cpp
  UI/Canvas/CanvasPlacement.cpp
  UI/Canvas/CanvasRendererData.cpp
  UI/CanvasGroup/CanvasGroup.cpp
  UI/CanvasRenderer/CanvasRenderer.cpp
  UI/RectTransformUtility/RectTransformUtility.cpp
  UI/UIModule.cpp
)
list(APPEND KORVA_UI_TEST_SOURCES
  UI/Tests/UITestEnvironment.cpp
  UI/Tests/CanvasTransferTests.cpp
  UI/Tests/CanvasTreeTests.cpp
  UI/Tests/CanvasBatchingTests.cpp
  UI/Tests/CanvasGeometryTests.cpp
  UI/Tests/CanvasDrawingTests.cpp
  UI/Tests/CanvasManagerTests.cpp
  UI/Tests/CanvasGroupTests.cpp
  UI/Tests/CanvasPlacementTests.cpp
  UI/Tests/CanvasRendererTests.cpp
  UI/Tests/CanvasRendererDataTests.cpp
  UI/Tests/RectTransformUtilityTests.cpp
)
