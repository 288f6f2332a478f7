# korva_shaders: the shader asset's stored form and program blobs (Runtime/Shaders.cmake).
list(APPEND KORVA_SHADERS_SOURCES
  Shaders/ShaderClasses.cpp
  Shaders/ComputeShader.cpp
  Shaders/GraphicsBindings.cpp
  Shaders/Material.cpp
  Shaders/MaterialSavedProperties.cpp
  Shaders/PassApplication.cpp
  Shaders/RuntimeShader.cpp
  Shaders/RuntimeShaderBuild.cpp
  Shaders/ScriptMapper.cpp
  Shaders/SerializedShader.cpp
  Shaders/Shader.cpp
  Shaders/ShaderBindings.cpp
  Shaders/ShaderBlob.cpp
  Shaders/ShaderMaterialLayout.cpp
  Shaders/ShaderVariantWarmUp.cpp
)
list(APPEND KORVA_SHADERS_TEST_SOURCES
  Shaders/Tests/ComputeShaderTests.cpp
  Shaders/Tests/GraphicsBindingsTests.cpp
  Shaders/Tests/MaterialSavedPropertiesTests.cpp
  Shaders/Tests/SerializedShaderTests.cpp
  Shaders/Tests/ShaderAssetTests.cpp
  Shaders/Tests/ShaderBindingsTests.cpp
  Shaders/Tests/ShaderBlobTests.cpp
  Shaders/Tests/ShaderTestSupport.cpp
  Shaders/Tests/ShaderRuntimeTestSupport.cpp
  Shaders/Tests/ShaderTestDevice.cpp
  Shaders/Tests/RuntimeShaderTests.cpp
  Shaders/Tests/PassApplicationTests.cpp
  Shaders/Tests/ShaderVariantWarmUpTests.cpp
  Shaders/Tests/MaterialTests.cpp
  Shaders/Tests/TextureBindingTests.cpp
  # The render texture bindings together with the graphics bindings' render targets above them.
  Shaders/Tests/RenderTextureBindingsTests.cpp
)
