# korva_textures: texture formats, CPU images and the texture classes (paths relative to Runtime/).
list(APPEND KORVA_TEXTURES_SOURCES
  Graphics/Textures/BuiltinTextures.cpp
  Graphics/Textures/ColorGamut.cpp
  Graphics/Textures/Cubemap.cpp
  Graphics/Textures/Image.cpp
  Graphics/Textures/ImageBlitter.cpp
  Graphics/Textures/ImageResampler.cpp
  Graphics/Textures/RenderBufferManager.cpp
  Graphics/Textures/RenderTexture.cpp
  Graphics/Textures/ImageConversion.cpp
  Graphics/Textures/ImageDecoder.cpp
  Graphics/Textures/ImagePixels.cpp
  Graphics/Textures/SharedTextureData.cpp
  Graphics/Textures/StereoRenderTexture.cpp
  Graphics/Textures/Texture.cpp
  Graphics/Textures/Texture2D.cpp
  Graphics/Textures/Texture2DPixels.cpp
  Graphics/Textures/TextureStreamedUpload.cpp
  Graphics/Textures/TextureStreaming.cpp
  Graphics/Textures/TextureCopy.cpp
  Graphics/Textures/TextureCrunch.cpp
  Graphics/Textures/TextureDecompression.cpp
  Graphics/Textures/TextureImageSet.cpp
  Graphics/Textures/TextureSettings.cpp
  Graphics/Textures/VolumeTextures.cpp
)
list(APPEND KORVA_TEXTURES_TEST_SOURCES
  Graphics/Textures/Tests/BuiltinTexturesTests.cpp
  Graphics/Textures/Tests/ColorGamutTests.cpp
  Graphics/Textures/Tests/CubemapTests.cpp
  Graphics/Textures/Tests/ImageBlitterTests.cpp
  Graphics/Textures/Tests/ImageConversionTests.cpp
  Graphics/Textures/Tests/ImageTests.cpp
  Graphics/Textures/Tests/RenderBufferManagerTests.cpp
  Graphics/Textures/Tests/RenderTextureTests.cpp
  Graphics/Textures/Tests/StereoRenderTextureTests.cpp
  Graphics/Textures/Tests/ImagePixelsTests.cpp
  Graphics/Textures/Tests/Texture2DTests.cpp
  Graphics/Textures/Tests/Texture2DUploadTests.cpp
  Graphics/Textures/Tests/Texture2DPixelsTests.cpp
  Graphics/Textures/Tests/Texture2DSerializationTests.cpp
  Graphics/Textures/Tests/TextureTestSupport.cpp
  Graphics/Textures/Tests/TextureCopyTests.cpp
  Graphics/Textures/Tests/TextureCrunchTests.cpp
  Graphics/Textures/Tests/TextureDecompressionTests.cpp
  Graphics/Textures/Tests/TextureImageSetTests.cpp
  Graphics/Textures/Tests/TextureSettingsTests.cpp
  Graphics/Textures/Tests/TextureStreamingTests.cpp
  Graphics/Textures/Tests/TextureUploadJobsTests.cpp
  Graphics/Textures/Tests/VolumeTexturesTests.cpp
)
# Test helpers that other test executables use too, compiled once into korva_textures_test_support.
list(APPEND KORVA_TEXTURES_TEST_SUPPORT_SOURCES
  Graphics/Textures/Tests/RenderTextureTestSupport.cpp
)
