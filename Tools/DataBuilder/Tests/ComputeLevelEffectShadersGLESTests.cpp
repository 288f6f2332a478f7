// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compute-level effect shaders as the data builder writes them (the depth of field's bokeh scatter, the camera
// motion blur's compute-level filter), compiled on a live OpenGL ES 3.1 context (Mesa llvmpipe); the motion blur's
// tile pass drawn with the raw GL of the device's context.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Tools/DataBuilder/EffectShaders.h"

namespace
{
// The number of the shader's passes whose program the device built.
int BuildComputeLevelPasses(GfxDeviceGLES& device, const char* shader)
{
    // A null program counts as a failed build, so the result equals the number of pass sources
    // when each one builds. An empty source list gives 0, which is why the caller checks the
    // number of sources first.
    int built = 0;
    for (const std::string& source : GetEffectShaderPassSources(shader))
    {
        GpuProgramCreateInfo info;
        // The blob holds exactly the characters of the source, with no terminating zero: the
        // length travels in the array's size.
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(source.data()),
                    reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        GpuProgram* program = device.CreateGpuProgram(4, code, info);
        if (program != nullptr)
        {
            ++built;
            // The build is all that is tested, so a program is released before the next pass is
            // built.
            device.DestroyGpuProgram(program);
        }
    }
    return built;
}

// One stage of a pass's source: its "#ifdef VERTEX" or "#ifdef FRAGMENT" part enabled after the version line.
uint32_t CompileComputeLevelStage(GLESApi& api, const std::string& source, uint32_t type, const char* define)
{
    // GLSL wants the version directive ahead of everything else, so the define goes in just after
    // the first newline. For a source with no newline, find gives npos, npos + 1 wraps to 0, and
    // the define lands at the very start.
    const size_t line = source.find('\n') + 1;
    const std::string text = source.substr(0, line) + "#define " + define + "\n" + source.substr(line);
    const uint32_t shader = api.gl.glCreateShader(type);
    // The pointer refers into text, which has to stay alive until glShaderSource has copied the
    // string. A null length array tells GL that the string ends at its zero.
    const char* code = text.c_str();
    api.gl.glShaderSource(shader, 1, &code, nullptr);
    // The compile status is not read here. A shader that failed to compile makes the link of its
    // program fail, and the caller checks the link status.
    api.gl.glCompileShader(shader);
    return shader;
}
} // namespace

TEST(ComputeLevelEffectShadersGLES, EveryPassBuildsAtOpenGLES31)
{
    struct Case
    {
        const char* shader;
        size_t passes;
    };
    // The expected pass counts are written out, so a pass that is added to or dropped from either
    // shader has to be reflected here.
    const Case cases[] = {{kDepthOfFieldScatterShaderName, 3}, {kCameraMotionBlurComputeLevelShaderName, 3}};
    ScopedLiveGLESDevice device(ScopedLiveGLESDevice::kES31);
    ASSERT_NE(device.Get(), nullptr);
    // Needed before the first CreateGpuProgram. The tile test below compiles through raw GL and
    // does without it.
    RegisterGfxDeviceGLES(); // the GLSL program factory
    for (const Case& c : cases)
    {
        // Fatal on a mismatch, because the build count below is compared with the same number and
        // would say little about a list of the wrong length.
        ASSERT_EQ(GetEffectShaderPassSources(c.shader).size(), c.passes) << c.shader;
        EXPECT_EQ(BuildComputeLevelPasses(*device, c.shader), static_cast<int>(c.passes)) << c.shader;
    }
}

// The compute-level material is given the tile size under "_TileSize" only: the tile pass takes the largest
// velocity of each 4 x 4 block of the velocity image from it.
TEST(ComputeLevelEffectShadersGLES, TheMotionTilePassTakesTheLargestVelocityOfEachTile)
{
    ScopedLiveGLESDevice device(ScopedLiveGLESDevice::kES31);
    ASSERT_NE(device.Get(), nullptr);
    GLESApi& api = device->GetApi();
    // Pass 0 is the tile pass. With at(), an empty pass list throws instead of reading past the
    // end.
    const std::string pass = GetEffectShaderPassSources(kCameraMotionBlurComputeLevelShaderName).at(0);
    const uint32_t program = api.gl.glCreateProgram();
    const uint32_t vertex = CompileComputeLevelStage(api, pass, GL_VERTEX_SHADER, "VERTEX");
    const uint32_t fragment = CompileComputeLevelStage(api, pass, GL_FRAGMENT_SHADER, "FRAGMENT");
    api.gl.glAttachShader(program, vertex);
    api.gl.glAttachShader(program, fragment);
    // Attribute locations take effect at the next link, so both are bound before glLinkProgram.
    // Locations 0 and 1 are the ones the vertex pointers below are set on.
    api.gl.glBindAttribLocation(program, 0, "in_POSITION0");
    api.gl.glBindAttribLocation(program, 1, "in_TEXCOORD0");
    api.gl.glLinkProgram(program);
    int32_t linked = 0;
    api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    // The glUniform calls below write to the program in use, so it is made current first.
    api.gl.glUseProgram(program);

    // An 8 x 4 velocity image, zero but for (1, 0) at texel (1, 1) and (3, -4) at texel (5, 2).
    std::vector<float> velocities(8 * 4 * 4, 0.0f);
    // A texel starts at float (y * 8 + x) * 4: (1, 1) is float 36, and (5, 2) is floats 84 and 85.
    // Columns 0 to 3 form the left tile and 4 to 7 the right one, so each tile holds one velocity
    // that is not zero.
    velocities[(1 * 8 + 1) * 4] = 1.0f;
    velocities[(2 * 8 + 5) * 4] = 3.0f;
    velocities[(2 * 8 + 5) * 4 + 1] = -4.0f;
    uint32_t textures[2] = {};
    api.gl.glGenTextures(2, textures);
    api.gl.glActiveTexture(GL_TEXTURE0);
    api.gl.glBindTexture(GL_TEXTURE_2D, textures[0]);
    api.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 8, 4, 0, GL_RGBA, GL_FLOAT, velocities.data());
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and would not sample its texels, so both filters are set to nearest.
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    api.gl.glBindTexture(GL_TEXTURE_2D, textures[1]);
    // One target pixel for each 4 x 4 block: 8 / 4 by 4 / 4 is 2 x 1. The null data leaves the
    // contents undefined, which is fine because the quad covers both pixels.
    api.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    uint32_t framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    // Drawing to 32-bit float textures is not guaranteed by OpenGL ES 3.1 itself, so the context
    // is asked whether it accepts this attachment before anything is drawn.
    ASSERT_EQ(api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<uint32_t>(GL_FRAMEBUFFER_COMPLETE));
    // Creating the target left it bound to unit 0. The velocity image is bound again, otherwise
    // the pass would sample the texture it is drawing into.
    api.gl.glBindTexture(GL_TEXTURE_2D, textures[0]);
    // A sampler uniform takes the number of the texture unit, not the name of the texture.
    api.gl.glUniform1i(api.gl.glGetUniformLocation(program, "_MainTex"), 0);
    const float tile = 4.0f;
    // A name the program does not have gives location -1, which glUniform calls ignore without
    // raising an error. A wrong property name would therefore show up in the tile values, not in
    // glGetError.
    api.gl.glUniform1fv(api.gl.glGetUniformLocation(program, KorvaEngine::ImageEffects::ShaderProperties::kMaxRadiusOrTile), 1,
                        &tile);
    // With both matrices at identity the quad's positions reach clip space unchanged. The matrix
    // is symmetric, so row or column order makes no difference.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const char* matrix : {"korva_ObjectToWorld", "korva_MatrixVP"})
        api.gl.glUniformMatrix4fv(api.gl.glGetUniformLocation(program, matrix), 1, GL_FALSE, identity);

    // Two triangles over the target: clip-space positions and their texture coordinates.
    const float quad[] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1,  1, 0, 1, 1, 1,
                          -1, -1, 0, 1, 0, 0, 1, 1,  0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
    uint32_t array = 0, buffer = 0;
    api.gl.glGenVertexArrays(1, &array);
    api.gl.glBindVertexArray(array);
    api.gl.glGenBuffers(1, &buffer);
    api.gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    api.gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    api.gl.glEnableVertexAttribArray(0);
    // Each vertex is six floats, 24 bytes: a four-component position at byte 0 and the texture
    // coordinates after it, at byte 16.
    api.gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    api.gl.glEnableVertexAttribArray(1);
    api.gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    // The viewport matches the 2 x 1 target. The pixel centres then have texture coordinates
    // (0.25, 0.5) and (0.75, 0.5), which are texel positions (2, 2) and (6, 2) of the image: the
    // middle of each 4 x 4 block.
    api.gl.glViewport(0, 0, 2, 1);
    // The draw bypasses the device, so it cannot count on the state the device has left in the
    // context. Any of these could drop or change the fragments.
    for (uint32_t state : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_STENCIL_TEST, GL_RASTERIZER_DISCARD})
        api.gl.glDisable(state);
    api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    api.gl.glDrawArrays(GL_TRIANGLES, 0, 6);
    // Four floats a pixel: tiles[0] and tiles[1] are the left tile's velocity, tiles[4] and
    // tiles[5] the right tile's. Blue and alpha are not compared.
    float tiles[8] = {};
    api.gl.glReadPixels(0, 0, 2, 1, GL_RGBA, GL_FLOAT, tiles);
    EXPECT_EQ(tiles[0], 1.0f);
    EXPECT_EQ(tiles[1], 0.0f);
    EXPECT_EQ(tiles[4], 3.0f);
    // The negative component shows that a whole velocity is picked by its size. A maximum taken
    // for each component would give (3, 0) here, since the other texels of the tile are zero.
    EXPECT_EQ(tiles[5], -4.0f);
    EXPECT_EQ(api.gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));

    api.gl.glBindVertexArray(0);
    api.gl.glDeleteVertexArrays(1, &array);
    api.gl.glDeleteBuffers(1, &buffer);
    api.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
    api.gl.glDeleteTextures(2, textures);
    // A program in use is only marked for deletion, so it is released first. Deleting the program
    // also detaches its two shaders, and their own deletion can then take effect.
    api.gl.glUseProgram(0);
    api.gl.glDeleteProgram(program);
    api.gl.glDeleteShader(vertex);
    api.gl.glDeleteShader(fragment);
}

namespace
{
// A pass of the scatter shader made the device's current program; the create record owns its parameters.
GpuProgram* UseScatterPass(GfxDeviceGLES& device, int pass, std::unique_ptr<GpuProgramCreateInfo>& info)
{
    const std::string source = GetEffectShaderPassSources(kDepthOfFieldScatterShaderName).at(static_cast<size_t>(pass));
    // The record is handed to the caller because the device is given a pointer into it below. A
    // local record would be gone on return, before the properties are applied and the draw is
    // made.
    info = std::make_unique<GpuProgramCreateInfo>();
    dynamic_array<uint8_t> code(kMemTempAlloc);
    code.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
    GpuProgram* program = device.CreateGpuProgram(4, code, *info);
    if (program == nullptr)
        return nullptr;
    // One GLSL program holds both stages here, so it goes into the vertex slot and the other slots
    // stay null.
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const void* parameters[kShaderTypeCount] = {};
    parameters[kShaderVertex] = info->outputParameters;
    device.SetShadersThreadable(programs, parameters, nullptr);
    return program;
}

// Reads one pixel back, widened to int to compare with plain number lists. A failed capture is
// recorded as a test failure and the zeros are returned, so the caller goes on.
std::vector<int> ScatterPixel(GfxDeviceGLES& device, int x, int y)
{
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device.CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
} // namespace

// On a 16 x 16 image one bright, fully blurred pixel among dark ones: the append pass writes one point for it and
// shows its blurred surroundings there; the half-resolution sprite pass draws the point's sprite around it.
TEST(ComputeLevelEffectShadersGLES, TheScatterAppendsTheBrightPixelAndDrawsItsSprite)
{
    ScopedLiveGLESDevice device(ScopedLiveGLESDevice::kES31);
    ASSERT_NE(device.Get(), nullptr);
    RegisterGfxDeviceGLES();
    ASSERT_TRUE(CreateDisplayFramebufferGLES(*device, 16, 16));
    InitializeFastPropertyNames();
    // With three identity matrices, the quad's coordinates from -1 to 1 cover the whole target.
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetProjectionMatrix(Matrix4x4f::identity);

    // Both images start at zero and the loop leaves alpha alone, so each dark pixel has a circle
    // of confusion of 0. Its colour, 26 / 255, is about 0.1 and lies below the bokeh threshold of
    // 0.2.
    std::vector<uint8_t> image(16 * 16 * 4), around(16 * 16 * 4);
    for (size_t i = 0; i < image.size(); i += 4)
    {
        image[i] = image[i + 1] = image[i + 2] = 26;
        around[i] = around[i + 1] = around[i + 2] = 26;
    }
    // Pixel (8, 8) starts at byte (8 * 16 + 8) * 4 = 544.
    const size_t bright = (8 * 16 + 8) * 4;
    image[bright] = 255;
    image[bright + 1] = 128;
    image[bright + 2] = 64;
    image[bright + 3] = 255; // the circle of confusion
    // A white 1 x 1 sprite shape lets the sprite show the point's own colour, so the expected
    // pixels are the bright pixel's bytes.
    const uint8_t white[4] = {255, 255, 255, 255};
    TextureID textures[3] = {device->CreateTextureID(), device->CreateTextureID(), device->CreateTextureID()};
    device->UploadTexture2D(textures[0], 2, image.data(), static_cast<int>(image.size()), 16, 16, 8, 1, 0, 0);
    device->UploadTexture2D(textures[1], 2, around.data(), static_cast<int>(around.size()), 16, 16, 8, 1, 0, 0);
    device->UploadTexture2D(textures[2], 2, white, 4, 1, 1, 8, 1, 0, 0);

    // The full-target quad a blit draws (clockwise, as the other draws of this device): positions and texture
    // coordinates.
    const float quad[] = {-1, -1, 0, 0, 0, 1, 1, 0, 1, 1, 1, -1, 0, 1, 0, -1, -1, 0, 0, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(quad);
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = device->CreateBuffer(desc);
    device->InitializeBuffer(vertices, quad, 0);
    VertexChannelsInfo channels;
    // Channels that are not filled in below stay zero, which leaves position and texture
    // coordinates as the vertex inputs.
    std::memset(&channels, 0, sizeof(channels));
    // Three position floats at byte 0 and two texture coordinates at byte 12, which makes the
    // 20-byte stride given to the draw.
    channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
    channels.channels[4] = VertexChannelsInfo::Channel{0, 12, 0, 2};
    VertexDeclaration* layout = device->GetVertexDeclaration(channels);

    ComputeBuffer points(64, 28, 2); // counted, seven floats a point
    ASSERT_NE(points.GetGfxBuffer(), nullptr);
    const ComputeBufferID arguments = device->CreateComputeBufferID();
    // The vertex count starts at 0 and the instance count at 1. The first word is later
    // overwritten with the number of appended points, which turns {0, 1, 0, 0} into {1, 1, 0, 0}.
    const uint32_t drawArguments[4] = {0, 1, 0, 0};
    // The descriptor of the vertex buffer is reused, so each field that differs is set again
    // before the second CreateBuffer.
    desc.size = 16;
    desc.target = 0x40;
    desc.stride = 4;
    desc.computeBufferID = arguments.m_ID;
    GfxBuffer* argumentBuffer = device->CreateBuffer(desc);
    device->InitializeBuffer(argumentBuffer, drawArguments, 0);

    namespace Props = KorvaEngine::ImageEffects::ShaderProperties;
    // Declared at test scope, one for each pass, so the parameters given to the device stay valid
    // through both draws.
    std::unique_ptr<GpuProgramCreateInfo> appendInfo, spriteInfo;
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GpuProgram* append = UseScatterPass(*device, 0, appendInfo);
    ASSERT_NE(append, nullptr);
    ShaderPropertySheet appendProperties(kMemTempAlloc);
    appendProperties.SetTextureWithID(InternPropertyName(Props::kMainTexture), textures[0].m_ID, 2);
    appendProperties.SetTextureWithID(InternPropertyName(Props::kBlurredColourTexture), textures[1].m_ID, 2);
    appendProperties.SetFloat(InternPropertyName(Props::kSpawnHeuristic), 0.5f);
    const float bokeh[4] = {2.0f, 1.0f, 0.2f, 3.0f}; // scale, intensity, threshold, blur width
    appendProperties.SetVector(InternPropertyName(Props::kBokehParameters), bokeh);
    // The sheet names no program, so it is applied after UseScatterPass has made the append
    // program current.
    device->ApplyShaderProperties(appendProperties);
    // The counter has to be 0 before the draw, or the count read back below would include more
    // than this draw's points.
    points.SetCounterValue(0);
    device->SetRandomWriteTargetBuffer(1, points.GetBufferID());
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 6;
    range.instanceCount = 1;
    const uint32_t stride = 20;
    device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, layout);
    // The append pass writes the buffer and the sprite pass reads it, so the write binding is
    // taken off between the two.
    device->ClearRandomWriteTargets();
    // The colour comes from the blurred image, while alpha 255 is the bright pixel's own circle of
    // confusion.
    EXPECT_EQ(ScatterPixel(*device, 8, 8), (std::vector<int>{26, 26, 26, 255})) << "the point's pixel shows its surroundings";
    EXPECT_EQ(ScatterPixel(*device, 3, 3), (std::vector<int>{26, 26, 26, 0})) << "the others are copied";
    device->CopyComputeBufferCount(points.GetBufferID(), arguments, 0);
    uint32_t count[4] = {};
    device->GetComputeBufferData(arguments, count, sizeof(count), 0);
    // The point is read next, and its values mean something only if one was appended.
    ASSERT_EQ(count[0], 1u);
    float point[7] = {};
    device->GetComputeBufferData(points.GetBufferID(), point, sizeof(point), 0);
    // The position is the pixel's centre in texture coordinates: 8.5 / 16 = 0.53125. Floats 2
    // onwards hold the colour, red 255 / 255 and green 128 / 255.
    EXPECT_FLOAT_EQ(point[0], 8.5f / 16.0f);
    EXPECT_FLOAT_EQ(point[1], 8.5f / 16.0f);
    EXPECT_FLOAT_EQ(point[2], 1.0f);
    EXPECT_NEAR(point[3], 128.0f / 255.0f, 1e-6f);
    // A full circle of 1.0, times scale 2, times blur width 3.
    EXPECT_FLOAT_EQ(point[5], 6.0f) << "circle x scale x blur width";
    EXPECT_FLOAT_EQ(point[6], 1.0f);

    // Clearing to black removes the first pass's picture, so a pixel the sprite misses reads 0 and
    // not the copied 26.
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GpuProgram* sprite = UseScatterPass(*device, 1, spriteInfo);
    ASSERT_NE(sprite, nullptr);
    ShaderPropertySheet spriteProperties(kMemTempAlloc);
    spriteProperties.SetBuffer(InternPropertyName(Props::kPointBuffer), points.GetBufferID().m_ID, 0);
    spriteProperties.SetTextureWithID(InternPropertyName(Props::kMainTexture), textures[2].m_ID, 2);
    device->ApplyShaderProperties(spriteProperties);
    // No vertex buffer is bound: the vertex stage fetches its point from the point buffer, and the
    // number of points comes from the argument buffer.
    device->DrawNullGeometryIndirect(kPrimitivePoints, arguments, 0);
    EXPECT_EQ(ScatterPixel(*device, 8, 8), (std::vector<int>{255, 128, 64, 255}));
    // This pixel is two away from the bright one in both x and y. The pixel checked next is six
    // away in both and keeps the clear colour.
    EXPECT_EQ(ScatterPixel(*device, 6, 10), (std::vector<int>{255, 128, 64, 255})) << "inside the 6-pixel sprite";
    EXPECT_EQ(ScatterPixel(*device, 2, 2), (std::vector<int>{0, 0, 0, 255})) << "outside it";
    device->EndFrame();
    EXPECT_EQ(device->GetApi().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));

    device->DestroyGpuProgram(append);
    device->DestroyGpuProgram(sprite);
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(argumentBuffer);
    // The ID is freed after the buffer that was created with it. The point buffer needs no line
    // here: it is a local declared after the device, so it is destroyed before it.
    device->FreeComputeBufferID(arguments);
    for (TextureID texture : textures)
        device->DeleteTexture(texture);
    DestroyDisplayFramebufferGLES();
}
