// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Math/MatrixBatch.h"
#include "Runtime/Testing/LogCapture.h"

namespace SinglePassStereoSupportTests
{
namespace
{
// Stands in for the platform side of stereo rendering and writes down each call in order, so tests
// can compare whole sequences.
class StereoRecorder : public ISinglePassStereoImpl
{
public:
    void SetViewportForStereo(const RectInt& rect) override { m_Viewports.push_back(rect); }
    void UpdateStereoConstants(int eye, bool onlyEyeIndex) override
    {
        // The suffix " index" marks an update of the eye index alone, as opposed to the full
        // constants.
        m_Steps.push_back("constants " + std::to_string(eye) + (onlyEyeIndex ? " index" : ""));
    }
    void DrawWithInstanceFactor(int instanceFactor) override { m_Steps.push_back("draw x" + std::to_string(instanceFactor)); }
    void RegisterStereoConstantBlock(int slot, int32_t name, int size, const void* data) override
    {
        float first = 0;
        // Keeps one telling float per block: the first scale value for the large stereo block, the
        // eye number at the start of the small one.
        std::memcpy(&first, static_cast<const uint8_t*>(data) + (size == kStereoBlockSize ? kStereoBlockScaleOffset : 0), 4);
        m_Blocks.push_back({slot, name, size, first});
    }
    struct Block
    {
        int slot;
        int32_t name;
        int size;
        float first;
        // Lets a vector of blocks be compared as a whole.
        bool operator==(const Block&) const = default;
    };
    std::vector<Block> m_Blocks;
    std::vector<std::string> m_Steps;
    void UploadStereoMatrix(int block, uint32_t offset, const Matrix4x4f&) override { m_Uploads.push_back({block, offset}); }
    void UploadStereoBlock(int block, const void*) override { m_BlockUploads.push_back(block); }
    std::vector<RectInt> m_Viewports;
    std::vector<std::pair<int, uint32_t>> m_Uploads;
    std::vector<int> m_BlockUploads;
};

// Catches the buffer registrations, so the test can see which names are declared as standing in
// for which.
class RegisteringDevice : public GfxDeviceRecording
{
public:
    void RegisterStereoConstantBuffer(int32_t left, int32_t right, int32_t shared, int size) override
    {
        m_Registered.push_back({left, right, shared, size});
    }
    std::vector<std::array<int32_t, 4>> m_Registered;
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Elements are stored column by column, so index 12 is the x translation.
    m.m_Data[12] = x;
    return m;
}

Matrix4x4f Scale(float s)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Only x and y are scaled. Element 10 stays 1, which a later test uses to see that a
    // projection reads back as it was passed.
    m.m_Data[0] = m.m_Data[5] = s;
    return m;
}

std::vector<float> BlockFloats(const uint8_t* block, uint32_t offset, int count)
{
    std::vector<float> out(static_cast<size_t>(count));
    std::memcpy(out.data(), block + offset, static_cast<size_t>(count) * 4);
    return out;
}
} // namespace

TEST(SinglePassStereoSupport, InitialisationWritesScaleOffsetsAndDeclaresTheBuffers)
{
    RegisteringDevice device;
    StereoRecorder recorder;
    SinglePassStereoSupport& stereo = device.GetSinglePassStereoSupport();
    stereo.Initialize(&device, &recorder);
    // In block 0 each eye covers the full target. In block 1 each eye has half the width, and the
    // right one is moved over by 0.5.
    EXPECT_EQ(BlockFloats(stereo.GetBlock(0), kStereoBlockScaleOffset, 8), (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(BlockFloats(stereo.GetBlock(1), kStereoBlockScaleOffset, 8), (std::vector<float>{0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0}));
    // Block 1 stands in for block 0 for either eye; each eye has its own eye-index buffer.
    const int32_t globals = TestPropertyName("KorvaStereoGlobals");
    const int32_t leftRight = TestPropertyName("KorvaStereoGlobals_LeftRight");
    const int32_t eyeIndex = TestPropertyName("KorvaStereoEyeIndex");
    const int32_t left = TestPropertyName("KorvaEyeIndex_Left");
    const int32_t right = TestPropertyName("KorvaEyeIndex_Right");
    EXPECT_EQ(device.m_Registered,
              (std::vector<std::array<int32_t, 4>>{{leftRight, leftRight, globals, 1088}, {left, right, eyeIndex, 16}}));
    using Block = StereoRecorder::Block;
    // The last number is what the recorder read: scale 1 for block 0, scale 0.5 for block 1, and
    // eye numbers 0 and 1 in the index buffers.
    EXPECT_EQ(recorder.m_Blocks, (std::vector<Block>{{kStereoSlotBlock0, globals, 1088, 1.0f},
                                                     {kStereoSlotBlock1, leftRight, 1088, 0.5f},
                                                     {kStereoSlotEyeIndexLeft, left, 16, 0.0f},
                                                     {kStereoSlotEyeIndexRight, right, 16, 1.0f}}));
    EXPECT_EQ(stereo.GetMode(), 0);
    EXPECT_EQ(stereo.GetAppliedEye(), 2);
    EXPECT_EQ(stereo.m_ActiveEye, kStereoscopicEyeMono);
    EXPECT_EQ(stereo.GetEyeIndexMode(), 1);
    EXPECT_FALSE(stereo.IsStereoEnabled());
    // The block layout: the scale-offset pair ends the 1088-byte block.
    EXPECT_EQ(kStereoBlockScaleOffset + 32, kStereoBlockSize);
}

TEST(SinglePassStereoSupport, ViewForBothEyesSetsBothViewsAndViewProjections)
{
    ScopedTestGfxDevice device;
    StereoRecorder recorder;
    SinglePassStereoSupport& stereo = device->GetSinglePassStereoSupport();
    stereo.Initialize(&*device, &recorder);
    stereo.SetStereoEnabled(true);
    // The projections differ per eye and are set before the shared view, so the view-projections
    // must be built from each eye's own projection.
    device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixProjection, Scale(2));
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, Scale(3));
    device->SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixView, Translation(5));
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        SCOPED_TRACE(eye);
        EXPECT_EQ(device->GetStereoMatrix(eye, kStereoMatrixView).m_Data[12], 5.0f);
        const Matrix4x4f viewProjection = device->GetStereoMatrix(eye, kStereoMatrixViewProjection);
        // A translation of 5 scaled by the projection gives 10 for the left eye and 15 for the
        // right.
        EXPECT_EQ(viewProjection.m_Data[12], 5.0f * (eye == 0 ? 2.0f : 3.0f));
    }
    // Block 0 (both eyes) holds the view at the left slot, with its inverse and the view-projection uploaded.
    EXPECT_EQ(BlockFloats(stereo.GetBlock(0), kStereoBlockView + 48, 1)[0], 5.0f);
    // 48 bytes is 12 floats, the x translation again; the inverse of a move by 5 is a move by -5.
    EXPECT_EQ(BlockFloats(stereo.GetBlock(0), kStereoBlockInverseView + 48, 1)[0], -5.0f);
    // The projection calls upload too, so only the last three uploads, those for the view, are
    // compared.
    const std::vector<std::pair<int, uint32_t>> tail(recorder.m_Uploads.end() - 3, recorder.m_Uploads.end());
    EXPECT_EQ(tail, (std::vector<std::pair<int, uint32_t>>{{0, 128}, {0, 256}, {0, 384}}));
}

TEST(SinglePassStereoSupport, UnsupportedKindsAreReported)
{
    ScopedTestGfxDevice device;
    {
        LogCapture log;
        device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixViewProjection, Translation(1));
        const std::string text = log.Text();
        const size_t first = text.find("Trying to set an unsupported stereo matrix.");
        const size_t second = text.find("Invalid param to SetStereoMatrix()");
        // Both must be found before their positions are compared, since npos is the largest value
        // and would pass as a later position.
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
    }
    // A recognisable value, to show that a refused read returns false and leaves the output as it
    // was.
    Matrix4x4f out = Translation(9);
    LogCapture log;
    EXPECT_FALSE(device->GetSinglePassStereoSupport().GetStereoMatrix(kStereoscopicEyeRight, 2, out));
    EXPECT_TRUE(log.Contains("Trying to get an unsupported stereo matrix."));
    EXPECT_EQ(out.m_Data[12], 9.0f);
}

TEST(SinglePassStereoSupport, RightEyeViewProjectionAndCameraPosition)
{
    ScopedTestGfxDevice device;
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, Scale(4));
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, Translation(2));
    // The left view is set last and differs from the right one, so mixing up the eyes would change
    // the right eye's result.
    device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, Translation(7));
    // The view-projection uses the device-adjusted projection.
    Matrix4x4f expected;
    Matrix4x4f projection = Scale(4);
    // Adjusts the matrix in place for the conventions the device uses. The expected product has to
    // go through the same step, because the stored view-projection does.
    device->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLConventions != 0, false);
    const Matrix4x4f view = Translation(2);
    // Projection times view; the other order would not scale the translation.
    Matrix4x4Multiply(&projection, &view, &expected);
    EXPECT_EQ(
        std::memcmp(device->GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixViewProjection).m_Data, expected.m_Data, 64), 0);
    EXPECT_EQ(device->GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection).m_Data[10], 1.0f); // kind 0 reads as passed
    Matrix4x4f recomputed;
    device->GetStereoViewProjectionMatrix(kStereoscopicEyeRight, recomputed);
    // The matrix computed on request must equal the stored one byte for byte.
    EXPECT_EQ(std::memcmp(recomputed.m_Data, expected.m_Data, 64), 0);

    Matrix4x4f cameraToWorld = Translation(3);
    cameraToWorld.m_Data[13] = 4;
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixCameraToWorld, cameraToWorld);
    // The camera position is the translation part of the camera-to-world matrix with 1 as fourth
    // component. The right eye's vector follows the left eye's, hence the extra 16 bytes.
    EXPECT_EQ(BlockFloats(device->GetSinglePassStereoSupport().GetBlock(1), kStereoBlockCameraPosition + 16, 4),
              (std::vector<float>{3, 4, 0, 1}));
}

TEST(SinglePassStereoSupport, SideBySideModeAppliesTheViewportOnce)
{
    ScopedTestGfxDevice device;
    StereoRecorder recorder;
    device->GetSinglePassStereoSupport().Initialize(&*device, &recorder);
    device->SetStereoViewport(kStereoscopicEyeLeft, RectInt{0, 0, 320, 480});
    EXPECT_TRUE(recorder.m_Viewports.empty()); // mode 0: stored only
    device->SetSinglePassStereo(1);
    // Repeating the current mode does nothing, so the viewport is still applied just once.
    device->SetSinglePassStereo(1);
    ASSERT_EQ(recorder.m_Viewports.size(), 1u);
    EXPECT_EQ(recorder.m_Viewports[0].width, 320);
    EXPECT_EQ(device->GetDeviceFlags().singlePassStereo, 1);
    EXPECT_TRUE(device->GetSinglePassStereoSupport().ShouldDrawEye(0, 1, false));
    EXPECT_FALSE(device->GetSinglePassStereoSupport().ShouldDrawEye(1, 1, false));
    EXPECT_TRUE(device->GetSinglePassStereoSupport().ShouldDrawEye(1, 1, true));
    device->SetSinglePassStereo(0);
    EXPECT_EQ(recorder.m_Viewports.size(), 2u); // the device viewport is restored
    // Leaving the mode sets the applied eye back to 2, its value after initialisation.
    EXPECT_EQ(device->GetSinglePassStereoSupport().GetAppliedEye(), 2);
}

TEST(SinglePassStereoSupport, SaveAndRestoreAreByteExact)
{
    ScopedTestGfxDevice device;
    StereoRecorder recorder;
    SinglePassStereoSupport& stereo = device->GetSinglePassStereoSupport();
    stereo.Initialize(&*device, &recorder);
    device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, Translation(1));
    // A copy, because the block itself changes with the calls that follow.
    std::vector<uint8_t> before(stereo.GetBlock(1), stereo.GetBlock(1) + kStereoBlockSize);
    device->SaveStereoConstants();
    EXPECT_TRUE(stereo.IsSaved());
    device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, Translation(8));
    // The right eye and a second kind of matrix change as well, so restoring just the left view
    // would not be enough.
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixExtraB, Scale(6));
    device->RestoreStereoConstants();
    EXPECT_EQ(std::memcmp(before.data(), stereo.GetBlock(1), kStereoBlockSize), 0);
    // Restoring sends block 1 once as a whole instead of matrix by matrix.
    EXPECT_EQ(recorder.m_BlockUploads, std::vector<int>{1});
    EXPECT_FALSE(stereo.IsSaved());
}

TEST(SinglePassStereoSupport, DrawsOncePerEyeSideBySideAndTwiceTheInstancesForBothEyes)
{
    ScopedTestGfxDevice device;
    StereoRecorder recorder;
    SinglePassStereoSupport& stereo = device->GetSinglePassStereoSupport();
    stereo.Initialize(&*device, &recorder);
    // The rectangles differ in x alone, 0 and 32, which is enough for the checks to tell the eyes
    // apart.
    const RectInt left{0, 0, 32, 32};
    const RectInt right{32, 0, 32, 32};
    stereo.SetStereoViewport(kStereoscopicEyeLeft, left);
    stereo.SetStereoViewport(kStereoscopicEyeRight, right);
    struct Case
    {
        bool enabled;
        int mode;
        int eye;
        std::vector<std::string> steps;
        std::vector<RectInt> viewports;
    };
    // Eye 2 means both eyes. Side by side (mode 1) this takes two draws, each with its own
    // viewport and eye index; in mode 2 it takes one draw with twice the instances and no viewport
    // change. With stereo disabled, in mode 0 or for eye 3, a single plain draw is made.
    const Case cases[] = {
        {false, 1, 2, {"constants 2", "draw x1"}, {}},
        {true, 0, 2, {"constants 2", "draw x1"}, {}},
        {true, 1, 3, {"constants 2", "draw x1"}, {}},
        {true, 1, 2, {"constants 1", "constants 0 index", "draw x1", "constants 1 index", "draw x1"}, {right, left, right}},
        {true, 1, 0, {"constants 0", "draw x1"}, {left}},
        {true, 1, 1, {"constants 1", "draw x1"}, {right}},
        {true, 2, 2, {"constants 0", "draw x2"}, {}},
        {true, 2, 1, {"constants 1", "draw x1"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", mode " << c.mode << ", eye " << c.eye);
        // Setting the current mode again has no effect, so going through 0 makes each case enter
        // its mode afresh.
        stereo.SetSinglePassStereo(0);
        stereo.SetSinglePassStereo(c.mode);
        stereo.SetStereoEnabled(c.enabled);
        stereo.m_ActiveEye = c.eye;
        // Cleared after the setup, because switching modes applies viewports of its own that do
        // not belong to the draw.
        recorder.m_Steps.clear();
        recorder.m_Viewports.clear();
        // Prepares the constants and viewport for the active eye and has to come before the
        // dispatch; the expected steps cover both calls together.
        stereo.BeforeDrawCall();
        stereo.DispatchDraw();
        EXPECT_EQ(recorder.m_Steps, c.steps);
        // The loop indexes the recorded list by the expected length, so the lengths must match
        // first.
        ASSERT_EQ(recorder.m_Viewports.size(), c.viewports.size());
        for (size_t i = 0; i < c.viewports.size(); ++i)
            EXPECT_EQ(recorder.m_Viewports[i].x, c.viewports[i].x) << i;
    }
}
} // namespace SinglePassStereoSupportTests
