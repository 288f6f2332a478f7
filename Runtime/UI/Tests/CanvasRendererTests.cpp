// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas renderer: what each setter marks, what the synchronisation copies into the element, and the
// vertex and index contributions.
#include <functional>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// An overlay canvas with one renderer on a child object, gathered and synchronised once.
class CanvasRendererTest : public testing::Test
{
protected:
    // The renderer is put below the canvas before the update at the end, so every test starts with
    // its main element gathered and MainElement can be used at once.
    void SetUp() override
    {
        canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
        GameObject* image = CreateUITestObject("Image", canvas->GetGameObjectPtr());
        renderer = AddTestCanvasRenderer(image);
        for (Material*& material : materials)
        {
            material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
            // Registered here because tests compare GetMaterialID with the material's instance ID,
            // where 0 means an empty slot.
            Object::AllocateAndRegisterInstanceID(material);
        }
        canvas->UpdateCanvas(false);
    }
    // The canvas and its renderer go first, so no renderer is left that refers to the materials,
    // meshes and textures deleted after it.
    void TearDown() override
    {
        DestroyUITestObject(canvas->GetGameObjectPtr());
        for (Material* material : materials)
            DeleteObjectInstance(material);
        for (Mesh* mesh : meshes)
            DestroyUITestMesh(mesh);
        for (Texture2D* texture : textures)
            DeleteObjectInstance(texture);
    }
    // The texture is kept in the list that TearDown deletes, so callers must not delete it. The
    // check is EXPECT_TRUE because a fatal gtest assertion can't be used in a function that
    // returns a value.
    Texture2D* MakeTexture(int width, int height, TextureFormat format)
    {
        Texture2D* texture = CreateTexture2D(kMemTexture, 4);
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, 1));
        textures.push_back(texture);
        return texture;
    }
    // The mesh belongs to the fixture's list until TearDown, so tests can pass the result straight
    // to SetMesh.
    Mesh* MakeMesh(int subMeshes)
    {
        meshes.push_back(CreateUITestQuadMesh("Quad", subMeshes));
        return meshes.back();
    }
    // Looks the element up through the renderer's handle on each call, so a test should call it
    // again after an update and not keep the reference. It needs a gathered renderer, since the
    // handle's owner is used without a check.
    const UI::CanvasRenderElement& MainElement()
    {
        const UI::CanvasElementHandle& handle = renderer->GetMainElement();
        return handle.owner->elements[handle.elementIndex];
    }

    UI::Canvas* canvas = nullptr;
    UI::CanvasRenderer* renderer = nullptr;
    // Ten, to fill the largest material count used below, which is two more than the eight
    // submeshes that can draw.
    Material* materials[10] = {};
    std::vector<Mesh*> meshes;
    std::vector<Texture2D*> textures;
};
} // namespace

// Each case runs from a blank renderer: setUp, an update that clears the dirty word, one change,
// then a comparison of the word.
TEST_F(CanvasRendererTest, EachSetterMarksItsDirtyWord)
{
    Texture2D* alpha = MakeTexture(8, 4, kTexFormatAlpha8);
    Texture2D* colour = MakeTexture(8, 4, kTexFormatRGBA32);
    struct Case
    {
        const char* name;
        std::function<void()> setUp; // run before the synchronisation that clears the word
        // The one call whose marks are measured; the lambdas use the fixture's renderer, so they
        // are valid only inside this test.
        std::function<void()> change;
        // The exact word and not a mask, so an extra bit fails as well; 0 means the call left the
        // renderer unmarked.
        uint16_t expected;
    };
    // Every nonzero word includes 0x800. Clear's 0xc6d contains the bits of SetColor (0x840),
    // SetMesh (0x825) and SetMaterialCount (0x808), but neither the 0x10 of rect clipping nor the
    // 0x200 of SetCull, which agrees with Clear keeping both.
    const Case cases[] = {
        {"SetColor marks even an unchanged colour", [] {}, [&] { renderer->SetColor(ColorRGBAf(1, 1, 1, 1)); }, 0x840},
        {"SetMesh", [] {}, [&] { renderer->SetMesh(MakeMesh(1)); }, 0x825},
        {"SetMaterialCount", [] {}, [&] { renderer->SetMaterialCount(2); }, 0x808},
        {"the same count marks nothing", [&] { renderer->SetMaterialCount(2); }, [&] { renderer->SetMaterialCount(2); }, 0},
        {"SetMaterial", [&] { renderer->SetMaterialCount(1); }, [&] { renderer->SetMaterial(materials[0], 0); }, 0x808},
        {"the same material marks nothing",
         [&]
         {
             // The slot has to exist before a material can be set in it, so the count comes first.
             renderer->SetMaterialCount(1);
             renderer->SetMaterial(materials[0], 0);
         },
         [&] { renderer->SetMaterial(materials[0], 0); }, 0},
        {"EnableRectClipping", [] {}, [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0x810},
        {"the same rectangle marks nothing", [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); },
         [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0},
        {"DisableRectClipping", [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); },
         [&] { renderer->DisableRectClipping(); }, 0x810},
        {"SetCull", [] {}, [&] { renderer->SetCull(true); }, 0xa00},
        {"the same cull switch marks nothing", [&] { renderer->SetCull(true); }, [&] { renderer->SetCull(true); }, 0},
        {"SetPopMaterialCount", [] {}, [&] { renderer->SetPopMaterialCount(1); }, 0x808},
        {"SetPopMaterial", [&] { renderer->SetPopMaterialCount(1); }, [&] { renderer->SetPopMaterial(materials[0], 0); }, 0x808},
        {"SetTexture", [] {}, [&] { renderer->SetTexture(alpha); }, 0x808},
        {"the same texture marks nothing", [&] { renderer->SetTexture(alpha); }, [&] { renderer->SetTexture(alpha); }, 0},
        {"SetAlphaTexture", [] {}, [&] { renderer->SetAlphaTexture(colour); }, 0x808},
        {"the same alpha texture marks nothing", [&] { renderer->SetAlphaTexture(colour); },
         [&] { renderer->SetAlphaTexture(colour); }, 0},
        {"SetHasPopInstruction marks only the canvas", [] {}, [&] { renderer->SetHasPopInstruction(true); }, 0},
        {"Clear", [] {}, [&] { renderer->Clear(); }, 0xc6d},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer->Clear();
        // Clear keeps culling, clipping and the pop materials, so these are reset by hand;
        // otherwise a case would start from the state the previous one left.
        renderer->SetCull(false);
        renderer->DisableRectClipping();
        renderer->SetPopMaterialCount(0);
        renderer->SetHasPopInstruction(false);
        c.setUp();
        canvas->UpdateCanvas(false);
        // Fatal, because a bit left from setUp would mix with those of the change and make the
        // comparison meaningless.
        ASSERT_EQ(renderer->GetDirtyFlags(), 0);
        c.change();
        EXPECT_EQ(renderer->GetDirtyFlags(), c.expected);
        // The manager must list the renderer exactly when its word is nonzero.
        // SetHasPopInstruction leaves the word at 0, so the renderer isn't listed there.
        EXPECT_EQ(UI::GetCanvasManagerPtr()->IsRendererDirty(canvas, renderer), c.expected != 0);
    }
}

TEST_F(CanvasRendererTest, TheTextureStateReachesTheElement)
{
    Texture2D* alpha = MakeTexture(8, 4, kTexFormatAlpha8);
    Texture2D* colour = MakeTexture(16, 2, kTexFormatRGBA32);
    renderer->SetTexture(alpha);
    renderer->SetAlphaTexture(colour);
    canvas->UpdateCanvas(false);
    EXPECT_TRUE(MainElement().texture == alpha->GetTextureID());
    EXPECT_TRUE(MainElement().alphaTexture == colour->GetTextureID());
    // Reciprocals first, then the sizes: 8 x 4 gives (0.125, 0.25, 8, 4). The values come from the
    // main texture, not from the 16 x 2 alpha texture.
    EXPECT_EQ(MainElement().texelSize, Vector4f(1.0f / 8, 1.0f / 4, 8, 4));
    EXPECT_EQ(MainElement().alphaOnlyTexture, 1);

    // Another texture of the same kind changes the identity and the sizes, not the flag.
    renderer->SetTexture(colour);
    canvas->UpdateCanvas(false);
    EXPECT_TRUE(MainElement().texture == colour->GetTextureID());
    EXPECT_EQ(MainElement().texelSize, Vector4f(1.0f / 16, 1.0f / 2, 16, 2));
    // The flag follows the main texture's format: Alpha8 gave 1 and RGBA32 gives 0.
    EXPECT_EQ(MainElement().alphaOnlyTexture, 0);

    renderer->SetTexture(nullptr);
    renderer->SetAlphaTexture(nullptr);
    canvas->UpdateCanvas(false);
    EXPECT_FALSE(MainElement().texture.IsValid());
    EXPECT_FALSE(MainElement().alphaTexture.IsValid());
    // With no texture the sizes and their reciprocals are all zero, so nothing is left over from
    // the 16 x 2 texture.
    EXPECT_EQ(MainElement().texelSize, Vector4f(0, 0, 0, 0));
}

TEST_F(CanvasRendererTest, AGrownMaterialListHoldsNoMaterialInItsNewSlots)
{
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(materials[0], 0);
    // Growing from 1 to 3 must keep slot 0 and leave the new slots 1 and 2 reading as 0, not as a
    // copy or stale value.
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterialID(0), materials[0]->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialID(1), 0);
    EXPECT_EQ(renderer->GetMaterialID(2), 0);
}

TEST_F(CanvasRendererTest, ClearKeepsPopMaterialsClippingAndCulling)
{
    renderer->SetPopMaterialCount(1);
    renderer->SetPopMaterial(materials[1], 0);
    renderer->EnableRectClipping(Rectf(1, 2, 3, 4));
    renderer->SetCull(true);
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer->SetMaterialCount(2);
    renderer->Clear();
    EXPECT_EQ(renderer->GetPopMaterialID(0), materials[1]->GetInstanceID());
    EXPECT_TRUE(renderer->GetRectClipping());
    EXPECT_TRUE(renderer->GetCull());
    // Green was set to 0, so reading 1 shows that Clear reset the colour.
    EXPECT_EQ(renderer->GetColor().g, 1.0f);
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
}

TEST_F(CanvasRendererTest, MaterialIndexOutOfBoundsIsRefused)
{
    renderer->SetMaterialCount(2);
    // With two slots the valid indices are 0 and 1, so these are the nearest ones outside on
    // either side.
    for (int32_t index : {2, -1})
    {
        SCOPED_TRACE(index);
        // A new capture for each index, so the exact comparison sees one message and not those of
        // the earlier round.
        LogCapture log;
        renderer->SetMaterial(materials[0], index);
        EXPECT_EQ(log.Messages(), "Failed setting material. Index is out of bounds.\n");
        EXPECT_EQ(renderer->GetMaterialID(0), 0);
        EXPECT_EQ(renderer->GetMaterialID(1), 0);
    }
    LogCapture log;
    renderer->SetMaterialCount(-3);
    EXPECT_TRUE(log.Contains("-3 is negative"));
    // A negative count is reported and refused; the list keeps its two slots.
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
}

TEST_F(CanvasRendererTest, OnlyTheFirstEightSubMeshesAndTheGivenMaterialsDraw)
{
    struct Case
    {
        int materialCount;
        int expected;
    };
    // The drawn count is the smaller of eight and the material count: ten materials give 8, three
    // give 3.
    for (const Case& c : {Case{10, 8}, Case{3, 3}})
    {
        SCOPED_TRACE(c.materialCount);
        LogCapture log;
        renderer->SetMesh(MakeMesh(10));
        // Logged by SetMesh itself, before any update, so the capture holds just this message
        // here.
        EXPECT_EQ(log.Messages(), "Mesh 'Quad' has more than the 8 submeshes. Extra submeshes will be ignored.\n");
        renderer->SetMaterialCount(c.materialCount);
        for (int i = 0; i < c.materialCount; ++i)
            renderer->SetMaterial(materials[i], i);
        canvas->UpdateCanvas(false);
        EXPECT_EQ(MainElement().subMeshCount, c.expected);
        // Eight quads of 4 vertices and 6 indices count, whatever the materials.
        EXPECT_EQ(renderer->GetVertexContribution(), 32);
        // 8 * 6 = 48. This is the canvas's total, which equals the renderer's share because the
        // canvas has just one renderer.
        EXPECT_EQ(canvas->GetRendererData().indexTotal, 48);
    }
}

TEST_F(CanvasRendererTest, CulledRendererContributesNothingAndPopDoubles)
{
    renderer->SetMesh(MakeMesh(1));
    canvas->UpdateCanvas(false);
    EXPECT_EQ(canvas->GetRendererData().vertexTotal, 4);
    renderer->SetCull(true);
    canvas->UpdateCanvas(false);
    // Culling has to take the quad's 4 vertices back out of the canvas's totals, not merely stop
    // it from drawing.
    EXPECT_EQ(canvas->GetRendererData().vertexTotal, 0);
    EXPECT_EQ(canvas->GetRendererData().indexTotal, 0);
    // Culling comes off first, as a culled renderer would keep the totals at zero and hide the
    // doubling.
    renderer->SetCull(false);
    renderer->SetHasPopInstruction(true);
    canvas->UpdateCanvas(false);
    EXPECT_TRUE(renderer->GetPopElement().IsAttached());
    // The pop element counts the mesh a second time: 2 * 4 = 8 vertices and 2 * 6 = 12 indices.
    EXPECT_EQ(canvas->GetRendererData().vertexTotal, 8);
    EXPECT_EQ(canvas->GetRendererData().indexTotal, 12);
}

TEST_F(CanvasRendererTest, ALaterColourChangeLeavesTheColourKind)
{
    renderer->SetMesh(MakeMesh(1));
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    // Cleared after the setters, so the rebuild found pending below must come from a mark made
    // during the update.
    canvas->ClearDirtyBits(UI::kCanvasGeometryDirty);
    canvas->UpdateCanvas(false);
    // The mesh and the colour are both pending in this update; the colour is handled later, so its
    // kind is the one that remains.
    EXPECT_EQ(MainElement().changeKind, UI::kCanvasElementChangedColorOnly);
    EXPECT_EQ(MainElement().color.g, 1.0f);
    // The colour step marked the geometry, so the update scheduled a rebuild.
    EXPECT_NE(canvas->GetGeometryState().pending, nullptr);
    // This time only the mesh changes, so no colour step follows and the geometry kind stays.
    renderer->SetMesh(MakeMesh(1));
    canvas->UpdateCanvas(false);
    EXPECT_EQ(MainElement().changeKind, UI::kCanvasElementChangedGeometry);
}
