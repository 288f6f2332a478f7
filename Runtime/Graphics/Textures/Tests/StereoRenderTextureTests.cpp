// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/StereoRenderTexture.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The record takes its textures from the engine's pool, which each test removes again.
class StereoRenderTextureTest : public RenderTextureTestBase
{
protected:
    // Locals of a test body are destroyed before the fixture, so a record that still holds
    // textures can hand them back before the pool goes away.
    ~StereoRenderTextureTest() override { DestroyRenderBufferManager(); }

    // The initialiser is positional, so its order must follow the fields of RenderTextureDesc. The
    // cube test's viewport check relies on the 64 x 64 size.
    static RenderTextureDesc Desc(int vrUsage, int dimension = 2)
    {
        return RenderTextureDesc{64, 64, 1, 1, 0, 2, dimension, 2, vrUsage, 0, 0};
    }
};
} // namespace

TEST_F(StereoRenderTextureTest, OneTexturePerEyeOnlyWhenTheDescriptorAsksForIt)
{
    struct Case
    {
        int vrUsage;
        bool perEye;
    };
    // The value 2 is there to show that a non-zero vrUsage is not enough: only 1 gives each eye
    // its own texture.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.vrUsage);
        StereoRenderTexture target;
        EXPECT_TRUE(target.IsEmpty());
        target.Allocate(Desc(c.vrUsage));
        ASSERT_FALSE(target.IsEmpty());
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), c.perEye ? 2 : 1);
        // With a single texture both eyes return the same pointer, so the comparison is false for
        // vrUsage 0 and 2.
        EXPECT_EQ(target.GetEye(0) != target.GetEye(1), c.perEye);
        target.Release();
        EXPECT_TRUE(target.IsEmpty());
        // The cases share one pool, so a texture left over here would spoil the count of the next
        // pass.
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
    }
}

TEST_F(StereoRenderTextureTest, ASecondAllocateIsRefusedAndKeepsTheFirstTextures)
{
    StereoRenderTexture target;
    target.Allocate(Desc(0));
    RenderTexture* first = target.GetEye(0);
    LogCapture log;
    // This descriptor asks for a texture per eye. Had it taken effect, the eyes would differ and
    // the pool would count more than one texture in use.
    target.Allocate(Desc(1));
    EXPECT_EQ(log.Messages(), "StereoRenderTexture already allocated.\n");
    EXPECT_EQ(target.GetEye(0), first);
    EXPECT_EQ(target.GetEye(1), first);
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 1);
}

TEST_F(StereoRenderTextureTest, ReleaseOfAnEmptyRecordIsRefused)
{
    StereoRenderTexture target;
    LogCapture log;
    target.Release();
    EXPECT_EQ(log.Messages(), "Can't release a temp StereoRenderTexture that is not allocated.\n");
}

TEST_F(StereoRenderTextureTest, DestructionReturnsHeldTexturesToThePool)
{
    {
        StereoRenderTexture target;
        target.Allocate(Desc(1));
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 2);
    }
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
    // The textures move from used to free, so the pool keeps both for reuse instead of destroying
    // them.
    EXPECT_EQ(GetRenderBufferManager().GetFreeTextureCount(), 2);
}

TEST_F(StereoRenderTextureTest, ACubeTargetBindsEachFaceItIsAskedFor)
{
    StereoRenderTexture target;
    target.Allocate(Desc(0, 4));
    RenderTexture* cube = target.GetEye(0);
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(cube->IsCreated());
    EXPECT_EQ(cube->GetElementCount(), 6);
    for (int face = 0; face < 6; ++face)
    {
        // The colour surface is the same for all six faces; what changes from pass to pass is the
        // face index the device records.
        RenderTexture::SetActive(cube, 0, face, 0, 0);
        EXPECT_EQ(m_Device->GetDeviceFlags().activeCubeFace, face);
        EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), cube->GetColorSurface());
        EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 64, 64}));
    }
    RenderTexture::SetBackBufferActive();
    // Going back to the back buffer clears the face, and -1 stands for no face.
    EXPECT_EQ(m_Device->GetDeviceFlags().activeCubeFace, -1);
}

TEST_F(StereoRenderTextureTest, RenderTexturesAnswerTheTextureInterfaceFromTheirDescriptor)
{
    struct Case
    {
        int dimension;
        int volumeDepth;
        int elements;
    };
    // Dimensions 3, 5 and 6 take their element count from the volume depth, while dimension 4
    // gives 6 although its depth is 1. For dimension 6 a depth of 12 stays 12 and is not
    // multiplied by six.
    for (const Case& c : {Case{2, 1, 1}, Case{3, 8, 8}, Case{4, 1, 6}, Case{5, 3, 3}, Case{6, 12, 12}})
    {
        SCOPED_TRACE(c.dimension);
        RenderTexture* texture = MakeTexture(32, 32);
        texture->SetDimension(c.dimension);
        texture->SetVolumeDepth(c.volumeDepth);
        EXPECT_EQ(texture->GetElementCount(), c.elements);
        DestroyTexture(texture);
    }
    RenderTexture* shadowMap = MakeTexture(32, 32);
    shadowMap->SetColorFormat(3);
    shadowMap->SetShadowSamplingMode(0);
    EXPECT_EQ(shadowMap->GetDepthCompareMode(), 0);

    RenderTexture* texture = MakeTexture(32, 32);
    ImageReference none;
    EXPECT_FALSE(texture->ExtractImage(none, 0, 0));
    texture->SetCreationFlag(kRTFlagSampleableDepth, true);
    // The flag alone is not enough: the depth surface becomes sampleable only once Create has
    // succeeded.
    EXPECT_FALSE(texture->IsDepthSurfaceSampleable());
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->IsDepthSurfaceSampleable());
}
