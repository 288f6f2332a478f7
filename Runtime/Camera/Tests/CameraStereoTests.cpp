// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Stereo cameras against a stand-in VR device: the eyes a target-eye mask renders, multi-pass and single-pass
// calls of the eye function, the camera restored afterwards, the single-pass begin/end on the graphics device, the
// explicit eye matrices found equal to the device's and the render manager's stereo path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Elements 12 to 14 are the fourth column of a column-major matrix, where a translation sits.
Matrix4x4f StereoTestTranslation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

// A VR device that reports stereo, gives each eye its own view and projection and logs the camera and eye calls.
class StereoTestVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    // Far from the 1280 / 720 (about 1.78) of the test screen, so a test can see whether the
    // camera's own aspect came back after a stereo render.
    float GetAspect(const Rectf&, int, int) const override { return 0.9f; }
    Matrix4x4f GetEyeViewMatrix(int eye) const override
    {
        // The eyes sit 0.01 to either side of the centre, inside half of the separation reported
        // below (0.06 / 2 = 0.03). The test of explicit eye matrices relies on that. An index
        // other than 0 or 1 gives the centre.
        return StereoTestTranslation(eye == 0 ? 0.01f : eye == 1 ? -0.01f : 0.0f, 0.0f, -1.0f);
    }
    Matrix4x4f GetEyeProjectionMatrix(int eye) const override
    {
        Matrix4x4f m;
        // The fields of view differ, 90 degrees for eye 0 and 100 for the others, so a projection
        // taken from the wrong eye shows up in a comparison.
        m.SetPerspective(eye == 0 ? 90.0f : 100.0f, 0.9f, 0.3f, 1000.0f);
        return m;
    }
    void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const override
    {
        // The depth of -1.2 belongs to no eye (they use -1), so a test can tell the combined
        // culling view from an eye view.
        view = StereoTestTranslation(0.0f, 0.0f, -1.2f);
        projection = GetEyeProjectionMatrix(1);
    }
    void CameraWillCull(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        // The log entry is made here and not in GetCullingMatrices, so a test can ask for the
        // matrices itself without adding to the log.
        log.push_back(std::string("cull ") + camera.GetName());
        GetCullingMatrices(view, projection);
    }
    bool GetEyeViewport(int eye, const Rectf&, Rectf& out) const override
    {
        // Eye 0 gets the left half and eye 1 the right half, as fractions of the target: eye 1 is
        // (0.5, 0, 0.5, 1).
        out = Rectf(eye * 0.5f, 0.0f, 0.5f, 1.0f);
        return true;
    }
    float GetRenderScale() const override { return 1.0f; }
    bool SupportsSinglePass(const Camera&) const override { return singlePass; }
    bool GetSeparation(float& out) const override
    {
        out = 0.06f;
        return true;
    }
    // "camera single" says that single pass was allowed for this camera, not that it was used: a
    // two-pass render of both eyes logs it too. The mode in the BeginEye entry tells which one
    // took place.
    void BeginCamera(Camera&, bool single) override { log.push_back(single ? "camera single" : "camera"); }
    void BeginEye(Camera&, int eye, int mode) override
    {
        log.push_back("begin " + std::to_string(eye) + " mode " + std::to_string(mode));
    }
    void EndEye(Camera&, int eye) override { log.push_back("end " + std::to_string(eye)); }

    // Off by default, so both eyes render in two passes unless a test turns this on together with
    // the player setting and the graphics caps.
    bool singlePass = false;
    // Public so that the stereo-eye callback can write into the same list. One shared log is what
    // lets the tests check the order of callbacks and device calls.
    std::vector<std::string> log;
};

// Records what each eye call saw of the camera and the device.
class StereoTestEyeFunction : public Camera::PerformEyeRenderFunction
{
public:
    // The matrices are copies, because the camera takes on other matrices for the next eye and
    // gets its own back at the end. The results pointer is kept for comparing identity: equal
    // pointers mean the eyes shared one culling.
    struct Call
    {
        Matrix4x4f view;
        Matrix4x4f projection;
        CullResults* results;
        int32_t flags;
        int32_t activeEye;
    };
    void operator()(Camera* camera, CullResults* results, int32_t renderFlags) override
    {
        // The active eye is read from the device during the call, since the render may change it
        // afterwards.
        calls.push_back({camera->GetWorldToCameraMatrix(), camera->GetProjectionMatrix(), results, renderFlags,
                         GetGfxDevice().GetDeviceFlags().stereoActiveEye});
    }
    std::vector<Call> calls;
};

// A stereo-eye callback: logs its calls into the stand-in device's log.
void LogStereoTestEyeCallback(void* device, bool beforeBegin, int eye)
{
    // The pointer is the one given at registration. The cast is unchecked, so the callback must be
    // registered with a StereoTestVRDevice.
    static_cast<StereoTestVRDevice*>(device)->log.push_back(std::string(beforeBegin ? "before " : "after ") +
                                                            std::to_string(eye));
}

void CountStereoTestRenders(void* renders, Camera&)
{
    // The registered pointer must be that of an int which lives until the callback is
    // unregistered.
    ++*static_cast<int*>(renders);
}

class CameraStereoTest : public CameraTestFixture
{
protected:
    void SetUp() override
    {
        CameraTestFixture::SetUp();
        SetVRDevice(&m_Device);
        SetManagerInTable(kManagerPlayerSettings, &*m_Settings);
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        // Some tests put the device into a stereo mode by hand, and a failed assertion can end one
        // halfway. TearDown still runs then and takes the device back to mono.
        GetGfxDevice().SetSinglePassStereo(0);
        GetGfxDevice().SetStereoActiveEye(kStereoscopicEyeMono);
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        SetVRDevice(nullptr);
        CameraTestFixture::TearDown();
    }

    ScopedTestGfxDevice m_Gfx;
    StereoTestVRDevice m_Device;
    SettingsTestObject<PlayerSettings> m_Settings;
    GraphicsCaps m_SavedCaps;
};

// With mask 0 the device hears of the camera but of no culling and no eye. The camera is compared
// with tolerance 0, since a restore must give back the very same matrices, and its aspect must be
// 1280 / 720 and not the device's 0.9.
TEST_F(CameraStereoTest, TargetEyeZeroCullsAndRendersNothingButRestoresTheCamera)
{
    Camera* camera = Make();
    camera->SetTargetEye(0);
    EXPECT_FALSE(camera->GetStereoEnabled());
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    const Matrix4x4f projection = camera->GetProjectionMatrix();
    StereoTestEyeFunction eyes;
    camera->StereoRender(kRenderFlagActivateTarget, 0, &eyes);
    EXPECT_TRUE(eyes.calls.empty());
    EXPECT_EQ(m_Device.log, std::vector<std::string>({"camera"}));
    EXPECT_TRUE(CompareApproximately(camera->GetWorldToCameraMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(camera->GetProjectionMatrix(), projection, 0.0f));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1280.0f / 720.0f);
}

TEST_F(CameraStereoTest, MultiPassRendersTheEyesOfTheMaskWithTheirMatricesAndResults)
{
    // Bit 0 of the mask is eye 0 and bit 1 is eye 1, so mask 3 renders both and mask 2 renders eye
    // 1 alone.
    struct Case
    {
        int32_t mask;
        std::vector<int> eyes;
    };
    for (const Case& c : {Case{3, {0, 1}}, Case{2, {1}}, Case{1, {0}}})
    {
        Camera* camera = Make();
        camera->SetTargetEye(c.mask);
        ASSERT_TRUE(camera->GetStereoEnabled());
        // The device is shared by the three cases, so entries of the previous one would spoil the
        // comparison.
        m_Device.log.clear();
        StereoTestEyeFunction eyes;
        // Added twice, called once per eye and side of the device's begin.
        Camera::AddStereoEyeCallback(&LogStereoTestEyeCallback, &m_Device);
        Camera::AddStereoEyeCallback(&LogStereoTestEyeCallback, &m_Device);
        camera->StereoRender(kRenderFlagActivateTarget, 0, &eyes);
        // The callback is registered with the class and not with this camera, and it holds a
        // pointer to the fixture's device, so it must be gone before the test ends.
        Camera::RemoveStereoEyeCallback(&LogStereoTestEyeCallback, &m_Device);
        ASSERT_EQ(eyes.calls.size(), c.eyes.size()) << "mask " << c.mask;
        // Both eyes may share one combined culling (single pass allowed; the device is told the camera is about to
        // cull), rendered here in two passes (mode 0).
        std::vector<std::string> expected = {c.mask == 3 ? "camera single" : "camera"};
        // The combined culling is announced once, ahead of both eyes. A single eye has nothing to
        // combine, and the device hears of no culling.
        if (c.mask == 3)
            expected.push_back("cull camera");
        // For mask 2 the loop runs once and the whole log is "camera", "before 1", "begin 1 mode
        // 0", "after 1", "end 1". The callbacks thus stand on either side of the device's begin.
        for (size_t i = 0; i < c.eyes.size(); ++i)
        {
            const int eye = c.eyes[i];
            EXPECT_TRUE(CompareApproximately(eyes.calls[i].view, m_Device.GetEyeViewMatrix(eye), 0.0f)) << "eye " << eye;
            EXPECT_TRUE(CompareApproximately(eyes.calls[i].projection, m_Device.GetEyeProjectionMatrix(eye), 0.0f));
            EXPECT_EQ(eyes.calls[i].flags, static_cast<int32_t>(kRenderFlagActivateTarget));
            expected.push_back("before " + std::to_string(eye));
            expected.push_back("begin " + std::to_string(eye) + " mode 0");
            expected.push_back("after " + std::to_string(eye));
            expected.push_back("end " + std::to_string(eye));
        }
        if (c.mask == 3)
        {
            // The same pointer in both calls proves that the second eye reused the culling of the
            // first.
            EXPECT_EQ(eyes.calls[0].results, eyes.calls[1].results);
        }
        EXPECT_EQ(m_Device.log, expected) << "mask " << c.mask;
        // Each eye sets a projection on the camera. Had the mode stayed explicit, later changes to
        // the field of view or aspect would no longer reach the projection.
        EXPECT_EQ(camera->GetProjectionMatrixMode(), kProjectionImplicit) << "the implicit projection comes back";
    }
}

TEST_F(CameraStereoTest, SinglePassCallsTheEyeFunctionOnceWithTheModeFlagAndTheEyeMaskActive)
{
    // Single pass takes three agreeing parties: the rendering path in the player settings, the
    // graphics caps and the VR device.
    m_Settings->SetStereoRenderingPath(1);
    GetGraphicsCaps().singlePassStereo = 1;
    m_Device.singlePass = true;
    Camera* camera = Make();
    ASSERT_EQ(camera->GetSinglePassStereoMode(), 1);
    StereoTestEyeFunction eyes;
    Camera::AddStereoEyeCallback(&LogStereoTestEyeCallback, &m_Device);
    camera->StereoRender(kRenderFlagActivateTarget, 0, &eyes);
    Camera::RemoveStereoEyeCallback(&LogStereoTestEyeCallback, &m_Device);
    ASSERT_EQ(eyes.calls.size(), 1u);
    // The added flag is how the eye function learns that its one call has to cover both eyes.
    EXPECT_EQ(eyes.calls[0].flags, static_cast<int32_t>(kRenderFlagActivateTarget | kRenderFlagSinglePassStereo));
    EXPECT_EQ(eyes.calls[0].activeEye, kStereoscopicEyeBoth) << "the device takes an eye: both is 2, not the mask 3";
    // During the single call the camera itself carries the matrices of eye 0.
    EXPECT_TRUE(CompareApproximately(eyes.calls[0].view, m_Device.GetEyeViewMatrix(0), 0.0f));
    // One combined culling and no stereo-eye callbacks: those belong to the eyes of a multi-pass render.
    EXPECT_EQ(m_Device.log, std::vector<std::string>({"camera single", "cull camera", "begin 0 mode 1", "end 0"}));
    // One eye of the target mask (1 left, 2 right) is that eye on the device.
    for (const auto& [mask, eye] : {std::pair{1, kStereoscopicEyeLeft}, std::pair{2, kStereoscopicEyeRight}})
    {
        // With one eye in the mask there is still one call, but the active eye must name that eye.
        // Mask 1 becomes the left eye and mask 2 the right one.
        camera->SetTargetEye(mask);
        StereoTestEyeFunction oneEye;
        camera->StereoRender(kRenderFlagActivateTarget, 0, &oneEye);
        ASSERT_EQ(oneEye.calls.size(), 1u) << "mask " << mask;
        EXPECT_EQ(oneEye.calls[0].activeEye, eye) << "mask " << mask;
    }
    camera->SetTargetEye(3);

    // Stereo instancing needs a device that draws instanced.
    m_Settings->SetStereoRenderingPath(2);
    GetGraphicsCaps().hasInstancing = 0;
    // Without instancing the answer is 0 and not 1, even though the caps and the device would
    // still allow plain single pass: the path setting has no second choice.
    EXPECT_EQ(camera->GetSinglePassStereoMode(), 0);
    GetGraphicsCaps().hasInstancing = 1;
    EXPECT_EQ(camera->GetSinglePassStereoMode(), 2);
}

TEST_F(CameraStereoTest, BeginStereoRenderingSetsModeKeywordEyeMatricesAndViewportsAndEndUndoesThem)
{
    GetGraphicsCaps().singlePassStereo = 1;
    Camera* camera = Make();
    GfxDevice& device = GetGfxDevice();
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    // A render flag without a stereo mode makes the begin return false and leaves the device as it
    // was.
    EXPECT_FALSE(camera->BeginStereoRendering(device, context, kRenderFlagActivateTarget, false));
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 0);

    RenderSurfaceBase& backBuffer = *device.GetBackBufferColorSurface();
    // The surface belongs to the device, so its size is changed just for the begin and put back
    // before the assertion, which could otherwise leave the test with the wrong size in place.
    const int savedWidth = backBuffer.width, savedHeight = backBuffer.height;
    backBuffer.width = 200, backBuffer.height = 100;
    // Comes after the size change and before the begin, which scales the eye rectangles by the
    // size of the active target.
    RenderTexture::SetBackBufferActive();
    const bool begun = camera->BeginStereoRendering(device, context, kRenderFlagSinglePassStereo, false);
    backBuffer.width = savedWidth, backBuffer.height = savedHeight;
    ASSERT_TRUE(begun);
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 1);
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordSinglePassStereo));
    Matrix4x4f view;
    ASSERT_TRUE(device.GetSinglePassStereoSupport().GetStereoMatrix(kStereoscopicEyeRight, 1, view));
    EXPECT_TRUE(CompareApproximately(view, m_Device.GetEyeViewMatrix(1), 1e-6f));
    // The device's eye rectangles scaled to the active target (the back buffer, 200 x 100 here).
    const RectInt& right = device.GetSinglePassStereoSupport().m_EyeViewports[1];
    // The rectangle (0.5, 0, 0.5, 1) on a target of 200 x 100 gives x = 0.5 * 200 = 100, width 0.5
    // * 200 = 100 and height 1 * 100 = 100.
    EXPECT_EQ(right.x, 100);
    EXPECT_EQ(right.width, 100);
    EXPECT_EQ(right.height, 100);

    // The end gets the same mode flag as the begin, and both the device mode and the keyword have
    // to be back.
    camera->EndStereoRendering(device, context, kRenderFlagSinglePassStereo);
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordSinglePassStereo));

    // The instancing flag selects device mode 2 and a keyword of its own; the rest of the begin
    // and end pairing is the same.
    ASSERT_TRUE(camera->BeginStereoRendering(device, context, kRenderFlagStereoInstancing, false));
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 2);
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordStereoInstancingOn));
    camera->EndStereoRendering(device, context, kRenderFlagStereoInstancing);
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordStereoInstancingOn));
}

// Mode 1 marks view matrices set by hand. When a render finds them equal to the device's, the mode
// becomes 2.
TEST_F(CameraStereoTest, ExplicitEyeMatricesEqualToTheDevicesSwitchToMode2)
{
    Camera* camera = Make();
    camera->SetStereoViewMatrix(0, m_Device.GetEyeViewMatrix(0));
    camera->SetStereoViewMatrix(1, m_Device.GetEyeViewMatrix(1));
    ASSERT_EQ(camera->GetStereoViewMatrixMode(), 1);
    EXPECT_TRUE(camera->StereoEyeMatricesMatchDevice());
    StereoTestEyeFunction eyes;
    camera->StereoRender(kRenderFlagActivateTarget, 0, &eyes);
    EXPECT_EQ(camera->GetStereoViewMatrixMode(), 2);

    // An eye farther from the centre than half the separation does not match.
    camera->SetStereoViewMatrix(1, StereoTestTranslation(-0.2f, 0.0f, -1.0f));
    // The eye now lies 0.2 from the centre, well beyond half the separation of 0.06, which is
    // 0.03. The depth is unchanged, so the sideways offset alone breaks the match.
    EXPECT_FALSE(camera->StereoEyeMatricesMatchDevice());
}

TEST_F(CameraStereoTest, DefaultEyeFunctionWithoutCameraOrResultsDoesNothing)
{
    int renders = 0;
    // The callback counts actual camera renders, which shows that the eye function returned before
    // rendering and did not merely survive the null.
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &CountStereoTestRenders, &renders);
    Camera::DefaultPerformEyeRenderFunction eyes;
    CullResults results;
    eyes(nullptr, &results, kRenderFlagActivateTarget);
    eyes(Make(), nullptr, kRenderFlagActivateTarget);
    // The list of callbacks outlives this test while the counter is a local, so it has to be taken
    // out before the function returns.
    EngineCallbacks::Get().beforeCameraRender.Unregister(&CountStereoTestRenders, &renders);
    EXPECT_EQ(renders, 0);
}

// Goes through the render manager, with no eye function passed in. The default settings leave
// single pass off, so the one camera renders twice on one shared culling.
TEST_F(CameraStereoTest, TheFramePassRendersAStereoCameraOncePerEye)
{
    int renders = 0;
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &CountStereoTestRenders, &renders);
    Make();
    GetRenderManager().RenderCameras(0);
    EngineCallbacks::Get().beforeCameraRender.Unregister(&CountStereoTestRenders, &renders);
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(m_Device.log,
              std::vector<std::string>({"camera single", "cull camera", "begin 0 mode 0", "end 0", "begin 1 mode 0", "end 1"}));
}
// Records, per render, whether the camera rendered in stereo.
void RecordStereoTestRenderMode(void* modes, Camera& camera)
{
    // One entry per render, so the length of the vector is the number of renders and its values
    // tell how each was done.
    static_cast<std::vector<bool>*>(modes)->push_back(camera.GetStereoEnabled());
}

TEST_F(CameraStereoTest, ACubeMapCaptureRendersEachFaceOfAStereoCameraAsOneMonoView)
{
    Camera* camera = Make();
    camera->SetCameraType(8); // renders for the VR device, whatever its target
    ASSERT_TRUE(camera->GetStereoEnabled());
    // The cube map is built by hand: it needs an instance ID and its reset and awake steps before
    // InitTexture gives it six faces of 16 x 16. It belongs to the test, which deletes it at the
    // end.
    Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(cube);
    cube->Reset();
    cube->AwakeAfterLoad(4);
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1));
    cube->SetIsReadable(true);
    std::vector<bool> stereoRenders;
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &RecordStereoTestRenderMode, &stereoRenders);
    LogCapture log; // this fixture's device renders into no colour format: the face textures report it
    // The mask 0b11 picks two of the six faces. Two mono renders are expected; had stereo stayed
    // on, each face would have been rendered once per eye, four times in all.
    EXPECT_TRUE(camera->RenderToCubemap(cube, 0b11, 1.0f, 2));
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RecordStereoTestRenderMode, &stereoRenders);
    EXPECT_EQ(stereoRenders, std::vector<bool>({false, false}));
    // The capture turns stereo off for its own renders, so the camera type and the stereo state
    // must be back afterwards.
    EXPECT_EQ(camera->GetCameraType(), 8);
    EXPECT_TRUE(camera->GetStereoEnabled());
    DeleteObjectInstance(cube);
}

// Leaves room for rounding, because the view-projections compared with it are products that may be
// worked out along different paths.
bool StereoTestMatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return CompareApproximately(a, b, 1e-6f);
}

// The motion-vector pass compares, per case, both eyes' view-projections (single-pass), the active eye's (eye by
// eye) or the camera's own (mono), and keeps this frame's in the same slots for the next frame. A stereo camera
// starts each eye without motion.
TEST_F(CameraStereoTest, MotionVectorsUseTheMatricesOfTheEyesBeingDrawn)
{
    Camera* camera = Make();
    ASSERT_TRUE(camera->GetStereoEnabled());
    // Taken before the device enters a stereo mode, as the reference for the checks on both eyes
    // below.
    const Matrix4x4f eyeNow[2] = {CalculateNonJitteredViewProjection(*camera, 0), CalculateNonJitteredViewProjection(*camera, 1)};
    // If the eyes were equal, the checks below could not tell a matrix of the wrong eye from the
    // right one.
    ASSERT_FALSE(StereoTestMatricesEqual(eyeNow[0], eyeNow[1])) << "the eyes differ";
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_TRUE(StereoTestMatricesEqual(camera->GetStereoPreviousViewProjectionMatrix(eye), eyeNow[eye])) << eye;

    // Single-pass: both eyes.
    GfxDevice& device = GetGfxDevice();
    device.SetSinglePassStereo(1);
    MotionVectorObjectData both;
    PrepareMotionVectorMatrices(*camera, both);
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_TRUE(StereoTestMatricesEqual(both.stereoNonJitteredViewProjection[eye], eyeNow[eye])) << eye;
    // Single pass has to be off again, or the next part would not test the eye-by-eye case.
    device.SetSinglePassStereo(0);

    // Eye by eye: the active eye's, stored back into that eye only.
    device.SetStereoActiveEye(kStereoscopicEyeRight);
    MotionVectorObjectData right;
    PrepareMotionVectorMatrices(*camera, right);
    EXPECT_TRUE(StereoTestMatricesEqual(right.nonJitteredViewProjection, eyeNow[1]));
    EXPECT_TRUE(StereoTestMatricesEqual(right.previousViewProjection, camera->GetStereoPreviousViewProjectionMatrix(1)));
    right.nonJitteredViewProjection = Matrix4x4f::identity; // a marker for the store
    // Both steps run before the slots are read. Identity in slot 1 shows that the stored matrix
    // survives the second call and is not worked out anew from the camera; slot 0 must keep its
    // value, since eye 0 was not the one being drawn.
    StoreMotionVectorMatrices(*camera, right);
    camera->StorePreviousViewProjection();
    EXPECT_TRUE(StereoTestMatricesEqual(camera->GetStereoPreviousViewProjectionMatrix(1), Matrix4x4f::identity));
    EXPECT_TRUE(StereoTestMatricesEqual(camera->GetStereoPreviousViewProjectionMatrix(0), eyeNow[0]));

    // Mono: the camera's own.
    camera->SetTargetEye(0);
    // The device still has the right eye active here. The checks below therefore show that a
    // camera out of stereo uses its own matrices whatever the active eye is.
    ASSERT_FALSE(camera->GetStereoEnabled());
    MotionVectorObjectData mono;
    PrepareMotionVectorMatrices(*camera, mono);
    EXPECT_TRUE(StereoTestMatricesEqual(mono.nonJitteredViewProjection, CalculateNonJitteredViewProjection(*camera)));
    EXPECT_TRUE(StereoTestMatricesEqual(mono.previousViewProjection, camera->GetPreviousViewProjectionMatrix()));
}

// A mono camera given the matrices of eye 1 serves as the reference. Asking the stereo camera for
// eye 1 must give the same screen point as asking the mono camera with 2, the value for its own
// matrices.
TEST_F(CameraStereoTest, EyeConversionsUseTheEyesMatricesOfAStereoCamera)
{
    Camera* stereo = Make("stereo");
    Camera* mono = Make("mono");
    mono->SetTargetEye(0);
    mono->SetWorldToCameraMatrix(m_Device.GetEyeViewMatrix(1));
    mono->SetProjectionMatrix(m_Device.GetEyeProjectionMatrix(1));
    // The point lies off the centre on both axes, so a difference in the projection shows in its
    // screen position as well as the eye's offset.
    const Vector3f point(0.4f, -0.2f, 5.0f);
    const Vector3f rightEye = stereo->WorldToScreenPoint(point, 1);
    const Vector3f expected = mono->WorldToScreenPoint(point, 2);
    EXPECT_NEAR(rightEye.x, expected.x, 1e-3f);
    EXPECT_NEAR(rightEye.y, expected.y, 1e-3f);
    EXPECT_NEAR(rightEye.z, expected.z, 1e-3f);
    // Eye 2 of the stereo camera converts with its own matrices.
    EXPECT_GT(std::fabs(stereo->WorldToScreenPoint(point, 2).x - rightEye.x), 1.0f);
}
// The record must carry the device's combined matrices and those of each eye, while the camera has
// its own view and projection mode again once the call returns.
TEST_F(CameraStereoTest, CombinedCullingUsesTheDevicesFrustumAndPutsTheCameraBack)
{
    Camera* camera = Make();
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    Matrix4x4f combinedView, combinedProjection;
    // Asks the device directly, which logs nothing, for the values the record is expected to hold.
    m_Device.GetCullingMatrices(combinedView, combinedProjection);

    CameraCullingParameters record;
    m_Device.log.clear();
    ASSERT_TRUE(GetCameraCullingParameters(*camera, true, record));
    EXPECT_EQ(m_Device.log, std::vector<std::string>{"cull camera"}) << "the device is told the camera is about to cull";
    EXPECT_NE(record.flags & kCameraCullingStereoCombined, 0u);
    EXPECT_FLOAT_EQ(record.stereoSeparation, 0.06f);
    EXPECT_TRUE(CompareApproximately(record.view, combinedView, 0.0f));
    EXPECT_TRUE(CompareApproximately(record.combinedProjection, combinedProjection, 0.0f));
    EXPECT_TRUE(CompareApproximately(record.stereoView[1], m_Device.GetEyeViewMatrix(1), 0.0f));
    EXPECT_TRUE(CompareApproximately(camera->GetWorldToCameraMatrix(), view, 0.0f));
    EXPECT_EQ(camera->GetProjectionMatrixMode(), kProjectionImplicit);

    // The same stereo camera culled without the stereo argument: the record carries the camera's
    // own view, no combined flag is set, and the log stays at the one entry from before.
    CameraCullingParameters mono;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, mono));
    EXPECT_EQ(m_Device.log.size(), 1u) << "mono culling tells the device nothing";
    EXPECT_EQ(mono.flags & kCameraCullingStereoCombined, 0u);
    EXPECT_TRUE(CompareApproximately(mono.view, view, 0.0f));
}
TEST_F(CameraStereoTest, ASinglePassFrameRendersOnceBetweenTheBeginAndEndOfSinglePassStereo)
{
    m_Settings->SetStereoRenderingPath(1);
    GetGraphicsCaps().singlePassStereo = 1;
    m_Device.singlePass = true;
    Camera* camera = Make();
    // Asks for a depth texture as well; the render callback must still run just once in the frame.
    camera->SetDepthTextureMode(kDepthTextureDepth);
    GfxDevice& device = GetGfxDevice();
    // Plants a wrong matrix for the right eye. When the device's eye view is found there after the
    // frame, it can only have been written during the frame.
    device.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, Matrix4x4f::identity);
    int renders = 0;
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &CountStereoTestRenders, &renders);
    GetRenderManager().RenderCameras(0);
    EngineCallbacks::Get().beforeCameraRender.Unregister(&CountStereoTestRenders, &renders);
    EXPECT_EQ(renders, 1);
    // The eye matrices were set by the begin; the end took the device and the keyword back to mono.
    Matrix4x4f view;
    ASSERT_TRUE(device.GetSinglePassStereoSupport().GetStereoMatrix(kStereoscopicEyeRight, 1, view));
    EXPECT_TRUE(CompareApproximately(view, m_Device.GetEyeViewMatrix(1), 1e-6f));
    // The eye matrices may stay behind on the device, but the mode and the keyword must not, or a
    // mono render that follows would be drawn as stereo.
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 0);
    EXPECT_FALSE(GetShaderGlobalContext()->keywords.IsEnabled(kShaderKeywordSinglePassStereo));
}

// Whether VR controls the field of view depends on the camera type and on stereo being in use:
// type 2 keeps its own value, type 1 gives it up while the application plays, and type 8 gives it
// up here in any case.
TEST_F(CameraStereoTest, AVRCameraKeepsItsFieldOfViewWithAWarning)
{
    Camera* camera = Make("Eye Camera");
    camera->SetCameraType(2); // neither a VR camera nor a game camera: the value is the camera's own
    EXPECT_FALSE(camera->IsFieldOfViewControlledByVR());
    // Stored while the camera still controls its own value, so that the refused change below has a
    // known 70 to be compared with.
    camera->SetFieldOfView(70.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 70.0f);
    camera->SetCameraType(1);
    EXPECT_EQ(camera->IsFieldOfViewControlledByVR(), IsApplicationPlaying());
    camera->SetCameraType(8);
    ASSERT_TRUE(camera->IsFieldOfViewControlledByVR());
    LogCapture log;
    camera->SetFieldOfView(30.0f);
    // The 30 is dropped and not kept for later: the getter still gives the 70 set before.
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 70.0f);
    EXPECT_TRUE(log.Contains("Cannot set field of view on camera with name 'Eye Camera' while VR is enabled."));
    camera->SetTargetEye(0); // not in stereo: its own again
    EXPECT_FALSE(camera->IsFieldOfViewControlledByVR());
}
} // namespace
