// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/CameraMotionBlur.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// The hidden camera's natives (its object's transform is the world's one transform), recorded as "find NAME", "create NAME", "add
// component", "copy from", "clear flags N", "target", "culling mask N", "render with shader TAG", "position", "rotation",
// "scale".
std::vector<std::string> s_MotionHiddenCameraCalls;
// The answer of GameObject.Find. SetUp empties it and no test fills it, so the effect has to
// create its hidden object.
KorvaEngine::Object* s_MotionFoundObject = nullptr;
// The shader of the latest RenderWithShader call, compared with the effect's clear shader.
KorvaEngine::Object* s_MotionRenderShader = nullptr;
// The latest render target given to the hidden camera, which should be the velocity image.
const void* s_MotionTargetTexture = nullptr;
// Its address alone matters, as a non-null native pointer; the value is not read.
int s_MotionLiveStandIn = 0;
// The one transform that every object answers with, fetched from the test world in SetUp.
KorvaEngine::Object* s_MotionHiddenTransform = nullptr;

KorvaEngine::Object* MotionGetTransform(const void*)
{
    // The asking object is ignored, so the hidden object and the camera share a transform and the
    // position, rotation and scale calls can be checked only for their order.
    return s_MotionHiddenTransform;
}

KorvaEngine::Object* MotionFind(VelmirString* name)
{
    s_MotionHiddenCameraCalls.push_back("find " + VelmirStringToUTF8(name));
    return s_MotionFoundObject;
}

void MotionCreateGameObject(KorvaEngine::Object* self, VelmirString* name)
{
    s_MotionHiddenCameraCalls.push_back("create " + VelmirStringToUTF8(name));
    // The non-null native pointer makes the new wrapper count as a live object, which lets the
    // next frame reuse it instead of creating another.
    self->m_CachedPtr = &s_MotionLiveStandIn;
}

KorvaEngine::Object* MotionAddComponent(const void*, const void*)
{
    s_MotionHiddenCameraCalls.push_back("add component");
    // The recorded calls continue after this null result, so the effect does not depend on the
    // component returned here.
    return nullptr;
}

void MotionCopyFrom(const void*, const void*)
{
    s_MotionHiddenCameraCalls.push_back("copy from");
}

void MotionSetClearFlags(const void*, int32_t flags)
{
    s_MotionHiddenCameraCalls.push_back("clear flags " + std::to_string(flags));
}

void MotionSetTargetTexture(const void*, const void* texture)
{
    s_MotionHiddenCameraCalls.push_back("target");
    s_MotionTargetTexture = texture;
}

void MotionSetCullingMask(const void*, int32_t mask)
{
    s_MotionHiddenCameraCalls.push_back("culling mask " + std::to_string(mask));
}

void MotionRenderWithShader(const void*, KorvaEngine::Object* shader, VelmirString* tag)
{
    // The quotes make the tag's extent visible in the recorded line.
    s_MotionHiddenCameraCalls.push_back("render with shader '" + VelmirStringToUTF8(tag) + "'");
    s_MotionRenderShader = shader;
}

void MotionSetPosition(const void*, const KorvaEngine::Vector3*)
{
    s_MotionHiddenCameraCalls.push_back("position");
}

void MotionSetRotation(const void*, const KorvaEngine::Quaternion*)
{
    s_MotionHiddenCameraCalls.push_back("rotation");
}

void MotionSetScale(const void*, const KorvaEngine::Vector3*)
{
    s_MotionHiddenCameraCalls.push_back("scale");
}

void RegisterHiddenCameraStandIns()
{
    // The cast removes the parameter types, so each function's signature must match what the
    // engine's wrapper passes: strings as VelmirString*, and vectors and quaternions by pointer in
    // the "_Injected" calls. A mismatch would compile and fail at run time.
    VelmirAddInternalCall("KorvaEngine.GameObject::Find", reinterpret_cast<const void*>(&MotionFind));
    VelmirAddInternalCall("KorvaEngine.GameObject::get_transform", reinterpret_cast<const void*>(&MotionGetTransform));
    VelmirAddInternalCall("KorvaEngine.GameObject::Internal_CreateGameObject",
                          reinterpret_cast<const void*>(&MotionCreateGameObject));
    VelmirAddInternalCall("KorvaEngine.GameObject::Internal_AddComponentWithType",
                          reinterpret_cast<const void*>(&MotionAddComponent));
    VelmirAddInternalCall("KorvaEngine.Camera::CopyFrom", reinterpret_cast<const void*>(&MotionCopyFrom));
    VelmirAddInternalCall("KorvaEngine.Camera::set_clearFlags", reinterpret_cast<const void*>(&MotionSetClearFlags));
    VelmirAddInternalCall("KorvaEngine.Camera::set_targetTexture", reinterpret_cast<const void*>(&MotionSetTargetTexture));
    VelmirAddInternalCall("KorvaEngine.Camera::set_cullingMask", reinterpret_cast<const void*>(&MotionSetCullingMask));
    VelmirAddInternalCall("KorvaEngine.Camera::RenderWithShader", reinterpret_cast<const void*>(&MotionRenderWithShader));
    VelmirAddInternalCall("KorvaEngine.Transform::set_position_Injected", reinterpret_cast<const void*>(&MotionSetPosition));
    VelmirAddInternalCall("KorvaEngine.Transform::set_rotation_Injected", reinterpret_cast<const void*>(&MotionSetRotation));
    VelmirAddInternalCall("KorvaEngine.Transform::set_localScale_Injected", reinterpret_cast<const void*>(&MotionSetScale));
}

KorvaEngine::Matrix4x4 Diagonal(float value)
{
    // Products of diagonal matrices are diagonal, with multiplied entries, so a test can follow a
    // whole chain through m00 alone: 2 x 3 = 6.
    KorvaEngine::Matrix4x4 matrix{};
    matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = value;
    return matrix;
}

// Renders frames of the camera motion blur with chosen filters and camera answers, and checks the
// images it allocates, the passes it draws and the previous-frame state it keeps. filterType
// selects the path: 0 draws from a single blur vector, the others build velocity and tile images
// first. Fields such as wasActive, previousFrameCount and the previous view are written directly
// to put the effect in the middle of a sequence. The statics above record what the hidden camera
// is told.
class CameraMotionBlurTest : public EffectFrameTest
{
protected:
    CameraMotionBlur* blur = nullptr;

    // The first element of each matrix set under `property`, in order.
    static std::vector<float> MatrixFirsts(const std::string& property)
    {
        // One entry per call, so the list's size also tells how often the matrix was sent.
        std::vector<float> firsts;
        for (const RecordedCall& call : Calls())
            if (call.name == "SetMatrix" && call.property == property)
                firsts.push_back(call.numbers[0]);
        return firsts;
    }

    // The last vector set under `property`.
    static std::vector<float> LastVector(const std::string& property)
    {
        // Stays empty when the property was not set, so callers check the size before indexing.
        std::vector<float> last;
        for (const RecordedCall& call : Calls())
            if (call.name == "SetVector" && call.property == property)
                last = call.numbers;
        return last;
    }

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterHiddenCameraStandIns();
        // The statics outlive a fixture, so each test has to start from cleared ones.
        s_MotionHiddenCameraCalls.clear();
        s_MotionFoundObject = nullptr;
        s_MotionRenderShader = nullptr;
        s_MotionTargetTexture = nullptr;
        s_MotionHiddenTransform = Transform();
        blur = static_cast<CameraMotionBlur*>(NewLiveWrapper(GetImageEffectsClasses().cameraMotionBlur));
        blur->Construct();
        // All three fields share one shader object, so marking it unsupported would affect all of
        // them.
        blur->shader = blur->computeLevelShader = blur->clearShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
    }
};

TEST_F(CameraMotionBlurTest, VelocityAndTileImagesFollowTheDownsampleAndTheStoredMaximumVelocity)
{
    struct Case
    {
        int filterType;
        float maxVelocity;
        int downsample;
        // The value the effect writes back to maxVelocity: raised to at least 2 and, for the tile
        // reconstruction, lowered to at most 10.
        float storedVelocity;
        int storedDownsample;
        // In order: the velocity image, then two tile images of equal size.
        Lines temporaries;
        // The whole texels per tile, velocity width over tile width rounded down, sent under two
        // property names.
        const char* tile;
        const char* finalBlit;
    };
    // The tile count rounds up and the texels per tile round down. With a velocity of 7, 1920 / 7
    // = 274.3 gives 275 and 1080 / 7 = 154.3 gives 155, and then 1920 / 275 = 6.98 gives 6. With a
    // downsample of 2, 960 / 10 = 96 and 960 / 96 = 10.
    const Case cases[] = {
        {2, 1.0f, 1, 2.0f, 1, {"temp 1920x1080", "temp 960x540", "temp 960x540"}, "2", "blit 4"},
        {2, 25.0f, 1, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
        {2, 7.0f, 1, 7.0f, 1, {"temp 1920x1080", "temp 275x155", "temp 275x155"}, "6", "blit 4"},
        {4, 25.0f, 1, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 7"},
        // Without the tile reconstruction the maximum is not lowered: 1920 / 77 = 24 texels a tile.
        {1, 25.0f, 1, 25.0f, 1, {"temp 1920x1080", "temp 77x44", "temp 77x44"}, "24", "blit 5"},
        {2, 10.0f, 2, 10.0f, 2, {"temp 960x540", "temp 96x54", "temp 96x54"}, "10", "blit 4"},
        // A downsample below 1 would divide by zero: it is kept at 1.
        {2, 10.0f, 0, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
        {2, 10.0f, -3, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
        // Values past the image's size give one tile for the whole image, however large (no overflow, no division by
        // zero).
        {1, 1e10f, 1, 1e10f, 1, {"temp 1920x1080", "temp 1x1", "temp 1x1"}, "1920", "blit 5"},
        {1,
         std::numeric_limits<float>::infinity(),
         1,
         std::numeric_limits<float>::infinity(),
         1,
         {"temp 1920x1080", "temp 1x1", "temp 1x1"},
         "1920",
         "blit 5"},
        {2,
         10.0f,
         std::numeric_limits<int>::max(),
         10.0f,
         std::numeric_limits<int>::max(),
         {"temp 1x1", "temp 1x1", "temp 1x1"},
         "1",
         "blit 4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.filterType << " " << c.maxVelocity << " " << c.downsample);
        ClearCalls();
        blur->filterType = c.filterType;
        blur->maxVelocity = c.maxVelocity;
        // All three inputs are set again on every round because the frame stores corrected values
        // in two of them.
        blur->velocityDownsample = c.downsample;
        blur->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLinesStartingWith("temp "), c.temporaries);
        EXPECT_EQ(FrameLinesStartingWith("float _TileTexels "), (Lines{std::string("float _TileTexels ") + c.tile}));
        EXPECT_EQ(FrameLinesStartingWith("float _TileSize "), (Lines{std::string("float _TileSize ") + c.tile}));
        // The last three calls release the temporaries, so the fourth from the end is the draw
        // into the destination.
        EXPECT_EQ(FrameLines()[FrameLines().size() - 4], c.finalBlit);
        EXPECT_EQ(blur->maxVelocity, c.storedVelocity);
        EXPECT_EQ(blur->velocityDownsample, c.storedDownsample);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(CameraMotionBlurTest, TheTileReconstructionDrawsVelocityTilesNeighboursThenTheImage)
{
    blur->OnRenderImage(source, destination);
    // The default velocity of 8 gives tiles of 1920 / 8 = 240 by 1080 / 8 = 135. Pass 0 writes
    // velocity, 2 the tile maxima, 3 the neighbour maxima and 4 the image; each reads what an
    // earlier one wrote, so the order cannot change.
    EXPECT_EQ(FrameLines(), (Lines{"temp 1920x1080",
                                   "temp 240x135",
                                   "temp 240x135",
                                   "filter 0",
                                   "filter 0",
                                   "filter 0",
                                   "wrap 1",
                                   "wrap 1",
                                   "wrap 1",
                                   "wrap 1",
                                   "float _TileTexels 8",
                                   "float _TileSize 8",
                                   "float _MinVelocity 0.1",
                                   "float _VelocityScale 0.375",
                                   "float _Jitter 0.05",
                                   "texture _NoiseTex",
                                   "texture _VelocityTex",
                                   "texture _NeighbourMaxTex",
                                   "texture _TileMaxTex",
                                   "blit 0",
                                   "filter 1",
                                   "float _SoftDepthDistance 0.005",
                                   "blit 2",
                                   "blit 3",
                                   "blit 4",
                                   "release",
                                   "release",
                                   "release"}));
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[0], source);
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    // No OnEnable has run, so this depth request comes from the frame.
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

TEST_F(CameraMotionBlurTest, AMotionlessCameraOrATranslationWithoutWeightGivesNoBlurVector)
{
    blur->filterType = 0;
    // Equal positions remove the translation, leaving no motion to send.
    blur->previousPosition = DeviceAnswers().cameraPosition;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,0"}));
    // The camera filter draws pass 6 directly, without the velocity and tile passes.
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 6"}));

    ClearCalls();
    // The position now differs, but the movement weight is still at its default, which cancels the
    // translation. The frame above left wasActive set, so this one is not handled as a
    // reactivation, which replaces the remembered view.
    blur->previousPosition = KorvaEngine::Vector3(4.0f, 0.5f, -2.0f);
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,0"}));

    // With a weight the move along the camera's axes is sent: w forward, x up, y right, each by half the width.
    ClearCalls();
    // A weight of 1 passes the move on unchanged, so one unit forward becomes 1 x 960, half of
    // 1920, in w.
    blur->movementScale = 1.0f;
    blur->previousPosition = KorvaEngine::Vector3(0.0f, 0.5f, 4.0f);
    blur->OnRenderImage(source, destination);
    // The start of the frame moves the previous position a quarter of the way back: 4 x 0.25 = 1 forward.
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,960"}));
}

TEST_F(CameraMotionBlurTest, ShowingTheVelocityBypassesTheFiltersButKeepsTheTileImages)
{
    blur->showVelocity = true;
    blur->showVelocityScale = 3.0f;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("temp "), (Lines{"temp 1920x1080", "temp 240x135", "temp 240x135"}));
    // Pass 1 displays the velocity straight into the destination, in place of the tile and
    // reconstruction passes 2, 3 and 4.
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 1"}));
    EXPECT_EQ(FrameLinesStartingWith("float _VelocityDisplayScale"), (Lines{"float _VelocityDisplayScale 3"}));
    // Three releases follow the display pass, so this is the draw that must reach the destination.
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(CameraMotionBlurTest, TheComputeLevelFilterFallsBackWithoutComputeAndNeverMakesItsMaterial)
{
    // The device answers are left at their defaults, which do not offer compute, so filter 3 draws
    // the passes of filter 2.
    blur->filterType = 3;
    blur->maxVelocity = 25.0f;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 2", "blit 3", "blit 4"}));
    // The fallback brings the tile reconstruction's limit with it, so 25 is lowered and stored as
    // 10.
    EXPECT_EQ(blur->maxVelocity, 10.0f);
    EXPECT_EQ(blur->computeLevelMaterial, nullptr);
    const auto created =
        std::count_if(Calls().begin(), Calls().end(), [](const RecordedCall& call) { return call.name == "CreateMaterial"; });
    // The one material made is the main one.
    EXPECT_EQ(created, 1);
}

TEST_F(CameraMotionBlurTest, WithoutDepthOrHdrTexturesTheEffectTurnsOffAndCopies)
{
    for (const bool depth : {false, true})
    {
        SCOPED_TRACE(depth);
        ClearCalls();
        DeviceAnswers().depthFormat = depth;
        // Exactly one of the two formats is absent in each round, so each is shown to be required
        // by itself.
        DeviceAnswers().floatFormat = !depth;
        blur->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), (Lines{"copy"}));
        EXPECT_FALSE(blur->supported);
    }
}

TEST_F(CameraMotionBlurTest, EnablingAsksForDepthAndDisablingDestroysWhatTheEffectMade)
{
    // A flag already on the camera must survive: 4 combined with the depth flag 1 is 5.
    CameraDepthTextureMode() = 4;
    blur->OnEnable();
    EXPECT_EQ(CameraDepthTextureMode(), 5);
    // OnEnable also fetches and keeps the camera that the frames use.
    EXPECT_NE(blur->motionCamera, nullptr);

    blur->OnRenderImage(source, destination);
    const void* material = blur->material;
    ASSERT_NE(material, nullptr);
    // The default filter without excluded layers makes neither of these two objects, so they are
    // put in place by hand to see them destroyed.
    blur->computeLevelMaterial = static_cast<KorvaEngine::Material*>(NewLiveWrapper(GetCoreModuleClasses().material));
    blur->auxiliaryCameraObject = static_cast<KorvaEngine::GameObject*>(NewLiveWrapper(GetCoreModuleClasses().gameObject));
    // The order here is the expected order of destruction: main material, compute-level material,
    // hidden object.
    const std::vector<const void*> made{material, blur->computeLevelMaterial, blur->auxiliaryCameraObject};
    ClearCalls();
    blur->OnDisable();
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate", "DestroyImmediate", "DestroyImmediate"}));
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(Calls()[i].objects[0], made[i]) << i;
    EXPECT_EQ(blur->material, nullptr);
    EXPECT_EQ(blur->computeLevelMaterial, nullptr);
    EXPECT_EQ(blur->auxiliaryCameraObject, nullptr);
    blur->OnDisable();
    // The count is still three because the references were emptied, so the second OnDisable
    // destroys nothing twice.
    EXPECT_EQ(Calls().size(), 3u);
}
TEST_F(CameraMotionBlurTest, StartRemembersTheCameraSoTheFirstFrameShowsNoMotion)
{
    DeviceAnswers().projection = Diagonal(2.0f);
    DeviceAnswers().worldToCamera = Diagonal(3.0f);
    // The view-projection is 2 x 3 = 6 and goes into both the current and the previous matrix, so
    // their difference is zero.
    blur->Start();
    EXPECT_EQ(blur->currentViewProjection.m00, 6.0f);
    EXPECT_EQ(blur->previousViewProjection.m00, 6.0f);
    ASSERT_NE(blur->currentStereoViewProjections, nullptr);
    ASSERT_NE(blur->previousStereoViewProjections, nullptr);
    // One entry for each eye, created here even though stereo is off.
    EXPECT_EQ(VelmirArrayGetLength(blur->currentStereoViewProjections), 2u);
    EXPECT_EQ(VelmirArrayGetLength(blur->previousStereoViewProjections), 2u);
    // Start leaves the effect inactive, so the first frame takes the reactivation path.
    EXPECT_FALSE(blur->wasActive);
}

TEST_F(CameraMotionBlurTest, ThePreviousFrameIsRefreshedOncePerFrameAndOnReactivation)
{
    // With identity as projection and inverse, the view-projection equals worldToCamera, so the 9
    // set below arrives unchanged.
    DeviceAnswers().projection = Diagonal(1.0f);
    DeviceAnswers().inverse = Diagonal(1.0f);
    struct Case
    {
        const char* what;
        bool wasActive;
        // The device reports frame 7, so 7 means a second render within the same frame and 6 a new
        // frame.
        int previousFrameCount;
        float previousSent;   // the previous view-projection the material gets this frame
        float previousStored; // what the effect keeps for the next frame
    };
    // The stored previous view-projection is 5; this frame's is 9.
    const Case cases[] = {
        {"same frame, still active", true, 7, 5.0f, 5.0f},
        {"new frame", true, 6, 5.0f, 9.0f},
        {"active again", false, 7, 9.0f, 9.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearCalls();
        blur->wasActive = c.wasActive;
        blur->previousFrameCount = c.previousFrameCount;
        blur->previousViewProjection = Diagonal(5.0f);
        DeviceAnswers().worldToCamera = Diagonal(9.0f);
        blur->OnRenderImage(source, destination);
        // Comparing with a one-element list also proves that the matrix was sent exactly once.
        EXPECT_EQ(MatrixFirsts("_PreviousViewProjection"), std::vector<float>{c.previousSent});
        EXPECT_EQ(blur->previousViewProjection.m00, c.previousStored);
        EXPECT_EQ(blur->previousFrameCount, 7);
        EXPECT_TRUE(blur->wasActive);
    }
}

TEST_F(CameraMotionBlurTest, StereoEyesGetTheirOwnPreviousTimesInverseAlsoBeforeStart)
{
    DeviceAnswers().stereoEnabled = true;
    DeviceAnswers().stereoProjections[0] = Diagonal(2.0f);
    DeviceAnswers().stereoProjections[1] = Diagonal(3.0f);
    DeviceAnswers().worldToCamera = Diagonal(1.0f);
    // The inverse answer is fixed at identity, so each result shows that eye's previous matrix: 2
    // x 1 for the left and 3 x 1 for the right. With a true inverse both would be 1 and mixed-up
    // eyes would go unnoticed.
    DeviceAnswers().inverse = Diagonal(1.0f);
    for (const bool started : {false, true})
    {
        SCOPED_TRACE(started);
        // Construct runs again so that the second round starts from defaults, and the shader has
        // to be assigned after it.
        blur->Construct();
        blur->shader = shader;
        // In the round without Start nothing has prepared the per-eye matrices, so the frame must
        // do it and give the same result.
        if (started)
            blur->Start();
        ClearCalls();
        blur->OnRenderImage(source, destination);
        EXPECT_EQ(MatrixFirsts("_CurrentToPreviousLeft"), std::vector<float>{2.0f});
        EXPECT_EQ(MatrixFirsts("_CurrentToPreviousRight"), std::vector<float>{3.0f});
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(CameraMotionBlurTest, TheCameraFilterTurnsRotationIntoOneBlurVector)
{
    // The sine and cosine of 45 degrees, which make (0, 0, s, s) a quarter turn about z.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        KorvaEngine::Quaternion rotation;
        KorvaEngine::Vector3 previousForward;
        KorvaEngine::Vector3 previousUp;
        std::vector<float> vector;
    };
    // 90 degrees over a 60 degree field of view, times three quarters of 1920: 2160.
    const Case cases[] = {
        {"roll", {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {2160.0f, 0.0f, 0.0f, 0.0f}},
        {"turn, level", {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 2160.0f, 0.0f, 0.0f}},
        {"turn, on its side", {0.0f, 0.0f, s, s}, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2160.0f, 0.0f}},
    };
    blur->filterType = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearCalls();
        DeviceAnswers().cameraRotation = c.rotation;
        // An inactive effect would replace the remembered view with the current one, and the
        // angles set below would be lost.
        blur->wasActive = true;
        // Keeps translation out, so the vector holds rotation alone.
        blur->previousPosition = DeviceAnswers().cameraPosition;
        blur->previousForward = c.previousForward;
        blur->previousUp = c.previousUp;
        blur->OnRenderImage(source, destination);
        const std::vector<float> vector = LastVector("_CameraBlurVector");
        ASSERT_EQ(vector.size(), 4u);
        // The angles go through floating-point trigonometry, so exact equality would be too
        // strict.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(vector[i], c.vector[i], 0.05f) << i;
    }
}

TEST_F(CameraMotionBlurTest, PreviewSendsTheSyntheticMotionAndKeepsThePreviousFrame)
{
    blur->filterType = 0;
    blur->preview = true;
    blur->previewScale = KorvaEngine::Vector3(1.0f, 2.0f, 3.0f);
    blur->wasActive = true;
    blur->OnRenderImage(source, destination);
    // (scale y, scale x, 0, scale z) x half the 60 degree field of view.
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 60,30,0,90"}));
    EXPECT_EQ(MatrixFirsts("_PreviousViewProjection").size(), 2u); // the real one, then the synthetic one
    // The device's frame number 7 was not stored, so the preview leaves the remembered frame
    // untouched.
    EXPECT_EQ(blur->previousFrameCount, 0);
}

TEST_F(CameraMotionBlurTest, TheComputeLevelFilterDrawsItsThreePassesOnItsOwnMaterial)
{
    // Both answers are raised together to open the compute path that the fallback test leaves
    // closed.
    DeviceAnswers().shaderLevel = 50;
    DeviceAnswers().computeShaders = true;
    blur->filterType = 3;
    // Below the accepted minimum, so the frame sends 0.00025 instead.
    blur->softDepthDistance = 0.0001f;
    blur->OnRenderImage(source, destination);
    ASSERT_NE(blur->computeLevelMaterial, nullptr);
    ASSERT_NE(blur->computeLevelMaterial, blur->material);
    Lines computeLevel;
    for (const RecordedCall& call : Calls())
    {
        // A draw records its material as object 2, while a property call records it as object 0.
        if (call.name == "BlitMaterial" && call.objects[2] == blur->computeLevelMaterial)
            computeLevel.push_back("blit " + std::to_string(static_cast<int>(call.numbers[0])));
        else if ((call.name == "SetFloat" || call.name == "SetTexture") && call.objects[0] == blur->computeLevelMaterial)
            computeLevel.push_back(call.property);
    }
    EXPECT_EQ(computeLevel, (Lines{"_MinVelocity", "_VelocityScale", "_Jitter", "_NoiseTex", "_VelocityTex", "_NeighbourMaxTex",
                                   "_SoftDepthDistance", "_TileSize", "blit 0", "blit 1", "blit 2"}));
    EXPECT_EQ(FrameLinesStartingWith("float _SoftDepthDistance"), (Lines{"float _SoftDepthDistance 0.00025"}));
    // The first pass 0 draws velocity with the main material; the following 0, 1 and 2 belong to
    // the compute-level material.
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 0", "blit 1", "blit 2"}));
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    EXPECT_EQ(blur->maxVelocity, 8.0f); // not lowered to the radius without the fallback
}

TEST_F(CameraMotionBlurTest, ExcludedLayersAreDrawnAgainIntoTheVelocityImageByTheHiddenCamera)
{
    // 256 is bit 8 alone, so the culling mask recorded below must be the same number.
    blur->excludedLayers.m_Mask = 256;
    blur->OnRenderImage(source, destination);
    // Find returns null, so the object is created. The transform and CopyFrom come before the
    // clear flags, target and mask, since CopyFrom would overwrite camera settings made earlier.
    EXPECT_EQ(s_MotionHiddenCameraCalls,
              (Lines{"find Motion Blur Layers of object (hidden)", "create Motion Blur Layers of object (hidden)",
                     "add component", "position", "rotation", "scale", "copy from", "clear flags 4", "target", "culling mask 256",
                     "render with shader ''"}));
    ASSERT_NE(blur->auxiliaryCameraObject, nullptr);
    EXPECT_EQ(s_MotionRenderShader, shader);
    const void* velocity = nullptr;
    for (const RecordedCall& call : Calls())
        if (call.name == "GetTemporary" && velocity == nullptr)
            velocity = call.objects.empty() ? nullptr : call.objects[0];
    EXPECT_EQ(s_MotionTargetTexture, velocity);
    bool hidden = false;
    bool cameraOff = false;
    for (const RecordedCall& call : Calls())
    {
        // The flag stays true once a matching call is found, so the position of that call does not
        // matter.
        hidden = hidden || (call.name == "SetHideFlags" && call.objects[0] == blur->auxiliaryCameraObject &&
                            call.numbers == std::vector<float>{52.0f});
        cameraOff = cameraOff || (call.name == "SetEnabled" && call.numbers == std::vector<float>{0.0f});
    }
    // The hidden object carries its hide flags, and its camera is switched off so that it draws
    // just when RenderWithShader is called.
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(cameraOff);
    EXPECT_EQ(CameraDepthTextureMode(), 0); // the hidden camera draws no depth texture

    // The next frame reuses the object; without a supported clear shader the layers are not drawn again.
    s_MotionHiddenCameraCalls.clear();
    // A new shader object is needed because clearShader is the same object as the main shader;
    // marking the shared one unsupported would turn off the whole effect.
    SetUnsupportedShader(blur->clearShader = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader)));
    blur->OnRenderImage(source, destination);
    // No find or create appears, since the live object is reused. The camera is still prepared up
    // to its clear flags, but gets no target, mask or draw.
    EXPECT_EQ(s_MotionHiddenCameraCalls, (Lines{"position", "rotation", "scale", "copy from", "clear flags 4"}));
    EXPECT_EQ(LiveTemporaries(), 0);
}
} // namespace
} // namespace EffectsTests
