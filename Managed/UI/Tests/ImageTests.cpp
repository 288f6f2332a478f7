// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The image over real sprites, canvases and renderers: layout sizes from the sprite, stored values mended after
// loading, property marking, the alpha test's thresholds and the geometry each draw mode hands the renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteAtlas.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaUI::Image;

// Drives an image through its setters over native sprites, textures and atlases, then reads its
// dirty flags, mesh, raycast answers and atlas waiting entries. The helpers create each native
// object, record it in a shared list and hand out the managed wrapper where the image needs one.
// Running the canvas rebuild clears the dirty flags, so tests run it before the change they
// examine; it also fills the shared mesh whose vertices are counted. Tear-down destroys the
// recorded natives before the base takes down the world.
class ImageTest : public UITest
{
protected:
    void TearDown() override
    {
        for (::Object* native : m_Natives)
            DeleteObjectInstance(native);
        UITest::TearDown();
    }
    // A 64 x 64 sprite with borders 10 at 100 pixels per unit, unpacked, over the whole of `texture` when given.
    KorvaEngine::Sprite* MakeSprite(::Texture2D* texture = nullptr)
    {
        auto* native = static_cast<::Sprite*>(::Object::CreateByType(TypeOf<::Sprite>(), TypeOf<::Sprite>(), kInstanceIDNone,
                                                                     kMemBaseObject, kCreateObjectDefault));
        // Recording order matters to callers: the atlas test finds the sprite it has just made at
        // the back of the list.
        m_Natives.push_back(native);
        native->SetRect(Rectf(0, 0, 64, 64));
        native->SetBorder(Vector4f(10, 10, 10, 10));
        // With this setting the size test expects the sprite's pixels unchanged as layout units:
        // 64 for the whole sprite, 10 + 10 = 20 for its borders.
        native->SetPixelsToUnits(100.0f);
        native->GetRenderData().textureRect = Rectf(0, 0, 64, 64);
        // A null texture is a useful state, not a gap: such a sprite makes its image wait for an
        // atlas.
        native->GetRenderData().texture = texture;
        return reinterpret_cast<KorvaEngine::Sprite*>(Wrap(native));
    }
    // The canvas renderer goes on before the image, which hands its mesh to it.
    Image* MakeImage(GameObject* parent)
    {
        GameObject* object = MakeRect("Image", parent);
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        return Add<Image>(*object, UITestClass(KorvaUI::kUINamespace, "Image"));
    }
    ::Texture2D* MakeTexture()
    {
        auto* texture = static_cast<::Texture2D*>(::Object::CreateByType(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(),
                                                                         kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Natives.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        return texture;
    }
    ::SpriteAtlas* MakeAtlas()
    {
        auto* atlas = static_cast<::SpriteAtlas*>(::Object::CreateByType(TypeOf<::SpriteAtlas>(), TypeOf<::SpriteAtlas>(),
                                                                         kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Natives.push_back(atlas);
        return atlas;
    }
    static KorvaEngine::U2D::SpriteAtlas* Managed(::SpriteAtlas* atlas)
    {
        return reinterpret_cast<KorvaEngine::U2D::SpriteAtlas*>(Wrap(atlas));
    }
    static void CanvasRebuildRegistryRun() { KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild(); }
    // The work mesh is shared between graphics and holds whatever was rebuilt last, so the count
    // means something only when the image under test is the last one rebuilt.
    static int32_t SharedMeshVertices()
    {
        return static_cast<int32_t>(VelmirArrayGetLength(KorvaUI::UiGraphic::get_SharedWorkMesh()->get_vertices()));
    }
    // The natives a test created through this fixture, destroyed one by one at tear-down.
    std::vector<::Object*> m_Natives;
};

TEST_F(ImageTest, IdealSizesComeFromTheSpriteByDrawMode)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    EXPECT_EQ(image->get_idealWidth(), 0.0f); // no sprite
    image->set_SourceSprite(MakeSprite());
    EXPECT_EQ(image->get_idealWidth(), 64.0f);
    EXPECT_EQ(image->get_idealHeight(), 64.0f);
    // A sliced image can shrink until only its borders are left, so its ideal size is their sum,
    // 10 + 10, and not the sprite's 64.
    image->set_DrawMode(KorvaUI::kImageDrawNineSliced);
    EXPECT_EQ(image->get_idealWidth(), 20.0f);
    EXPECT_EQ(image->get_idealHeight(), 20.0f);
    EXPECT_TRUE(image->get_HasSliceBorder());
    // Only a source sprite: the substitute reads as the source.
    EXPECT_TRUE(KorvaUI::SameObject(image->get_SubstituteSprite(), image->get_SourceSprite()));
}

// The straight fills have two starts, 0 and 1, and the sweeps four, 0 to 3. A start outside its
// shape's range goes back to 0 rather than to the nearest valid one: 4 on Sweep360 becomes 0, not
// 3.
TEST_F(ImageTest, LoadingMendsFillStartsOutsideTheirShapeAndClampsTheFraction)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    struct Case
    {
        int32_t shape;
        int32_t start;
        int32_t expected;
    };
    for (const Case& c : {Case{KorvaUI::kFillAlongY, 2, 0}, Case{KorvaUI::kFillAlongX, 1, 1}, Case{KorvaUI::kFillSweep90, 3, 3},
                          Case{KorvaUI::kFillSweep360, 4, 0}, Case{KorvaUI::kFillSweep180, -1, 0}})
    {
        // The fields are written directly, as loading would leave them. Going through the shape's
        // setter would reset the start and hide the case.
        image->m_PartialShape = c.shape;
        image->m_FillStart = c.start;
        image->m_FillFraction = 1.7f;
        image->OnAfterDeserialize();
        EXPECT_EQ(image->m_FillStart, c.expected) << c.shape << " " << c.start;
        EXPECT_EQ(image->m_FillFraction, 1.0f);
    }
}

TEST_F(ImageTest, PropertiesMarkGeometryOnlyWhenTheyChange)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    CanvasRebuildRegistryRun();
    // A start other than 0 makes a reset visible: setting the current shape must leave the 2
    // alone, while a new shape puts it back to 0.
    image->m_FillStart = 2;
    image->set_PartialShape(KorvaUI::kFillSweep360); // the current shape
    EXPECT_EQ(image->m_FillStart, 2);
    EXPECT_FALSE(image->m_GeometryDirty);
    image->set_PartialShape(KorvaUI::kFillSweep90);
    EXPECT_EQ(image->m_FillStart, 0);
    EXPECT_TRUE(image->m_GeometryDirty);
    // A fill shape alters vertices only, so the material stays unmarked. A new sprite marks both,
    // since the texture drawn comes from the sprite.
    EXPECT_FALSE(image->m_RenderMaterialDirty);
    image->set_FillFraction(3.0f);
    EXPECT_EQ(image->m_FillFraction, 1.0f);

    // Clears the flag left by the fill changes, so that the marks checked next can come only from
    // the sprite.
    CanvasRebuildRegistryRun();
    image->set_SourceSprite(MakeSprite());
    EXPECT_TRUE(image->m_GeometryDirty);
    EXPECT_TRUE(image->m_RenderMaterialDirty);
}

TEST_F(ImageTest, EachDrawModeHandsItsQuadsToTheRenderer)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    CanvasRebuildRegistryRun();
    EXPECT_EQ(SharedMeshVertices(), 4); // no sprite: the graphic's quad
    image->set_SourceSprite(MakeSprite());
    struct Case
    {
        int32_t mode;
        int32_t vertices;
    };
    // Nine-sliced: nine quads; partial with a fill too small to see: nothing.
    image->set_FillFraction(0.0005f);
    for (const Case& c :
         {Case{KorvaUI::kImageDrawPlain, 4}, Case{KorvaUI::kImageDrawNineSliced, 36}, Case{KorvaUI::kImageDrawPartial, 0}})
    {
        // The tiny fraction stays set for all three modes: the plain and sliced meshes ignore it
        // and keep 4 and 36 vertices, and only the partial mode turns it into an empty mesh.
        image->set_DrawMode(c.mode);
        CanvasRebuildRegistryRun();
        EXPECT_EQ(SharedMeshVertices(), c.vertices) << c.mode;
    }
}

TEST_F(ImageTest, AlphaThresholdsOutsideTheTestedRangeAnswerWithoutSampling)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    image->set_SourceSprite(MakeSprite());
    // A point the rect never holds: the threshold alone decides.
    const KorvaEngine::Vector2 far{-10000.0f, -10000.0f};
    image->set_alphaHitTestMinimumThreshold(0.0f);
    EXPECT_TRUE(image->AcceptsRaycastAt(far, nullptr));
    image->set_alphaHitTestMinimumThreshold(-1.0f);
    EXPECT_TRUE(image->AcceptsRaycastAt(far, nullptr));
    // Above 1 no alpha can pass, so even the screen point at the image's centre is refused.
    image->set_alphaHitTestMinimumThreshold(1.5f);
    EXPECT_FALSE(image->AcceptsRaycastAt(KorvaEngine::Vector2{500.0f, 400.0f}, nullptr));
    // The event threshold is the complement of the hit-test one: 1 - 0.75 = 0.25.
    image->set_eventAlphaThreshold(0.75f);
    EXPECT_FLOAT_EQ(image->get_alphaHitTestMinimumThreshold(), 0.25f);
}

// A readable sprite texture transparent in its left half: raycasts there are rejected, on the opaque half accepted,
// and a threshold of 1 still accepts fully opaque pixels.
TEST_F(ImageTest, TheAlphaTestSamplesTheSpriteUnderThePoint)
{
    auto* texture = static_cast<::Texture2D*>(::Object::CreateByType(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(),
                                                                     kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Natives.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1));
    // Done before the pixel pointer is taken, so the writes land in data held by this texture
    // itself.
    texture->UnshareTextureData();
    uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Rows of 64 texels, four bytes each: texel (32, 1) starts at byte (64 + 32) * 4 =
            // 384. The colour is the same everywhere, leaving alpha as the only difference.
            uint8_t* texel = pixels + (y * 64 + x) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = x < 32 ? 0 : 255;
        }
    Image* image = MakeImage(MakeCanvas("Canvas"));
    image->set_SourceSprite(MakeSprite(texture));
    // The image is a 100 x 100 rect around the screen's centre (500, 400).
    const KorvaEngine::Vector2 transparent{470.0f, 400.0f};
    // The rect spans x 450 to 550 over 64 texels. 530 is 0.8 of the way, texel 51, in the opaque
    // half; 470 is 0.2 of the way, texel 12, in the transparent half.
    const KorvaEngine::Vector2 opaque{530.0f, 400.0f};
    image->set_alphaHitTestMinimumThreshold(0.5f);
    EXPECT_FALSE(image->AcceptsRaycastAt(transparent, nullptr));
    EXPECT_TRUE(image->AcceptsRaycastAt(opaque, nullptr));
    // The comparison includes equality: an alpha byte of 255 reads as exactly 1 and passes.
    image->set_alphaHitTestMinimumThreshold(1.0f);
    EXPECT_TRUE(image->AcceptsRaycastAt(opaque, nullptr));
    EXPECT_FALSE(image->AcceptsRaycastAt(transparent, nullptr));
}

TEST_F(ImageTest, AnUnreadableSpriteTextureLogsAndAccepts)
{
    auto* texture = static_cast<::Texture2D*>(::Object::CreateByType(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(),
                                                                     kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Natives.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // Withdraws pixel access once the texture is set up. The alpha test then has nothing to
    // sample, logs an error and lets the raycast through, so the image stays clickable.
    texture->SetIsReadable(false);
    Image* image = MakeImage(MakeCanvas("Canvas"));
    image->set_SourceSprite(MakeSprite(texture));
    image->set_alphaHitTestMinimumThreshold(0.5f);
    LogCapture log;
    // The screen's centre lies in the image (a 100 x 100 rect around the overlay canvas's centre).
    EXPECT_TRUE(image->AcceptsRaycastAt(KorvaEngine::Vector2{500.0f, 400.0f}, nullptr));
    EXPECT_TRUE(log.Contains("cannot read its sprite's texture")) << log.Text();
}

TEST_F(ImageTest, AnImageWhoseSpriteLacksItsTextureIsRedrawnWhenTheAtlasThatBindsItArrives)
{
    Image* image = MakeImage(MakeCanvas("Canvas"));
    KorvaEngine::Sprite* sprite = MakeSprite(); // no texture: it comes with an atlas
    // The key has to be read here, while the sprite is still the newest native; making an atlas
    // would put another object at the back.
    const SpriteRenderDataKey key = static_cast<::Sprite*>(m_Natives.back())->GetRenderDataKey();
    image->set_SourceSprite(sprite);
    image->set_SubstituteSprite(sprite);
    EXPECT_TRUE(image->m_AwaitingAtlas);
    EXPECT_EQ(Image::AwaitingAtlasEntries(image), 2) << "one entry per sprite change";
    // Clears the marks from the two sprite changes. Waiting for the atlas is separate state and
    // outlasts the rebuild.
    CanvasRebuildRegistryRun();
    ASSERT_FALSE(image->m_GeometryDirty);

    auto* other = MakeAtlas();
    KorvaEngine::U2D::SpriteAtlasManager::PostRegisteredAtlas(Managed(other));
    EXPECT_FALSE(image->m_GeometryDirty) << "an atlas without the sprite leaves the image waiting";

    auto* atlas = MakeAtlas();
    // Render data under the sprite's own key is what ties the atlas to it; the atlas posted before
    // had none and was passed over.
    atlas->AddRenderData(key, SpriteAtlasData{});
    KorvaEngine::U2D::SpriteAtlasManager::PostRegisteredAtlas(Managed(atlas));
    EXPECT_TRUE(image->m_GeometryDirty);
    EXPECT_TRUE(image->m_RenderMaterialDirty);
    // Both entries go at once, so posting the same atlas again finds nothing to mark.
    EXPECT_EQ(Image::AwaitingAtlasEntries(image), 0);
    CanvasRebuildRegistryRun();
    KorvaEngine::U2D::SpriteAtlasManager::PostRegisteredAtlas(Managed(atlas));
    EXPECT_FALSE(image->m_GeometryDirty) << "the image no longer waits";
}

TEST_F(ImageTest, ADisabledImageStopsWaitingAndAnImageWithATextureNeverWaits)
{
    ::Texture2D* texture = MakeTexture();
    Image* textured = MakeImage(MakeCanvas("Canvas"));
    textured->set_SourceSprite(MakeSprite(texture));
    EXPECT_FALSE(textured->m_AwaitingAtlas);

    EXPECT_EQ(Image::AwaitingAtlasEntries(textured), 0);

    Image* image = MakeImage(MakeCanvas("Other"));
    image->set_SourceSprite(MakeSprite());
    ASSERT_EQ(Image::AwaitingAtlasEntries(image), 1);
    // Disabling removes the entry but not the flag, so the entry count, and not the flag, tells
    // whether an image is listed.
    image->set_enabled(false);
    EXPECT_EQ(Image::AwaitingAtlasEntries(image), 0);
    EXPECT_TRUE(image->m_AwaitingAtlas) << "the flag stays set";
    image->set_enabled(true);
    EXPECT_EQ(Image::AwaitingAtlasEntries(image), 1) << "enabling checks again";
}
} // namespace
} // namespace UITests
