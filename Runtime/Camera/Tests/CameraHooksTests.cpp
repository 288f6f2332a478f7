// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the camera library lends to the libraries below it, tested through the natives and pools that use it: the
// current camera's view in DrawMeshNow, camera-relative temporary textures, cameras drawing into their target
// render texture and letting go of it when it is destroyed, and the script blits, on a recording null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// A built shader of one subshader with `passCount` passes of test programs and a "_MainTex" property.
Shader* CreateBlitTestShader(const char* name, int passCount)
{
    // The serialized form is filled in by hand and copied into the shader further down, so the
    // test needs no shader file. What the tests count rests on it: a blit with every pass draws
    // `passCount` quads.
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedProperty mainTex;
    mainTex.m_Name = "_MainTex";
    mainTex.m_Description = "Texture";
    mainTex.m_Type = kSerializedPropTexture;
    mainTex.m_DefTexture.m_DefaultName = "white";
    mainTex.m_DefTexture.m_TexDim = 2;
    parsed.m_PropInfo.m_Props.push_back(mainTex);
    SerializedSubShader subShader;
    static const char kCode[] = "ok";
    SerializedSubProgram program;
    program.m_GpuProgramType = kTestProgramType;
    // The length 2 takes the two letters of "ok" and leaves out the zero that ends the string
    // literal.
    program.m_Code.assign(reinterpret_cast<const uint8_t*>(kCode), reinterpret_cast<const uint8_t*>(kCode) + 2);
    for (int i = 0; i < passCount; ++i)
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = core::string(("PASS" + std::to_string(i)).c_str());
        // Bits 1 and 2 give 6 and match the indices 1 and 2 of `m_Programs` filled below. The mask
        // and the filled slots have to change together.
        pass.m_ProgramMask = (1u << 1) | (1u << 2); // vertex and fragment stages
        pass.m_Programs[1].m_SubPrograms.push_back(program);
        pass.m_Programs[2].m_SubPrograms.push_back(program);
        subShader.m_Passes.push_back(pass);
    }
    // `push_back` stores a copy, so the passes have to be in the subshader before this line. The
    // same holds for each pass and its programs in the loop above.
    parsed.m_SubShaders.push_back(subShader);
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    // The instance ID comes before the load steps. Tests compare it with the shader recorded in
    // the current pass state to tell which shader a blit used.
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    // The form and this flag are set before the two load calls below, which are made by hand
    // because nothing loads this shader from a file.
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    // The caller owns the shader: the fixture destroys `m_Shader` itself, and other shaders go
    // into `m_Objects`.
    return shader;
}

// Gives the start of the log line that binds the texture as first colour target. The colon closes
// the ID, so a texture with ID 7 gives "[7:" and does not match a line for ID 71. The ID is read
// through the colour surface, so the texture must have one when this is called.
std::string TargetLine(const RenderTexture& texture)
{
    return "SetRenderTargetsImpl(colors=[" + std::to_string(texture.GetColorSurface()->textureID.m_ID) + ":";
}

// `rfind` with position 0 tests the start of the line and does not search further, so a prefix
// found in the middle of a line does not count. With the prefix "Clear(", the line "Clear(1, ..."
// counts and "x Clear(" does not.
int CountLinesStartingWith(const std::vector<std::string>& log, const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : log)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Each test starts with one camera on a 200 x 100 screen. The current camera and the screen size
// live outside the fixture, so `TearDown` puts both back.
class CameraHooksTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        // The sizes expected by the tests follow from this one: a viewport half as wide as the
        // screen is 100 pixels wide, and a camera on the back buffer has a viewport of 200.
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Hook Camera");
    }
    void TearDown() override
    {
        // A test that destroys the camera itself sets `m_Camera` to null, which keeps it from
        // being destroyed a second time here.
        if (m_Camera != nullptr)
            DestroyTestGameObject(&m_Camera->GetGameObject());
        // The render manager outlives the test, so it must not keep a pointer to the camera
        // destroyed above.
        GetRenderManager().SetCurrentCamera(nullptr);
        SetRenderTestScreenSize(1280, 720);
    }

    DynamicVBORecording& VBO() { return static_cast<DynamicVBORecording&>(m_Device->GetDynamicVBO()); }

    Camera* m_Camera = nullptr;
};

// The draw hook is a plain function without user data, so what it sees reaches the test through
// these statics. They keep their values between draws; a test that checks the count sets it to
// zero first.
Matrix4x4f s_DrawnView;
int s_DrawCount = 0;
// Reads the view from the device during the draw. That is the moment that matters, since the
// device's own view is back once `GraphicsDrawMeshNow` returns.
void RecordDrawMeshNow(void*, int, int32_t)
{
    s_DrawnView = GetGfxDevice().GetViewMatrix();
    ++s_DrawCount;
}
// A fixed answer for the pass state query, so the draw does not depend on a material pass having
// been set before.
ImmediatePassState PassWithChannels()
{
    return ImmediatePassState{true, 1};
}

TEST_F(CameraHooksTest, DrawMeshNowDrawsWithTheCurrentCamerasView)
{
    // Moves the camera off the origin, so its view holds a translation and cannot be mistaken for
    // the scale-only view given to the device.
    static_cast<Transform*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
        ->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    SetImmediatePassStateQuery(&PassWithChannels);
    SetDrawMeshNowFunction(&RecordDrawMeshNow);
    // The recorder ignores its arguments, so the address of any variable can serve as the mesh.
    int mesh = 0;
    Matrix4x4f deviceView;
    // A scale of 2 marks the device's view: element 0 is 2 and element 14 is 0. The checks below
    // tell the two views apart by these values.
    deviceView.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    m_Device->SetViewMatrix(deviceView);

    s_DrawCount = 0;
    GetRenderManager().SetCurrentCamera(m_Camera);
    ASSERT_TRUE(GraphicsDrawMeshNow(&mesh, 0, Matrix4x4f::identity));
    ASSERT_EQ(s_DrawCount, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(s_DrawnView.m_Data[i], m_Camera->GetWorldToCameraMatrix().m_Data[i]) << i;
    // The device's own view comes back afterwards.
    EXPECT_FLOAT_EQ(m_Device->GetViewMatrix().m_Data[0], 2.0f);

    // Without a current camera the device's view stays in use.
    GetRenderManager().SetCurrentCamera(nullptr);
    // This draw overwrites `s_DrawnView`, so the two checks that follow look at the view of the
    // second draw and not at the camera's view left from the first.
    ASSERT_TRUE(GraphicsDrawMeshNow(&mesh, 0, Matrix4x4f::identity));
    EXPECT_FLOAT_EQ(s_DrawnView.m_Data[0], 2.0f);
    EXPECT_FLOAT_EQ(s_DrawnView.m_Data[14], 0.0f);

    // The two hooks are global and would still be called in later tests, so they are taken out
    // again.
    SetDrawMeshNowFunction(nullptr);
    SetImmediatePassStateQuery(nullptr);
}

TEST_F(CameraHooksTest, CameraRelativeTemporaryTexturesFollowTheCurrentCamerasPixelSize)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f)); // 100 x 100 of the 200 x 100 screen
    struct SizeCase
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // A negative size divides the camera's size and 0 takes it whole: -2 gives 100 / 2 = 50 and -4
    // gives 100 / 4 = 25. One size of 0 makes the other relative too, so the width 512 beside a
    // height of 0 becomes 100 and is not kept.
    const SizeCase cases[] = {{-2, 0, 50, 100}, {512, 0, 100, 100}, {0, -4, 100, 25}};
    GetRenderManager().SetCurrentCamera(m_Camera);
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(c.width, c.height, 0, 0, 0, 0, 1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
        // Each buffer goes back to the pool before the next case asks for one of a different size.
        GetRenderBufferManager().ReleaseTempBuffer(texture);
    }
    GetRenderManager().SetCurrentCamera(nullptr);
    // A relative size has nothing to refer to without a current camera, so the request gives null
    // and not a texture of some default size.
    EXPECT_EQ(GetRenderBufferManager().GetTempBuffer(-2, 0, 0, 0, 0, 0, 1), nullptr);
    // The pool is global, so it is destroyed here with what it holds and the next test starts with
    // a new one.
    DestroyRenderBufferManager();
}

TEST_F(CameraHooksTest, ACameraWithATargetTextureDrawsIntoItsSurfaces)
{
    RenderTexture* target = MakeTexture(64, 32);
    m_Camera->SetTargetTexture(target);
    // The solid colour makes the camera issue a clear, which is the call whose place in the log is
    // compared with the binding.
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    // The camera is listed as off-screen as soon as the target is set, before anything renders.
    ASSERT_EQ(GetRenderManager().GetOffScreenCameras().size(), 1u);

    m_Device->ClearLog();
    GetRenderManager().RenderOffscreenCameras();
    ASSERT_TRUE(target->IsCreated());
    const std::vector<std::string>& log = m_Device->GetLog();
    const std::string bind = TargetLine(*target);
    // The log's size stands for "not found". It also keeps the first match: once an index has been
    // stored, it differs from the size and later matches are passed over. The two `ASSERT_LT`
    // checks below fail if a line is missing.
    size_t bindAt = log.size(), clearAt = log.size();
    for (size_t i = 0; i < log.size(); ++i)
    {
        if (bindAt == log.size() && log[i].rfind(bind, 0) == 0)
            bindAt = i;
        if (clearAt == log.size() && log[i].rfind("Clear(", 0) == 0)
            clearAt = i;
    }
    ASSERT_LT(bindAt, log.size()) << "the target texture was never bound";
    ASSERT_LT(clearAt, log.size());
    EXPECT_LT(bindAt, clearAt); // cleared (and drawn) after its surfaces are bound
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), target->GetColorSurface());
    EXPECT_EQ(m_Device->GetViewport().width, 64); // the texture's pixels, not the screen's

    // Without a target the camera goes back to the back buffer.
    m_Camera->SetTargetTexture(nullptr);
    // Setting the target to null moved the camera to the on-screen list, which is why this call
    // draws it and `RenderOffscreenCameras` would not.
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Device->GetViewport().width, 200);
}

TEST_F(CameraHooksTest, DestroyingATargetTextureClearsTheCamerasThatUseIt)
{
    // A disabled camera is not in the render lists, yet it must lose its target as well. It covers
    // the case where clearing goes by those lists alone.
    Camera* disabled = CreateTestCameraObject("Disabled Camera");
    disabled->SetEnabled(false);
    RenderTexture* target = MakeTexture(64, 32);
    RenderTexture* other = MakeTexture(16, 16);
    m_Camera->SetTargetTexture(target);
    disabled->SetTargetTexture(target);
    Camera* unrelated = CreateTestCameraObject("Other Camera");
    unrelated->SetTargetTexture(other);
    {
        LogCapture log;
        DestroyTexture(target);
        // Enabled cameras only: the message appears once.
        const std::string& text = log.Text();
        const std::string message = "Releasing render texture that is set as Camera.targetTexture!";
        const size_t first = text.find(message);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.find(message, first + 1), std::string::npos);
    }
    // The ID is checked here and not the texture pointer. A stale ID of a destroyed texture could
    // also resolve to null, so the pointer would not show whether the camera had really been
    // cleared.
    EXPECT_EQ(m_Camera->GetTargetTextureInstanceID(), kInstanceIDNone);
    EXPECT_EQ(disabled->GetTargetTextureInstanceID(), kInstanceIDNone);
    EXPECT_EQ(unrelated->GetTargetTexture(), other);
    // The cleared camera moved to the on-screen list and renders there without touching the dead texture.
    EXPECT_EQ(GetRenderManager().GetOffScreenCameras().size(), 1u);
    m_Device->ClearLog();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    // `TearDown` knows `m_Camera` alone, so the test destroys the cameras it made itself.
    DestroyTestGameObject(&disabled->GetGameObject());
    DestroyTestGameObject(&unrelated->GetGameObject());
}

TEST_F(CameraHooksTest, DestroyingACameraReleasesItsTargetTextureWhichIsMadeAgainOnUse)
{
    RenderTexture* target = MakeTexture(64, 32);
    m_Camera->SetTargetTexture(target);
    GetRenderManager().RenderOffscreenCameras();
    ASSERT_TRUE(target->IsCreated());
    RenderTexture::SetBackBufferActive(); // as when the on-screen cameras have drawn after it

    {
        LogCapture log;
        DestroyTestGameObject(&m_Camera->GetGameObject());
        // Tells `TearDown` that the camera is already gone.
        m_Camera = nullptr;
        EXPECT_EQ(log.Text(), ""); // released quietly: nothing was still drawing into it
    }
    // Releasing frees the surfaces and leaves the object with its ID, so `Create` below can make
    // the surfaces again on the same texture.
    EXPECT_FALSE(target->IsCreated());
    EXPECT_EQ(InstanceIDToObject(target->GetInstanceID()), target); // the texture itself stays
    EXPECT_TRUE(target->Create());
}

// The opaque and final image-effect events run their command buffers in every render, also for a camera without
// image effects, opaque first; the camera's own target is bound again after each.
TEST_F(CameraHooksTest, ImageEffectEventsRunTheirCommandBuffersWithoutImageEffects)
{
    const float black[4] = {0, 0, 0, 0};
    RenderingCommandBuffer* opaque = NewRenderingCommandBuffer(kMemRenderer);
    // The stencil values 12 and 18 mark the two buffers. The device logs flags, colour, depth and
    // stencil, so this clear reads "Clear(4, 0, 0, 0, 0, 1, 12)" and can be found by its exact
    // text. Clearing the stencil alone leaves the colour and depth calls of the camera out of the
    // match.
    opaque->ClearRenderTarget(kGfxClearStencil, black, 1.0f, 12);
    RenderingCommandBuffer* final = NewRenderingCommandBuffer(kMemRenderer);
    final->ClearRenderTarget(kGfxClearStencil, black, 1.0f, 18);
    m_Camera->AddCommandBuffer(kCameraEventBeforeImageEffectsOpaque, opaque);
    m_Camera->AddCommandBuffer(kCameraEventBeforeImageEffects, final);
    m_Device->ClearLog();
    GetRenderManager().RenderCameras(0);
    const std::vector<std::string>& log = m_Device->GetLog();
    const auto opaqueAt = std::find(log.begin(), log.end(), "Clear(4, 0, 0, 0, 0, 1, 12)");
    const auto finalAt = std::find(log.begin(), log.end(), "Clear(4, 0, 0, 0, 0, 1, 18)");
    ASSERT_NE(opaqueAt, log.end());
    ASSERT_NE(finalAt, log.end());
    // Iterators into the same log compare by position, so this checks that the opaque event ran
    // before the final one.
    EXPECT_LT(opaqueAt, finalAt);
    // A count of one shows that an event runs its buffers once in a render, which finding the line
    // alone would not.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(4, 0, 0, 0, 0, 1, 12)"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(4, 0, 0, 0, 0, 1, 18)"), 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    // The camera lets go of the buffers before the test gives up its own references, so it is not
    // left with a pointer to a freed buffer.
    m_Camera->RemoveAllCommandBuffers();
    opaque->Release();
    final->Release();
}

// Runs the test's step while the camera renders, before it binds its target.
void RunWhileCameraRenders(void* userData, Camera& camera)
{
    (*static_cast<std::function<void(Camera&)>*>(userData))(camera);
}

// `RunWhileCameraRenders` receives the address of a `std::function` as user data and calls it for
// the camera about to draw. Assigning a new lambda to `step` thus changes what happens in the next
// render without registering again.
TEST_F(CameraHooksTest, ACameraRetargetedWhileRenderingDrawsIntoTheNewTargetOrTheScreenOnceTheOldIsDestroyed)
{
    // The two textures differ in size, so the viewport width of 64 or 32 tells which one the
    // camera drew into.
    RenderTexture* first = MakeTexture(64, 32);
    RenderTexture* second = MakeTexture(32, 16);
    m_Camera->SetTargetTexture(first);
    EXPECT_TRUE(first->IsCreated()); // set as a target, the texture has its surfaces at once
    std::function<void(Camera&)> step = [&](Camera& camera) { camera.SetTargetTexture(second); };
    // The registration keeps a pointer to the local `step`, so it must be removed before the test
    // returns.
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &RunWhileCameraRenders, &step);

    // Swapped for another texture: this frame already draws into the new one, and the camera stays off-screen.
    m_Device->ClearLog();
    // The callback runs before the target is bound. The camera must therefore look up its target
    // after the callback, or the first texture would still appear in the log.
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(CountLinesStartingWith(m_Device->GetLog(), TargetLine(*first)), 0);
    // The number of bindings in a frame is left open; what counts is that there are some for the
    // new target and none for the old one.
    EXPECT_GT(CountLinesStartingWith(m_Device->GetLog(), TargetLine(*second)), 0);
    EXPECT_EQ(m_Device->GetViewport().width, 32);
    EXPECT_EQ(GetRenderManager().GetOffScreenCameras().size(), 1u);

    // The target destroyed while the camera renders: the stack lets go of it and the frame goes to the screen.
    step = [&](Camera&)
    {
        // The destruction happens inside the render loop, while the stack being drawn has this
        // very texture as its target.
        DestroyTexture(second);
        second = nullptr;
    };
    {
        LogCapture log;
        GetRenderManager().RenderOffscreenCameras();
        EXPECT_TRUE(log.Contains("Releasing render texture that is set as Camera.targetTexture!"));
    }
    // The pair of function and user data passed here is the same as in `Register`.
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RunWhileCameraRenders, &step);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Camera->GetTargetTextureInstanceID(), kInstanceIDNone);
    // The camera changes lists while `RenderOffscreenCameras` is still drawing it. It must end up
    // in the on-screen list once and leave nothing behind in the off-screen one.
    EXPECT_EQ(GetRenderManager().GetOffScreenCameras().size(), 0u);
    EXPECT_EQ(GetRenderManager().GetOnScreenCameras().size(), 1u);
    DestroyTexture(first);
}

TEST_F(CameraHooksTest, ATargetTextureDestroyedByAnEarlierCameraIsNotDrawnIntoByALaterStack)
{
    Camera* later = CreateTestCameraObject("Later Camera");
    // The higher depth places this camera after `m_Camera`, so its target is destroyed before its
    // own turn comes.
    later->SetDepth(1.0f);
    RenderTexture* first = MakeTexture(64, 32);
    RenderTexture* second = MakeTexture(32, 16);
    m_Camera->SetTargetTexture(first);
    later->SetTargetTexture(second);
    std::function<void(Camera&)> step = [&](Camera& camera)
    {
        // The callback runs for both cameras. The test of the address picks the first one, and the
        // null check keeps the texture from being destroyed twice.
        if (&camera == m_Camera && second != nullptr)
        {
            DestroyTexture(second);
            second = nullptr;
        }
    };
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &RunWhileCameraRenders, &step);
    {
        // Takes up the message about the destroyed target, whose text is checked in other tests.
        LogCapture log;
        GetRenderManager().RenderOffscreenCameras();
    }
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RunWhileCameraRenders, &step);
    // The later camera lost its target and drew to the screen.
    EXPECT_EQ(later->GetTargetTextureInstanceID(), kInstanceIDNone);
    // The state left on the device comes from the camera drawn last. The first camera drew into a
    // texture 64 wide, so the back buffer and a width of 200 show that the later camera still
    // drew, and to the screen.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Device->GetViewport().width, 200);
    DestroyTestGameObject(&later->GetGameObject());
    DestroyTexture(first);
}

TEST_F(CameraHooksTest, ExplicitTargetBuffersGiveThePixelRectangleTheirSize)
{
    RenderTexture* color = MakeTexture(64, 32);
    // The surfaces are passed on as pointers, so they have to exist before they are read from the
    // texture.
    ASSERT_TRUE(color->Create());
    RenderSurfaceBase* surface = color->GetColorSurface();
    m_Camera->SetTargetBuffersImpl(nullptr, 1, &surface, color->GetDepthSurface(), &color);
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    // The rectangle starts at 0.5 x 64 = 32 and 0.5 x 32 = 16. Its size of 1 would reach beyond
    // the target and is cut at the edge, leaving 32 x 16. Taken from the 200 x 100 screen, it
    // would start at 100 and 50 instead.
    EXPECT_EQ(m_Camera->GetScreenViewportRect(), Rectf(32, 16, 32, 16));
    // The camera lets go of the buffers before their texture is destroyed.
    m_Camera->SetTargetTexture(nullptr);
    DestroyTexture(color);
}

TEST_F(CameraHooksTest, ExplicitTargetBuffersAreBoundAndLetGoOfWhenReleased)
{
    RenderTexture* first = MakeTexture(64, 32);
    RenderTexture* second = MakeTexture(64, 32);
    RenderTexture* depth = MakeTexture(64, 32);
    ASSERT_TRUE(first->Create() && second->Create() && depth->Create());
    // The arrays run in parallel: the surface at an index belongs to the texture at the same index
    // in `owners`.
    RenderSurfaceBase* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* owners[2] = {first, second};
    m_Camera->SetTargetBuffersImpl(nullptr, 2, colors, depth->GetDepthSurface(), owners);
    EXPECT_EQ(m_Camera->GetTargetColorBufferCount(), 2);
    // The result tells whether the camera draws to the back buffer: false for textures, as here,
    // and true once the target is null, as at the end of the test.
    EXPECT_FALSE(m_Camera->SetActiveTargets());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), colors[0]);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1), colors[1]);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth->GetDepthSurface());
    EXPECT_EQ(m_Camera->GetCurrentTargetRenderTexture(), first); // the first buffer's texture is the current target
    // Activated again in the same render (the deferred paths do): every buffer once more, not the first alone.
    m_Camera->ActivateRenderTarget();
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1), colors[1]);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth->GetDepthSurface());

    // Releasing a bound surface leaves the camera without its buffers, with a warning.
    {
        LogCapture log;
        // Releases the second colour texture and not the first, so the test shows that losing any
        // one buffer drops the whole set, the intact first colour and the depth included.
        second->Release();
        EXPECT_TRUE(log.Contains("Releasing a render texture which is being used as a camera target (via "
                                 "Camera.SetTargetBuffers) for camera with name 'Hook Camera'."));
    }
    // The state without buffers is one colour slot holding null, not a count of 0. Asking for
    // index 1, now beyond the count, gives null as well.
    EXPECT_EQ(m_Camera->GetTargetColorBufferCount(), 1);
    EXPECT_EQ(m_Camera->GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(m_Camera->GetTargetColorBuffer(1), nullptr);
    EXPECT_EQ(m_Camera->GetTargetDepthBuffer(), nullptr);

    // A target texture with the explicit depth buffer binds that depth surface instead of its own.
    RenderSurfaceBase* firstColor = first->GetColorSurface();
    m_Camera->SetTargetBuffersImpl(first, 1, &firstColor, depth->GetDepthSurface(), &first);
    // The flag decides which depth surface is bound. After it is cleared below, the same camera
    // binds the texture's own depth, although the explicit surface was passed in the same call.
    m_Camera->SetUsesExplicitDepthBuffer(true);
    EXPECT_FALSE(m_Camera->SetActiveTargets());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), firstColor);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth->GetDepthSurface());
    m_Camera->SetUsesExplicitDepthBuffer(false);
    EXPECT_FALSE(m_Camera->SetActiveTargets());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), first->GetDepthSurface());

    // Back to the display: the back buffer's surfaces.
    m_Camera->SetTargetTexture(nullptr);
    EXPECT_TRUE(m_Camera->SetActiveTargets());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
}

// A display that goes away: the cameras that draw to its index or into one of its surfaces lose their target, the
// others keep theirs.
TEST_F(CameraHooksTest, ADisconnectedDisplayClearsTheCamerasThatDrawToIt)
{
    // This texture plays the part of the display: its surfaces are handed to
    // `OnDisplayDisconnected` as those of the display that went away.
    RenderTexture* displayBuffers = MakeTexture(64, 32);
    ASSERT_TRUE(displayBuffers->Create());
    RenderTexture* other = MakeTexture(16, 16);
    Camera* onSurface = CreateTestCameraObject("Surface Camera");
    Camera* unrelated = CreateTestCameraObject("Other Camera");
    unrelated->SetTargetTexture(other);
    m_Camera->SetTargetTexture(other);
    // No camera draws to display 1, so the first two cases can find `onSurface` by its surface
    // alone. The last case passes no surfaces and goes by index 0, which the cameras have even
    // while they draw into a texture. It has to stay last, because it clears the two cameras that
    // are not set up again inside the loop.
    const struct
    {
        const char* name;
        int displayIndex;
        bool passColor;
        bool passDepth;
        bool othersCleared; // every camera targets display 0
    } cases[] = {
        {"display 1 by its colour surface", 1, true, false, false},
        {"display 1 by its depth surface", 1, false, true, false},
        {"display 0 without surfaces", 0, false, false, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Set again in each case, since the case before has cleared it.
        onSurface->SetTargetTexture(displayBuffers);
        // A null surface would turn the first two cases into calls without any surface, and they
        // would no longer test the match.
        ASSERT_NE(displayBuffers->GetColorSurface(), nullptr);
        ASSERT_NE(displayBuffers->GetDepthSurface(), nullptr);
        Camera::OnDisplayDisconnected(test.displayIndex, test.passColor ? displayBuffers->GetColorSurface() : nullptr,
                                      test.passDepth ? displayBuffers->GetDepthSurface() : nullptr);
        EXPECT_EQ(onSurface->GetTargetTextureInstanceID(), kInstanceIDNone);
        EXPECT_EQ(unrelated->GetTargetTexture(), test.othersCleared ? nullptr : other);
        EXPECT_EQ(m_Camera->GetTargetTexture(), test.othersCleared ? nullptr : other);
    }
    // A display without a list index nor surfaces touches nobody.
    unrelated->SetTargetTexture(other);
    // The last case took the target from `unrelated`, so it was given back just above; otherwise
    // it would have nothing left to lose here.
    Camera::OnDisplayDisconnected(-1, nullptr, nullptr);
    EXPECT_EQ(unrelated->GetTargetTexture(), other);
    unrelated->SetTargetTexture(nullptr);
    DestroyTestGameObject(&onSurface->GetGameObject());
    DestroyTestGameObject(&unrelated->GetGameObject());
}

// Blits need passes that apply: the shader test device binds the test programs of the passes.
class CameraBlitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are filled in before any texture is made, since they say which sizes
        // and formats can be used as render textures.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        // Goes through the format numbers 0 to 27, each as linear and as sRGB. A number without a
        // matching graphics format gives `kFormatNone` and is skipped, so its entry stays
        // untouched.
        for (RenderTextureFormat format = 0; format < 28; ++format)
            for (int srgb = 0; srgb < 2; ++srgb)
                if (const GraphicsFormat graphicsFormat = GetGraphicsFormatForRenderTexture(format, srgb);
                    graphicsFormat != kFormatNone)
                    caps.formatUsage[graphicsFormat] |= 1u << 3;
        for (GraphicsFormat depth : {90u, 92u, 94u})
            caps.formatUsage[depth] |= 1u << 3;
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Blit Camera");
        // Two passes let a blit of every pass (two quads) be told from a blit of one pass (one
        // quad).
        m_Shader = CreateBlitTestShader("Test/Blit", 2);
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        // The message about a wrong pass number quotes this name.
        m_Material->SetName("Blit Material");
    }
    void TearDown() override
    {
        // The mapper is among `m_Objects`, so it leaves the manager table before the loop below
        // destroys it.
        SetManagerInTable(kManagerScriptMapper, nullptr);
        // The cache of blit materials is emptied before the loop, since tests hand those materials
        // to `m_Objects` and the cache would otherwise point at destroyed ones.
        ClearBlitMaterials();
        RenderTexture::SetBackBufferActive(); // the blits leave their destination bound
        for (Object* object : m_Objects)
            DestroyTestObject(object);
        // The material goes before the shader it was created from.
        DestroyTestObject(m_Material);
        DestroyTestObject(m_Shader);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        GetRenderManager().SetCurrentCamera(nullptr);
        SetRenderTestScreenSize(1280, 720);
    }

    RenderTexture* MakeTexture(int width, int height)
    {
        RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(2);
        texture->AwakeAfterLoad(4);
        // The list owns the texture, so a test must not destroy it without taking it off the list
        // first.
        m_Objects.push_back(texture);
        return texture;
    }

    // A script mapper that knows `shader` by `name`.
    void MapShader(const char* name, Shader* shader)
    {
        // The mapper is made on the first call and not in `SetUp`, so a test can still see how a
        // blit behaves while no shader can be found by name.
        if (m_Mapper == nullptr)
        {
            m_Mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
            Object::AllocateAndRegisterInstanceID(m_Mapper);
            m_Objects.push_back(m_Mapper);
            SetManagerInTable(kManagerScriptMapper, m_Mapper);
        }
        // The map runs from shader to name, while the blits look shaders up by name. That index is
        // built from the map, so it has to be rebuilt after each entry or the new shader would not
        // be found.
        m_Mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = name;
        m_Mapper->m_Shaders.RebuildNameIndex();
    }

    // Draws are recorded here and state calls in the device's own log. The two are cleared
    // separately, so a test that counts both clears both. The cast is not checked and relies on
    // the test device handing out a recording buffer.
    DynamicVBORecording& VBO() { return static_cast<DynamicVBORecording&>(m_Device->GetDynamicVBO()); }
    // Counts the quads since the draw log was last cleared. A blit draws one for each pass it
    // runs.
    int DrawnQuads() { return CountLinesStartingWith(VBO().m_Log, "DrawChunk("); }

    // As a member, the device is in place before `SetUp` runs and stays until after `TearDown`, so
    // the objects made and destroyed there have a device.
    ScopedShaderTestDevice m_Device;
    Camera* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(CameraBlitTest, MaterialBlitDrawsTheChosenPassesIntoTheDestination)
{
    RenderTexture* source = MakeTexture(32, 32);
    RenderTexture* destination = MakeTexture(64, 64);
    // A copy, taken before the blit changes the device's matrices, to compare with afterwards.
    const Matrix4x4f projectionBefore = m_Device->GetProjectionMatrix();
    VBO().m_Log.clear();
    m_Device->ClearLog();
    GraphicsBlitMaterial(source, destination, *m_Material, -1, true);
    ASSERT_TRUE(destination->IsCreated());
    // One binding serves both passes; the target is not bound again between them.
    EXPECT_EQ(CountLinesStartingWith(m_Device->GetLog(), TargetLine(*destination)), 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), destination->GetColorSurface());
    EXPECT_EQ(DrawnQuads(), 2); // pass -1: both passes
    EXPECT_EQ(m_Device->CountCalls("ApplyShaderProperties"), 2);
    // The blit's own matrices are gone again.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m_Device->GetProjectionMatrix().m_Data[i], projectionBefore.m_Data[i]) << i;

    VBO().m_Log.clear();
    GraphicsBlitMaterial(source, nullptr, *m_Material, 1, true); // one pass into the back buffer
    EXPECT_EQ(DrawnQuads(), 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());

    VBO().m_Log.clear();
    LogCapture log;
    // The material has passes 0 and 1, and -1 stands for both. Pass 3 is refused with a message,
    // and no quad is drawn.
    GraphicsBlitMaterial(source, destination, *m_Material, 3, true);
    EXPECT_TRUE(log.Contains("Invalid pass number (3) for Graphics.Blit (Material \"Blit Material\" with 2 passes)"));
    EXPECT_EQ(DrawnQuads(), 0);
}

TEST_F(CameraBlitTest, PlainBlitUsesTheCopyMaterialsAndSkipsACopyOntoItself)
{
    RenderTexture* source = MakeTexture(32, 32);
    RenderTexture* destination = MakeTexture(64, 64);
    {
        LogCapture log;
        VBO().m_Log.clear();
        // No shader has been mapped yet, so the copy material cannot be made. This part has to
        // come before the `MapShader` calls.
        GraphicsBlit(source, destination);
        EXPECT_TRUE(log.Contains("Unable to blit. Shader is not yet initialized!"));
        EXPECT_EQ(DrawnQuads(), 0);
    }
    Shader* copy = CreateBlitTestShader("Hidden/BlitCopy", 1);
    Shader* depthCopy = CreateBlitTestShader("Hidden/BlitCopyDepth", 1);
    m_Objects.push_back(copy);
    m_Objects.push_back(depthCopy);
    MapShader("Hidden/BlitCopy", copy);
    MapShader("Hidden/BlitCopyDepth", depthCopy);

    VBO().m_Log.clear();
    m_Device->ClearLog();
    GraphicsBlit(source, destination);
    EXPECT_EQ(DrawnQuads(), 1);
    EXPECT_EQ(CountLinesStartingWith(m_Device->GetLog(), TargetLine(*destination)), 1);
    Material* copyMaterial = GetBlitMaterial(kBlitCopy);
    ASSERT_NE(copyMaterial, nullptr);
    // The test takes over destroying the material that the blit created. `TearDown` empties the
    // cache before it does so.
    m_Objects.push_back(copyMaterial);
    EXPECT_EQ(copyMaterial->GetShader(), copy);
    EXPECT_EQ(copyMaterial->GetHideFlags(), 61u);
    // The pass state holds the shader of the last pass set, which shows here and below which of
    // the two copy shaders was used.
    EXPECT_EQ(GetCurrentSetPassState().shader, copy->GetInstanceID());

    // A depth source takes the depth copy.
    RenderTexture* depthSource = MakeTexture(32, 32);
    depthSource->SetColorFormat(1);
    GraphicsBlit(depthSource, destination);
    Material* depthMaterial = GetBlitMaterial(kBlitCopyDepth);
    ASSERT_NE(depthMaterial, nullptr);
    m_Objects.push_back(depthMaterial);
    EXPECT_EQ(GetCurrentSetPassState().shader, depthCopy->GetInstanceID());

    VBO().m_Log.clear();
    GraphicsBlit(destination, destination);
    EXPECT_EQ(DrawnQuads(), 0);

    // A cached material destroyed elsewhere is made again, not used.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), copyMaterial));
    // The material was taken off `m_Objects` first, or `TearDown` would destroy it a second time.
    DestroyTestObject(copyMaterial);
    GraphicsBlit(source, destination);
    EXPECT_EQ(DrawnQuads(), 1);
    Material* remade = GetBlitMaterial(kBlitCopy);
    ASSERT_NE(remade, nullptr);
    m_Objects.push_back(remade);
    EXPECT_EQ(remade->GetShader(), copy);
}

TEST_F(CameraBlitTest, NullSourceGrabsTheBackBufferUnderTheCurrentCamera)
{
    RenderTexture* destination = MakeTexture(64, 64);
    m_Device->ClearLog();
    GraphicsBlit(nullptr, destination);
    // Without a current camera the grab has the 64 x 64 of the destination, not the 200 x 100 of
    // the screen.
    EXPECT_EQ(m_Device->CountCalls("GrabIntoRenderTexture(64, 64)"), 1);

    // With a current camera its pixel rectangle gives the size instead: 200 x 0.25 = 50 wide and
    // 100 x 0.5 = 50 high.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.25f, 0.5f)); // 50 x 50 pixels
    GetRenderManager().SetCurrentCamera(m_Camera);
    m_Device->ClearLog();
    GraphicsBlit(nullptr, destination);
    EXPECT_EQ(m_Device->CountCalls("GrabIntoRenderTexture(50, 50)"), 1);
}

// An image stored padded inside a larger texture, upside down: 24 x 12 pixels of a 32 x 16 texture.
class PaddedBlitSource : public Texture
{
public:
    // The format decides whether the padding counts. The test below later sets it to 0 on the same
    // object, and with unchanged sizes the whole texture is sampled.
    PaddedBlitSource() : Texture(kMemTexture) { m_LightmapFormat = 6; }
    int GetDimension() const override { return 2; }
    int GetGPUWidth() const override { return 32; }
    int GetGPUHeight() const override { return 16; }
    int GetDataWidth() const override { return 24; }
    int GetDataHeight() const override { return 12; }
    // The negative height marks the image as upside down, which makes the blit swap the vertical
    // direction.
    void GetTexelSize(float& x, float& y) const override
    {
        x = 1.0f / 32.0f;
        y = -1.0f / 16.0f;
    }
};

// A padded source is sampled over its data area only, here flipped: the last corner (1, 0) reads (0.75, 0.75).
TEST_F(CameraBlitTest, APaddedSourceIsSampledOverItsDataAreaOnly)
{
    PaddedBlitSource source;
    RenderTexture* destination = MakeTexture(64, 64);
    VBO().m_Log.clear();
    GraphicsBlitMaterial(&source, destination, *m_Material, 0, true);
    EXPECT_EQ(DrawnQuads(), 1);
    // Holds the last vertex written, and as a reference it also shows the state after the second
    // blit. The data covers 24 / 32 = 0.75 of the width and 12 / 16 = 0.75 of the height. Flipped,
    // the corner with v = 0 reads the far edge of the data, so (1, 0) becomes (0.75, 0.75).
    const ImmediateModeState& immediate = m_Device->GetImmediateModeState();
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][0], 0.75f);
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][1], 0.75f);

    source.m_LightmapFormat = 0; // an ordinary texture: the whole of it
    GraphicsBlitMaterial(&source, destination, *m_Material, 0, true);
    // The image is still upside down, so the corner (1, 0) now reads (1, 1).
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][0], 1.0f);
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][1], 1.0f);
}

TEST_F(CameraBlitTest, MultiTapWritesOneCoordinatePerOffsetAndEmptiesMainTex)
{
    // Width and height differ, so an offset scaled by the wrong axis gives a different coordinate.
    RenderTexture* source = MakeTexture(32, 16);
    RenderTexture* destination = MakeTexture(64, 64);
    const Vector2f offsets[3] = {Vector2f(1.0f, 2.0f), Vector2f(-1.0f, 0.0f), Vector2f(0.0f, 4.0f)};
    VBO().m_Log.clear();
    m_Device->ClearLog();
    GraphicsBlitMultiTap(source, destination, *m_Material, offsets, 3);
    EXPECT_EQ(DrawnQuads(), 2); // one per pass
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), destination->GetColorSurface());
    // The last vertex written, (1, 0), carries base (1, 0) plus each offset in texels.
    const ImmediateModeState& immediate = m_Device->GetImmediateModeState();
    // The first offset is (1, 2) texels of a 32 x 16 source: 1 + 1 / 32 = 1.03125 across and 0 + 2
    // / 16 = 0.125 up. Coordinate set 2 carries the third offset, with 4 / 16 = 0.25 up.
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][0], 1.0f + 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[0][1], 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(immediate.GetCurrent().texCoords[2][1], 4.0f / 16.0f);
    // The material receives the first offset as it was passed, in texels and not scaled by the
    // texture's size.
    const ColorRGBAf blur = m_Material->GetColor(InternPropertyName("_BlurOffsets"));
    EXPECT_FLOAT_EQ(blur.r, 1.0f);
    EXPECT_FLOAT_EQ(blur.g, 2.0f);
    // The source is taken out of the material after the blit, so the material does not go on
    // referring to it.
    EXPECT_EQ(m_Material->GetTexture(InternPropertyName("_MainTex")), nullptr);
}

// The same name is used to register the assembly and to open it.
constexpr const char* kCameraBlitTestAssembly = "KorvaCameraBlitTests.dll";

// A managed engine object: the native pointer sits in the field after the header.
struct CameraBlitManagedObject : VelmirObject
{
    void* m_CachedPtr;
};
// Filled in by the load function below. `Wrap` needs it, so the assembly must have been opened
// before the first object is wrapped.
VelmirClass* s_CameraBlitObjectClass = nullptr;

void LoadCameraBlitTestAssembly(VelmirImage* image)
{
    s_CameraBlitObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(CameraBlitManagedObject)});
    // The field is declared by its member pointer, so the class description follows the layout of
    // the struct above.
    VelmirClassBuilder(s_CameraBlitObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &CameraBlitManagedObject::m_CachedPtr);
}

// The script natives of Graphics reach the installed blits with managed objects.
// The cube filters draw a quad per face and mip with the hidden cube shaders.
class CubemapFilterTest : public CameraBlitTest
{
protected:
    // A cube of size 16 has the mips 16, 8, 4, 2 and 1, numbered 0 to 4. The quad counts in the
    // tests follow from this number and the six faces.
    RenderTexture* MakeCube(int size, bool autoMips = false)
    {
        RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(4);
        texture->SetMipMap(true);
        texture->SetAutoGenerateMips(autoMips);
        texture->AwakeAfterLoad(4);
        m_Objects.push_back(texture);
        return texture;
    }
    void MapCubeShaders()
    {
        for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
        {
            // With one pass in each shader, one quad stands for one face of one mip, which lets
            // the tests read `DrawnQuads` as faces times mips.
            Shader* shader = CreateBlitTestShader(name, 1);
            m_Objects.push_back(shader);
            MapShader(name, shader);
        }
    }
    // Bindings of the texture's mip `mip` (any face) in the device log.
    int Bindings(const RenderTexture& texture, int mip)
    {
        const std::string prefix = TargetLine(texture);
        // The spaces around the number keep mip 1 from matching a line for mip 10.
        const std::string level = " mip=" + std::to_string(mip) + " ";
        return static_cast<int>(std::count_if(m_Device->GetLog().begin(), m_Device->GetLog().end(),
                                              [&](const std::string& line)
                                              { return line.rfind(prefix, 0) == 0 && line.find(level) != std::string::npos; }));
    }
    void TearDown() override
    {
        // The filter materials go before the base class destroys the shaders they use. The two
        // flags are put back to 0 because the capabilities are shared with other tests.
        ClearCubemapFilterMaterials();
        GetGraphicsCaps().clearBeforeDrawingIntoCubeFace = 0;
        GetGraphicsCaps().clearBeforeDrawingIntoTextureFace = 0;
        CameraBlitTest::TearDown();
    }
};

TEST_F(CubemapFilterTest, BlendDrawsEveryFaceOfEveryMipOrMipZeroWhenMipsAreAutomatic)
{
    RenderTexture* a = MakeCube(16);
    RenderTexture* b = MakeCube(16);
    RenderTexture* destination = MakeCube(16);
    EXPECT_FALSE(CubemapBlend(a, b, destination, 0.5f)) << "no blend shader";
    MapCubeShaders();
    VBO().m_Log.clear();
    m_Device->ClearLog();
    // The factor 2 lies outside 0 to 1, and the call still succeeds and draws the full chain.
    ASSERT_TRUE(CubemapBlend(a, b, destination, 2.0f));
    EXPECT_EQ(DrawnQuads(), 5 * 6); // mips 16, 8, 4, 2, 1
    // Mip 4 is the 1 x 1 level, so six bindings show that the chain is drawn down to its end.
    EXPECT_EQ(Bindings(*destination, 4), 6);
    // The cube filters bind the back buffer again when they are done, unlike the blits, which
    // leave their destination bound.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());

    RenderTexture* automatic = MakeCube(16, true);
    VBO().m_Log.clear();
    m_Device->ClearLog();
    ASSERT_TRUE(CubemapBlend(a, b, automatic, 0.5f));
    EXPECT_EQ(DrawnQuads(), 6);
    EXPECT_EQ(Bindings(*automatic, 0), 6);
}

TEST_F(CubemapFilterTest, EitherFaceClearCapabilityClearsTheColourOfEachFaceBeforeItIsDrawn)
{
    RenderTexture* a = MakeCube(16);
    // With automatic mips the blend draws mip 0 alone, so six clears mean one for each face.
    RenderTexture* destination = MakeCube(16, true);
    MapCubeShaders();
    struct FaceClearCase
    {
        uint8_t cubeFace;
        uint8_t textureFace;
        int clears;
    };
    for (const FaceClearCase& c : {FaceClearCase{0, 0, 0}, FaceClearCase{1, 0, 6}, FaceClearCase{0, 1, 6}})
    {
        GetGraphicsCaps().clearBeforeDrawingIntoCubeFace = c.cubeFace;
        GetGraphicsCaps().clearBeforeDrawingIntoTextureFace = c.textureFace;
        m_Device->ClearLog();
        ASSERT_TRUE(CubemapBlend(a, a, destination, 1.0f));
        // The logged clear has flag 1 for colour, the colour (1, 0, 0, 0), depth 1 and stencil 0.
        // The flags are printed as `int`, since a `uint8_t` would be printed as a character.
        EXPECT_EQ(m_Device->CountCalls("Clear(1, 1, 0, 0, 0, 1, 0)"), c.clears) << int(c.cubeFace) << int(c.textureFace);
        // The count by prefix takes in clears with other arguments too, so an extra depth or
        // stencil clear would show.
        EXPECT_EQ(m_Device->CountCalls("Clear("), c.clears);
    }
}

TEST_F(CubemapFilterTest, FilterMipsBlursThroughTheSecondCubeAndCopiesBack)
{
    RenderTexture* a = MakeCube(16);
    RenderTexture* b = MakeCube(16);
    // The mask 63 has the bits of the faces 0 to 5, and the two values after it are the first and
    // last mip. The result is -1 when nothing could be filtered, 0 when the update has more to do
    // and 1 when it has ended.
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 63, 1, 1, false), -1) << "no filter shaders";
    EXPECT_EQ(CubemapFilterMips(nullptr, b, 0, 63, 1, 1, false), -1);
    MapCubeShaders();

    // Mip 1 blurred into B, then copied back into A: not the smallest mip, so not the end.
    VBO().m_Log.clear();
    m_Device->ClearLog();
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 63, 1, 1, false), 0);
    EXPECT_EQ(Bindings(*b, 1), 6);
    EXPECT_EQ(Bindings(*a, 1), 6);
    EXPECT_EQ(DrawnQuads(), 12);

    // The whole chain with the final gather: blurs of mips 1..4 (24), copies of A's mips 0, 2, 4 into B (18) and
    // the gather into A's mips 1..4 (24); face 5 of the smallest mip was written.
    VBO().m_Log.clear();
    m_Device->ClearLog();
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 63, 1, 4, true), 1);
    EXPECT_EQ(DrawnQuads(), 24 + 18 + 24);
    // Last mip -1 is every mip: the same chain.
    VBO().m_Log.clear();
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 63, 1, -1, true), 1);
    EXPECT_EQ(DrawnQuads(), 24 + 18 + 24);
    // Without face 5 in the mask the update has not ended.
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 31, 1, 4, true), 0);
}

TEST_F(CubemapFilterTest, FilterMipsRefusesCubesSmallerThan16)
{
    MapCubeShaders();
    RenderTexture* a = MakeCube(8);
    RenderTexture* b = MakeCube(8);
    LogCapture log;
    VBO().m_Log.clear();
    // The shaders are mapped, and mip 3 is the last of a cube of size 8, so the size is what makes
    // the call return -1.
    EXPECT_EQ(CubemapFilterMips(a, b, 0, 63, 1, 3, true), -1);
    EXPECT_TRUE(log.Contains("Cube map filtering needs a size of at least 16 (got 8)"));
    EXPECT_EQ(DrawnQuads(), 0);
}

class CameraScriptBlitTest : public CameraBlitTest
{
protected:
    void SetUp() override
    {
        CameraBlitTest::SetUp();
        // The registration lasts longer than a single test, so the static makes it happen once in
        // the process. The comma expression runs the call and gives `true` to the variable.
        static const bool registered = (VelmirRegisterAssembly(kCameraBlitTestAssembly, &LoadCameraBlitTestAssembly), true);
        (void)registered;
        ASSERT_NE(VelmirInitializeRootDomain("CameraBlitTests"), nullptr);
        // Registers the natives that `Find` looks up by name, so it has to run before a test body
        // does.
        RegisterGraphicsBindings();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), kCameraBlitTestAssembly), nullptr);
    }
    void TearDown() override
    {
        // The managed objects hold raw pointers to native ones, so the runtime is shut down before
        // the base class destroys the textures and materials.
        VelmirRuntimeShutdown();
        CameraBlitTest::TearDown();
    }

    // The caller names the native's signature as the template argument. Nothing checks it against
    // the real function, so it has to match the native in the order and types of its parameters.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }
    // The managed object just points at the native one and does not own it; `TearDown` still
    // destroys the native object.
    static ScriptingObjectPtr Wrap(void* native)
    {
        ScriptingObjectPtr managed = ScriptingInstantiateObject(s_CameraBlitObjectClass);
        SetCachedPtrOfScriptingWrapper(managed, native);
        return managed;
    }
};

TEST_F(CameraScriptBlitTest, ScriptBlitsDrawIntoTheDestinationTexture)
{
    RenderTexture* source = MakeTexture(32, 32);
    RenderTexture* destination = MakeTexture(64, 64);
    Shader* copy = CreateBlitTestShader("Hidden/BlitCopy", 1);
    m_Objects.push_back(copy);
    MapShader("Hidden/BlitCopy", copy);
    auto blit = Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("KorvaEngine.Graphics::Blit2");
    auto blitMaterial = Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, bool)>(
        "KorvaEngine.Graphics::Internal_BlitMaterial");

    VBO().m_Log.clear();
    m_Device->ClearLog();
    blit(Wrap(source), Wrap(destination));
    EXPECT_EQ(DrawnQuads(), 1);
    // The same counts as for the native blit, so the script call reaches the same code with the
    // textures in the right order.
    EXPECT_EQ(CountLinesStartingWith(m_Device->GetLog(), TargetLine(*destination)), 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), destination->GetColorSurface());
    Material* copyMaterial = GetBlitMaterial(kBlitCopy);
    ASSERT_NE(copyMaterial, nullptr);
    m_Objects.push_back(copyMaterial);

    // The material blit without the set-target flag draws into whatever is bound: here the back buffer.
    RenderTexture::SetBackBufferActive();
    VBO().m_Log.clear();
    m_Device->ClearLog();
    blitMaterial(Wrap(source), Wrap(destination), Wrap(m_Material), -1, false);
    EXPECT_EQ(DrawnQuads(), 2);
    // The destination is passed as an argument, yet no target is bound: the flag alone decides.
    // The two quads show that both passes were drawn all the same.
    EXPECT_EQ(m_Device->CountCalls("SetRenderTargetsImpl("), 0);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
}
} // namespace
