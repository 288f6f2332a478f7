// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of a sprite as the widgets read it: a native sprite's wrapper answers its queries.
#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIManaged.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"

namespace UITests
{
namespace
{
// Holds at most one native sprite, which the test creates and TearDown deletes.
class SpriteScriptTest : public UITest
{
protected:
    void TearDown() override
    {
        // The pointer stays null if a test stops before creating its sprite.
        if (m_Native != nullptr)
            DeleteObjectInstance(m_Native);
        UITest::TearDown();
    }
    ::Sprite* m_Native = nullptr;
};

TEST_F(SpriteScriptTest, ANativeSpritesWrapperAnswersTheWidgetQueries)
{
    m_Native = static_cast<::Sprite*>(
        Object::CreateByType(TypeOf<::Sprite>(), TypeOf<::Sprite>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Native->SetRect(Rectf(0, 0, 64, 64));
    m_Native->SetBorder(Vector4f(10, 10, 10, 10));
    m_Native->SetPixelsToUnits(100.0f);
    // The packed area is smaller than the 64 by 64 rect and shifted by (1, 2); the padding below
    // is worked out from these numbers.
    m_Native->GetRenderData().textureRect = Rectf(0, 0, 60, 62);
    m_Native->GetRenderData().textureRectOffset = Vector2f(1, 2);
    // Only the packed flag is set, which leaves the packing mode at 0.
    m_Native->GetRenderData().settingsRaw = kSpriteSettingPacked;

    auto* sprite = reinterpret_cast<KorvaEngine::Sprite*>(Wrap(m_Native));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(KorvaUI::UiClassName(sprite), "KorvaEngine.Sprite");
    EXPECT_EQ(sprite->get_rect().m_Width, 64.0f);
    EXPECT_EQ(sprite->get_border().z, 10.0f);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 100.0f);
    EXPECT_TRUE(sprite->get_packed());
    EXPECT_EQ(sprite->get_packingMode(), 0);
    // Tightly packed: no texture rect of its own.
    EXPECT_EQ(sprite->get_textureRect().m_Width, 0.0f);
    // Left and bottom are the offset, 1 and 2. Right is what remains of the width, 64 - 60 - 1 =
    // 3, and top what remains of the height, 64 - 62 - 2 = 0.
    const KorvaEngine::Vector4 padding = sprite->GetPadding();
    EXPECT_EQ(padding.x, 1.0f);
    EXPECT_EQ(padding.y, 2.0f);
    EXPECT_EQ(padding.z, 3.0f);
    EXPECT_EQ(padding.w, 0.0f);
    const KorvaEngine::Vector4 outer = sprite->GetOuterUVs();
    const Vector4f native = m_Native->GetOuterUVs();
    // The native sprite computes the coordinates; the wrapper has to return them unchanged.
    EXPECT_EQ(outer.z, native.z);
    EXPECT_EQ(sprite->GetInnerUVs().x, m_Native->GetInnerUVs().x);
}
} // namespace
} // namespace UITests
