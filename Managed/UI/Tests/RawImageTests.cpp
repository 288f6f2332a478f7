// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The raw image: the texture rectangle's coordinates, the native size and the white texture without one.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/RawImage.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace UITests
{
namespace
{
using KorvaUI::RawImage;

// The fixture remembers a single native texture, the one made last, and deletes it in TearDown. A
// test that makes two has to delete the first itself. The drawn coordinates are read from the work
// mesh after a rebuild, so the tests check what the image really writes.
class RawImageTest : public UITest
{
protected:
    void TearDown() override
    {
        // Tests that never call MakeTexture leave the pointer null.
        if (m_Texture != nullptr)
            DeleteObjectInstance(m_Texture);
        UITest::TearDown();
    }
    RawImage* MakeRawImage()
    {
        GameObject* object = MakeRect("Raw", MakeCanvas("Canvas"));
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        return Add<RawImage>(*object, KorvaUI::GetUIClasses().rawImage);
    }
    KorvaEngine::Texture* MakeTexture(int width, int height)
    {
        m_Texture = static_cast<::Texture2D*>(::Object::CreateByType(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(),
                                                                     kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(m_Texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1));
        // The caller gets the script wrapper, while the fixture keeps the native pointer for the
        // deletion.
        return reinterpret_cast<KorvaEngine::Texture*>(Wrap(m_Texture));
    }
    static std::vector<KorvaEngine::Vector2> RebuiltUvs()
    {
        // The rebuild fills the shared work mesh, and also clears the image's dirty marks, which
        // later checks depend on. Since graphics share that mesh, the values belong to the image
        // only while it is the last one built; each test here has just one.
        KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild();
        VelmirArray* uvs = KorvaUI::UiGraphic::get_SharedWorkMesh()->get_uv();
        std::vector<KorvaEngine::Vector2> values;
        for (uintptr_t i = 0; i < VelmirArrayGetLength(uvs); ++i)
            values.push_back(*static_cast<KorvaEngine::Vector2*>(VelmirArrayAddressAt(uvs, sizeof(KorvaEngine::Vector2), i)));
        return values;
    }
    ::Texture2D* m_Texture = nullptr;
};

TEST_F(RawImageTest, WithoutTextureTheWhiteTextureIsDrawnWhole)
{
    RawImage* image = MakeRawImage();
    EXPECT_TRUE(KorvaUI::SameObject(image->get_PrimaryTexture(), KorvaEngine::Texture2D::get_whiteTexture()));
    const auto uvs = RebuiltUvs();
    // Four vertices, running bottom left, top left, top right, bottom right. Corners 0 and 2 are
    // opposite each other, so they are enough to show the full range from 0 to 1.
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_EQ(uvs[0].x, 0.0f);
    EXPECT_EQ(uvs[2].x, 1.0f);
    EXPECT_EQ(uvs[2].y, 1.0f);
}

TEST_F(RawImageTest, TheTextureRectangleMapsItsPartOfTheTexture)
{
    RawImage* image = MakeRawImage();
    image->set_SourceTexture(MakeTexture(100, 50));
    // The rectangle starts at 0.5 and is 0.5 wide, so the coordinates run from 0.5 to 0.5 + 0.5 =
    // 1: the right half of the texture.
    image->set_TexCoordRect(KorvaEngine::Rect(0.5f, 0.0f, 0.5f, 1.0f));
    const auto uvs = RebuiltUvs();
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_FLOAT_EQ(uvs[0].x, 0.5f); // bottom left
    EXPECT_FLOAT_EQ(uvs[2].x, 1.0f); // top right
    EXPECT_FLOAT_EQ(uvs[1].y, 1.0f);
    // The same rect again marks nothing.
    image->set_TexCoordRect(KorvaEngine::Rect(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_FALSE(image->m_GeometryDirty);

    image->set_TexCoordRect(KorvaEngine::Rect(0.0f, 0.0f, 0.5f, 1.0f));
    // The native size covers only the part shown: 100 * 0.5 = 50 wide and 50 * 1 = 50 high.
    image->ResizeToNativeSize();
    KorvaEngine::RectTransform* rect = image->get_OwnRectTransform();
    EXPECT_EQ(rect->get_sizeDelta().x, 50.0f);
    EXPECT_EQ(rect->get_sizeDelta().y, 50.0f);
    // The anchors meet in one point horizontally. Only then is the size delta the width itself and
    // not a difference from the parent's width.
    EXPECT_EQ(rect->get_anchorMax().x, rect->get_anchorMin().x);
}
TEST_F(RawImageTest, AnotherTextureMarksGeometryAndMaterialAndTheSameOneNothing)
{
    RawImage* image = MakeRawImage();
    KorvaEngine::Texture* texture = MakeTexture(8, 8);
    // Clears the marks from creating the image, so that those checked next can only come from the
    // setter.
    KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild();
    image->set_SourceTexture(texture);
    EXPECT_TRUE(image->m_GeometryDirty);
    EXPECT_TRUE(image->m_RenderMaterialDirty);
    // Cleared once more, this time to show that assigning the same texture sets no mark.
    KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild();
    image->set_SourceTexture(texture);
    EXPECT_FALSE(image->m_GeometryDirty);
    EXPECT_FALSE(image->m_RenderMaterialDirty);
}

TEST_F(RawImageTest, ANegativeWidthMirrorsTheTexture)
{
    RawImage* image = MakeRawImage();
    image->set_SourceTexture(MakeTexture(100, 50));
    // The left edge lies at 1 and the right edge at 1 + (-1) = 0, so the coordinates run
    // backwards.
    image->set_TexCoordRect(KorvaEngine::Rect(1.0f, 0.0f, -1.0f, 1.0f));
    const auto uvs = RebuiltUvs();
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_FLOAT_EQ(uvs[0].x, 1.0f); // the left edge shows the texture's right edge
    EXPECT_FLOAT_EQ(uvs[3].x, 0.0f);
}

// Without a source texture the assigned material's main texture is drawn; a source texture comes first.
TEST_F(RawImageTest, TheMaterialsMainTextureStandsInForAMissingSourceTexture)
{
    RawImage* image = MakeRawImage();
    KorvaEngine::Texture* texture = MakeTexture(16, 8);
    auto* shader = static_cast<::Shader*>(
        ::Object::CreateByType(TypeOf<::Shader>(), TypeOf<::Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ::Material* material = ::Material::CreateMaterial(*shader, 0);
    // The texture is placed directly in the material's saved properties, under the name the
    // image's fallback finds it by.
    material->GetSavedProperties().m_TexEnvs[InternPropertyName("_MainTex")].m_Texture = PPtr<::Texture>(m_Texture);
    image->set_AssignedMaterial(reinterpret_cast<KorvaEngine::Material*>(Wrap(material)));
    EXPECT_TRUE(KorvaUI::SameObject(image->get_PrimaryTexture(), texture));

    ::Texture2D* native = m_Texture;
    // This call overwrites m_Texture. The first texture was saved in `native` just before, or
    // nothing could delete it at the end.
    KorvaEngine::Texture* source = MakeTexture(4, 4);
    image->set_SourceTexture(source);
    EXPECT_TRUE(KorvaUI::SameObject(image->get_PrimaryTexture(), source));
    // The image lets go of the material before it is deleted. The material then goes before the
    // shader it was made from and the texture it refers to.
    image->set_AssignedMaterial(nullptr);
    DeleteObjectInstance(material);
    DeleteObjectInstance(shader);
    DeleteObjectInstance(native);
}
} // namespace
} // namespace UITests
