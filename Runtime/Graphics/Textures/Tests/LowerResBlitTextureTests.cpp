// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen manager's lower-resolution blit texture: made once on the first ask, a hidden two-dimensional render
// texture without pixels, and on destruction it forgets the back buffer mapped to its texture ID.
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"

#include <gtest/gtest.h>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"

namespace
{
// Checks the blit texture a screen manager hands out, with a fixed 640 x 480 screen installed as
// the current manager while a test runs. Tests ask m_Screen for the texture, inspect or destroy
// it, then ask again to see whether the same or a new object comes back. The last test reads the
// type registration alone and so runs without the fixture.
class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
};

class LowerResBlitTextureTest : public RenderTextureTestBase
{
protected:
    // m_Screen is already constructed when this body runs, so the installed pointer refers to a
    // complete object.
    LowerResBlitTextureTest() { SetScreenManagerInstance(&m_Screen); }
    // Runs before m_Screen is destroyed, so the installed pointer never outlives the screen it
    // refers to.
    ~LowerResBlitTextureTest() override { SetScreenManagerInstance(nullptr); }

    FixedScreen m_Screen;
};
} // namespace

TEST_F(LowerResBlitTextureTest, TheFirstAskMakesOneHiddenTwoDimensionalTextureWithoutPixels)
{
    LowerResBlitTexture* texture = m_Screen.GetLowResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(m_Screen.GetLowResBlitTexture(), texture) << "a second ask answers the same texture";
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetType(), TypeOf<LowerResBlitTexture>());
    EXPECT_TRUE(texture->Is<RenderTexture>());
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->GetImageCount(), 1);
    EXPECT_EQ(texture->GetDataWidth(), texture->GetWidth());
    EXPECT_EQ(texture->GetDataHeight(), texture->GetHeight());
    EXPECT_TRUE(texture->GetTextureID().IsValid());
    ImageReference image;
    EXPECT_FALSE(texture->ExtractImage(image, 0, 0));
    EXPECT_FALSE(texture->IsCreated()) << "the back buffer stands for its surfaces";
}

TEST_F(LowerResBlitTextureTest, DestroyingItForgetsTheMappedBackBufferAndTheScreenMakesANewOne)
{
    LowerResBlitTexture* texture = m_Screen.GetLowResBlitTexture();
    // Both identifiers are copied now because the texture cannot be read once it is destroyed.
    const uint32_t id = texture->GetTextureID().m_ID;
    const InstanceID instance = texture->GetInstanceID();
    int backBuffer = 0;
    // The address of a local is enough as the mapped resource, since the test does nothing but
    // compare pointers.
    GetResourceIDTable().UpdateResource(id, &backBuffer);
    ASSERT_EQ(GetResourceIDTable().GetResource(id), &backBuffer);

    DestroyTexture(texture);
    EXPECT_EQ(GetResourceIDTable().GetResource(id), nullptr);
    LowerResBlitTexture* again = m_Screen.GetLowResBlitTexture();
    ASSERT_NE(again, nullptr);
    // Compares instance IDs rather than addresses, as a new object may land at the old one's
    // address.
    EXPECT_NE(again->GetInstanceID(), instance);
    DestroyTexture(again);
}

TEST(LowerResBlitTextureRegistration, IsACoreRenderTextureOfItsOwnClassID)
{
    const Type* type = TypeOf<LowerResBlitTexture>();
    EXPECT_STREQ(type->className, "LowerResBlitTexture");
    EXPECT_STREQ(type->module, "Core");
    EXPECT_EQ(type->base, TypeOf<RenderTexture>());
    EXPECT_EQ(type->persistentTypeID, 9604);
    EXPECT_FALSE(type->isAbstract);
}
