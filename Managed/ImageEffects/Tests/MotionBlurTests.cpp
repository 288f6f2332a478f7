// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/MotionBlur.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// These tests follow the accumulation buffer of the motion blur through its life: made from the
// source on the first frame, blended with each new frame, copied to the destination, replaced
// after a resize and destroyed on disable. All of them render through the one effect that SetUp()
// builds, so buffer and material carry over from frame to frame within a test. Tests that look at
// a later frame therefore render once, call ClearCalls() and render again.
class MotionBlurTest : public EffectFrameTest
{
protected:
    // Set anew by SetUp() for each test, so no buffer passes from one test to another.
    MotionBlur* blur = nullptr;

    void SetUp() override
    {
        // The base set-up has to come first, since shader and source are used below.
        EffectFrameTest::SetUp();
        blur = static_cast<MotionBlur*>(NewLiveWrapper(GetImageEffectsClasses().motionBlur));
        blur->Construct();
        blur->effectShader = shader;
        // Neither side divides by four, so the softening test also sees the rounding.
        SetTextureSize(source, 1002, 601);
    }
};

TEST_F(MotionBlurTest, TheFirstFrameStartsTheBufferFromTheSource)
{
    blur->OnRenderImage(source, destination);
    // A fresh buffer is a copy of the frame, so blending the same frame over it leaves the image as it was.
    EXPECT_EQ(FrameLines(),
              (Lines{"create 1002x601", "copy", "texture _MainTex", "float _NewImageWeight 0.2", "restore", "blit -1", "copy"}));
    // The address is kept to show later that the second frame worked on the same buffer.
    const KorvaEngine::RenderTexture* buffer = blur->accumulationBuffer;
    ASSERT_NE(buffer, nullptr);
    const std::vector<RecordedCall>& calls = Calls();
    // The frame ends by copying the buffer, not the source, to the destination.
    EXPECT_EQ(calls.back().objects, (std::vector<const void*>{buffer, destination}));
    // Each object the frame flags must get the same value, whichever object it is.
    for (const RecordedCall& call : calls)
        if (call.name == "SetHideFlags")
        {
            EXPECT_EQ(call.numbers[0], 61.0f);
        }
    // The next frame of the same size reuses the buffer.
    ClearCalls();
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"texture _MainTex", "float _NewImageWeight 0.2", "restore", "blit -1", "copy"}));
    // No create or copy line appears before the blend, and the pointer is unchanged, so the
    // history survives.
    EXPECT_EQ(blur->accumulationBuffer, buffer);
}

TEST_F(MotionBlurTest, AResizeDiscardsTheHistory)
{
    blur->OnRenderImage(source, destination);
    // Used below only for comparing addresses, because the resize destroys the object behind it.
    KorvaEngine::RenderTexture* first = blur->accumulationBuffer;
    SetTextureSize(source, 800, 600);
    ClearCalls();
    blur->OnRenderImage(source, destination);
    // The old buffer goes before the new one is made. The copy right after the creation fills the
    // new buffer from the current frame, so nothing of the old size is blended in.
    EXPECT_EQ(FrameLines(), (Lines{"destroy", "create 800x600", "copy", "texture _MainTex", "float _NewImageWeight 0.2",
                                   "restore", "blit -1", "copy"}));
    EXPECT_EQ(Calls()[0].objects[0], first);
    EXPECT_NE(blur->accumulationBuffer, first);
}

TEST_F(MotionBlurTest, TheTrailIsClampedAndStoredBack)
{
    // trail is the value set, stored the value found in the field after the frame, and weight the
    // number sent to the shader, which is 1 - stored: 1.5 is cut to 0.92 and sends 0.08.
    struct Case
    {
        float trail;
        float stored;
        float weight;
    };
    // One value above the range, one below it and one inside, which must come through unchanged. A
    // trail of 0 gives the new frame the full weight of 1.
    for (const Case& c : {Case{1.5f, 0.92f, 0.08f}, Case{-0.2f, 0.0f, 1.0f}, Case{0.5f, 0.5f, 0.5f}})
    {
        SCOPED_TRACE(c.trail);
        blur->trailAmount = c.trail;
        ClearCalls();
        blur->OnRenderImage(source, destination);
        EXPECT_FLOAT_EQ(blur->trailAmount, c.stored);
        const std::vector<float> weights = CallNumbers("SetFloat");
        // Exactly one SetFloat per frame is expected, which holds only because the log was cleared
        // for this case.
        ASSERT_EQ(weights.size(), 1u);
        EXPECT_FLOAT_EQ(weights[0], c.weight);
    }
}

TEST_F(MotionBlurTest, SofteningGoesThroughAQuarterSizeTemporary)
{
    blur->softenTrail = true;
    // The first frame creates the buffer, so the second shows the softening without the creation
    // lines.
    blur->OnRenderImage(source, destination);
    ClearCalls();
    blur->OnRenderImage(source, destination);
    // 1002 / 4 and 601 / 4 round down to 250 x 150. Both softening copies and the release come
    // before the blend, so the new frame is laid over an already softened trail.
    EXPECT_EQ(FrameLines(), (Lines{"temp 250x150", "restore", "copy", "copy", "release", "texture _MainTex",
                                   "float _NewImageWeight 0.2", "restore", "blit -1", "copy"}));
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(MotionBlurTest, DisableDestroysTheMaterialAndTheBuffer)
{
    // Material and buffer exist only after a frame; without it OnDisable() would not have two
    // objects to destroy.
    blur->OnRenderImage(source, destination);
    ClearCalls();
    blur->OnDisable();
    EXPECT_EQ(FrameLines(), (Lines{"destroy", "destroy"}));
    // The dead buffer counts as missing: the next frame makes a new one.
    ClearCalls();
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines()[0], "create 1002x601");
}
} // namespace
} // namespace EffectsTests
