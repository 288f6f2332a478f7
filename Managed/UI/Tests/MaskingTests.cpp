// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Masking over real canvases, canvas renderers and images: the stencil copies of masks and maskable graphics by
// depth, their sharing and release, the depth limit and bad base materials; rect masks clipping and culling the
// graphics below them through the canvas rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace UITests
{
namespace
{
using KorvaUI::Image;
using KorvaUI::Mask;
using KorvaUI::RectMask2D;
using KorvaUI::SameObject;
using KorvaUI::StencilMaterialCache;
using KorvaUI::StencilMaterialEntry;

// The values a stencil copy was made with.
struct StencilValues
{
    // The tests fill these by position, so the order of the declarations is part of every expected
    // value: reference, operation, comparison, read mask, write mask, colour mask.
    int32_t ref, op, compare, readMask, writeMask, colorMask;
    bool operator==(const StencilValues&) const = default;
};

// Lets a failed comparison print the six values by name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const StencilValues& v)
{
    return out << "ref " << v.ref << " op " << v.op << " comp " << v.compare << " read " << v.readMask << " write " << v.writeMask
               << " colour " << v.colorMask;
}

class MaskingTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The cache is static and outlives a single test. Emptying it here makes entry and hold
        // counts start from zero even after a test that left copies behind.
        StencilMaterialCache::DestroyAllStencilMaterials();
        LogCapture log;
        EXPECT_TRUE(KorvaUI::RunGuarded([&] { m_Base = StencilBase("Base", true); })) << log.Text();
    }
    void TearDown() override
    {
        // The copies go first, while the base materials and the shader they were made with still
        // exist. The native objects made by this fixture follow, and the base fixture's world
        // comes down last.
        StencilMaterialCache::DestroyAllStencilMaterials();
        for (::Object* native : m_Natives)
            DeleteObjectInstance(native);
        UITest::TearDown();
    }
    // A material on the error shader, carrying the six stencil properties when `stencil` is set.
    KorvaEngine::Material* StencilBase(const char* name, bool stencil)
    {
        // The shader is made on first use and shared by every material of the test. It is recorded
        // in m_Natives once, so it is deleted once.
        if (m_Shader == nullptr)
        {
            m_Shader = static_cast<::Shader*>(::Object::CreateByType(TypeOf<::Shader>(), TypeOf<::Shader>(), kInstanceIDNone,
                                                                     kMemBaseObject, kCreateObjectDefault));
            m_Natives.push_back(m_Shader);
        }
        ::Material* native = ::Material::CreateMaterial(*m_Shader, 0);
        m_Natives.push_back(native);
        auto* material = reinterpret_cast<KorvaEngine::Material*>(Wrap(native));
        material->set_name(KorvaUI::NewUiText(name));
        // Without these properties the material counts as unfit for a stencil copy, which the test
        // with the bare material relies on.
        if (stencil)
            for (const char* property : {"_UiStencilRef", "_UiStencilOp", "_UiStencilCompare", "_UiStencilReadMask",
                                         "_UiStencilWriteMask", "_UiColorWriteMask"})
                material->SetFloat(property, 0.0f);
        return material;
    }
    // Builds the object, its renderer and the image in that order. All images get the same base
    // material, which is what lets graphics with equal stencil values share a copy.
    Image* MakeImage(const char* name, GameObject* parent)
    {
        GameObject* object = MakeRect(name, parent);
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        Image* image = Add<Image>(*object, UITestClass(KorvaUI::kUINamespace, "Image"));
        image->set_AssignedMaterial(m_Base);
        return image;
    }
    // The mask goes on the image's own object, so the image becomes the mask's graphic.
    Mask* AddMask(Image* image) { return Add<Mask>(*NativeObject(image), UITestClass(KorvaUI::kUINamespace, "Mask")); }
    RectMask2D* AddRectMask(GameObject* object)
    {
        return Add<RectMask2D>(*object, UITestClass(KorvaUI::kUINamespace, "RectMask2D"));
    }
    // Goes from the script component to its script game object and on to the native one. Nothing
    // is checked on the way, so the component must be alive.
    static GameObject* NativeObject(VelmirObject* component)
    {
        return static_cast<GameObject*>(static_cast<KorvaEngine::Component*>(component)->get_gameObject()->GetCachedPtr());
    }
    static UI::CanvasRenderer* Renderer(VelmirObject* graphic)
    {
        return static_cast<UI::CanvasRenderer*>(NativeObject(graphic)->FindComponentOfType(TypeOf<UI::CanvasRenderer>()));
    }
    // The position is local, so it is relative to the parent and moves everything below the object
    // along with it.
    static void MoveTo(GameObject* object, float x, float y)
    {
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetLocalPosition(Vector3f(x, y, 0.0f));
    }
    static void RunRebuild() { KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild(); }
    // Searches by pointer identity and never reads the copy itself, so it may be asked about a
    // copy that has since been destroyed.
    static StencilMaterialEntry* EntryOf(KorvaEngine::Material* copy)
    {
        VelmirList* entries = StencilMaterialCache::Entries();
        for (int32_t i = 0; i < entries->_size; ++i)
        {
            auto* entry = static_cast<StencilMaterialEntry*>(KorvaUI::UiListItem(entries, i));
            // The null test keeps a graphic without a copy from matching an entry whose copy is
            // null.
            if (copy != nullptr && entry->m_StencilCopy == copy)
                return entry;
        }
        return nullptr;
    }
    static StencilValues ValuesOf(KorvaEngine::Material* copy)
    {
        const StencilMaterialEntry* e = EntryOf(copy);
        // No expected set contains -1, so a missing copy shows up as a readable mismatch rather
        // than a crash.
        if (e == nullptr)
            return {-1, -1, -1, -1, -1, -1};
        return {e->m_StencilRef, e->m_StencilOp, e->m_StencilCompare, e->m_ReadMask, e->m_WriteMask, e->m_ColorWriteMask};
    }
    // Renderers report their materials as instance ids, so the tests compare ids. The material
    // must be alive, as its native pointer is used unchecked.
    static InstanceID IdOf(KorvaEngine::Material* material)
    {
        return static_cast<::Object*>(material->GetCachedPtr())->GetInstanceID();
    }

    KorvaEngine::Material* m_Base = nullptr;
    ::Shader* m_Shader = nullptr;
    // Holds the shader and the base materials created here until TearDown deletes them. The
    // cache's copies are not listed, as the cache destroys those itself.
    std::vector<::Object*> m_Natives;
};

TEST_F(MaskingTest, MasksAndTheGraphicsBelowThemDrawWithTheStencilCopiesOfTheirDepth)
{
    GameObject* canvas = MakeCanvas("Canvas");
    Image* outer = MakeImage("Outer", canvas);
    Mask* outerMask = AddMask(outer);
    // Inner lies below Outer, so its mask has depth 1. The graphic under Outer counts one mask and
    // the graphic under Inner counts two.
    Image* inner = MakeImage("Inner", NativeObject(outer));
    Mask* innerMask = AddMask(inner);
    Image* underOuter = MakeImage("Under Outer", NativeObject(outer));
    Image* underInner = MakeImage("Under Inner", NativeObject(inner));
    RunRebuild();

    // Depth 0: write 1 everywhere the graphic draws; the pop clears it again without drawing colour.
    EXPECT_EQ(ValuesOf(outerMask->m_StencilWriteMaterial), (StencilValues{1, 2, 8, 255, 255, 15}));
    // The pop has the same reference and masks as the write above; it differs in the operation,
    // and its colour mask of 0 keeps it from drawing.
    EXPECT_EQ(ValuesOf(outerMask->m_StencilPopMaterial), (StencilValues{1, 1, 8, 255, 255, 0}));
    // Depth 1: draw where the stencil is 1, write 3; the pop writes 1 back.
    EXPECT_EQ(ValuesOf(innerMask->m_StencilWriteMaterial), (StencilValues{3, 2, 3, 1, 3, 15}));
    // At depth 1 the mask's own bit is 1 << 1 = 2 and the bit below it is 1, so the write has
    // reference 2 | 1 = 3. The pop cannot simply clear the stencil, since the outer mask's bit
    // must survive: it puts 1 back through write mask 3, which removes bit 2 only.
    EXPECT_EQ(ValuesOf(innerMask->m_StencilPopMaterial), (StencilValues{1, 2, 3, 1, 3, 0}));
    // Graphics test without writing: value (1 << depth) - 1.
    EXPECT_EQ(ValuesOf(underOuter->m_StencilMaterial), (StencilValues{1, 0, 3, 1, 0, 15}));
    // Two masks above give (1 << 2) - 1 = 3 as both reference and read mask. The write mask of 0
    // leaves the stencil as the masks set it.
    EXPECT_EQ(ValuesOf(underInner->m_StencilMaterial), (StencilValues{3, 0, 3, 3, 0, 15}));
    // A graphic carrying a mask leaves its material to the mask.
    EXPECT_EQ(outer->m_StencilMaterial, nullptr);

    // The renderers draw with the copies, and the masks' renderers pop theirs.
    EXPECT_EQ(Renderer(outer)->GetMaterialID(0), IdOf(outerMask->m_StencilWriteMaterial));
    EXPECT_EQ(Renderer(underInner)->GetMaterialID(0), IdOf(underInner->m_StencilMaterial));
    EXPECT_EQ(Renderer(inner)->GetPopMaterialCount(), 1);
    // The pop material lives on the mask's own renderer, next to its write material, so the mask
    // can undo its bit once its children are drawn.
    EXPECT_EQ(Renderer(inner)->GetPopMaterialID(0), IdOf(innerMask->m_StencilPopMaterial));
    EXPECT_TRUE(Renderer(inner)->HasPopInstruction());
}

TEST_F(MaskingTest, ASortingCanvasEndsTheDepthCountAfterItsOwnMask)
{
    GameObject* canvas = MakeCanvas("Canvas");
    Image* outer = MakeImage("Outer", canvas);
    AddMask(outer);
    Image* sorted = MakeImage("Sorted", NativeObject(outer));
    AddComponentByName(*NativeObject(sorted), "Canvas", nullptr);
    auto* sortedCanvas = static_cast<UI::Canvas*>(NativeObject(sorted)->FindComponentOfType(TypeOf<UI::Canvas>()));
    // Overriding the sorting is what ends the count; with the flag off, further down, the same
    // canvas is counted through.
    sortedCanvas->SetOverrideSorting(true);
    Mask* sortedMask = AddMask(sorted);
    Image* below = MakeImage("Below", NativeObject(sorted));
    RunRebuild();
    // The mask on the sorting canvas is a first-level mask; the graphic below counts it but not the outer one.
    EXPECT_EQ(ValuesOf(sortedMask->m_StencilWriteMaterial), (StencilValues{1, 2, 8, 255, 255, 15}));
    // Only the mask on the sorting canvas counts, so the depth is 1 although two masks lie above
    // this graphic.
    EXPECT_EQ(below->m_StencilDepth, 1);

    sortedCanvas->SetOverrideSorting(false);
    // The depth is kept on the graphic, so it has to be marked for a new count before the rebuild
    // can see the changed canvas.
    below->RefreshStencilState();
    RunRebuild();
    // With the sorting override off, the count goes on past the canvas and takes in the outer
    // mask: 1 + 1 = 2.
    EXPECT_EQ(below->m_StencilDepth, 2);
}

TEST_F(MaskingTest, GraphicsWithOneBaseShareTheCopyUntilTheLastLeaves)
{
    GameObject* canvas = MakeCanvas("Canvas");
    Image* maskImage = MakeImage("Mask", canvas);
    AddMask(maskImage);
    Image* first = MakeImage("First", NativeObject(maskImage));
    Image* second = MakeImage("Second", NativeObject(maskImage));
    RunRebuild();
    ASSERT_NE(first->m_StencilMaterial, nullptr);
    // Same base and same depth mean the same stencil values, so both graphics are given one copy
    // instead of two.
    EXPECT_EQ(first->m_StencilMaterial, second->m_StencilMaterial);
    // Kept separately because the graphics drop their own pointers when they are deactivated,
    // while the entry still has to be looked up.
    KorvaEngine::Material* shared = first->m_StencilMaterial;
    EXPECT_EQ(EntryOf(shared)->m_RefCount, 2);
    // Rebuilding the material again keeps one hold per graphic.
    first->MarkMaterialDirty();
    RunRebuild();
    // A rebuild takes the copy again and gives back the earlier hold. If it only took, the count
    // would grow with each rebuild and the copy would never be released.
    EXPECT_EQ(EntryOf(shared)->m_RefCount, 2);

    // Deactivating gives up this graphic's hold at once, without waiting for a rebuild. The count
    // drops from 2 to 1 and the other graphic keeps the copy alive.
    NativeObject(first)->SetActive(false);
    EXPECT_EQ(first->m_StencilMaterial, nullptr);
    ASSERT_NE(EntryOf(shared), nullptr);
    EXPECT_EQ(EntryOf(shared)->m_RefCount, 1);
    EXPECT_TRUE(KorvaUI::IsAlive(shared));
    EXPECT_EQ(second->m_StencilMaterial, shared);

    NativeObject(second)->SetActive(false);
    // The last hold is gone, so the entry leaves the cache.
    EXPECT_EQ(EntryOf(shared), nullptr);
}

TEST_F(MaskingTest, AHiddenMaskGraphicWritesNoColourAndAGraphicRefusingMasksIsNotMasked)
{
    GameObject* canvas = MakeCanvas("Canvas");
    Image* maskImage = MakeImage("Mask", canvas);
    Mask* mask = AddMask(maskImage);
    Image* refusing = MakeImage("Refusing", NativeObject(maskImage));
    refusing->set_AcceptsMasks(false);
    mask->set_DrawMaskGraphic(false);
    RunRebuild();
    // These are the values of any first-level mask except for the colour mask, which is 0 instead
    // of 15. The shape still reaches the stencil, so children are masked although the graphic is
    // not seen.
    EXPECT_EQ(ValuesOf(mask->m_StencilWriteMaterial), (StencilValues{1, 2, 8, 255, 255, 0}));
    EXPECT_EQ(refusing->m_StencilDepth, 0);
    EXPECT_EQ(refusing->m_StencilMaterial, nullptr);
    // With depth 0 there is nothing to test against, so the renderer draws with the plain base
    // material.
    EXPECT_EQ(Renderer(refusing)->GetMaterialID(0), IdOf(m_Base));

    // Accepting again recomputes the depth on the next material rebuild.
    refusing->set_AcceptsMasks(true);
    RunRebuild();
    EXPECT_EQ(refusing->m_StencilDepth, 1);
    EXPECT_EQ(ValuesOf(refusing->m_StencilMaterial), (StencilValues{1, 0, 3, 1, 0, 15}));
}

TEST_F(MaskingTest, AMaskUnderEightMasksLogsAndDrawsItsBaseMaterial)
{
    GameObject* parent = MakeCanvas("Canvas");
    std::vector<Mask*> masks;
    std::vector<Image*> images;
    // Each mask is placed below the one before, so the mask at index i has depth i, and index 8
    // has eight masks above it.
    for (int i = 0; i < 9; ++i)
    {
        images.push_back(MakeImage(("Mask " + std::to_string(i)).c_str(), parent));
        masks.push_back(AddMask(images.back()));
        parent = NativeObject(images.back());
    }
    // Capturing starts after the hierarchy is built, so the message has to come from the rebuild.
    LogCapture log;
    RunRebuild();
    EXPECT_TRUE(log.Contains("Stencil depth is exhausted")) << log.Text();
    EXPECT_EQ(masks[8]->m_StencilWriteMaterial, nullptr);
    EXPECT_EQ(Renderer(images[8])->GetMaterialID(0), IdOf(m_Base));
    // The deepest mask that still has a bit: depth 7.
    EXPECT_EQ(ValuesOf(masks[7]->m_StencilWriteMaterial), (StencilValues{255, 2, 3, 127, 255, 15}));
}

TEST_F(MaskingTest, ABaseWithoutTheStencilPropertiesWarnsAndIsUsedUnmasked)
{
    GameObject* canvas = MakeCanvas("Canvas");
    Image* maskImage = MakeImage("Mask", canvas);
    AddMask(maskImage);
    Image* plain = MakeImage("Plain", NativeObject(maskImage));
    KorvaEngine::Material* bare = StencilBase("Bare", false);
    // Replaces the shared base on this one graphic. The mask above keeps m_Base and still gets its
    // copies.
    plain->set_AssignedMaterial(bare);
    LogCapture log;
    RunRebuild();
    EXPECT_TRUE(log.Contains("Material Bare doesn't have _UiStencilRef property")) << log.Text();
    EXPECT_EQ(Renderer(plain)->GetMaterialID(0), IdOf(bare));
    // Whatever the graphic now holds as its stencil material, the cache made no entry for it, so
    // there is no hold to give back.
    EXPECT_EQ(EntryOf(plain->m_StencilMaterial), nullptr);
}

TEST_F(MaskingTest, StencilReferenceZeroWithAllColourIsTheBaseAndColourMaskZeroMakesACopy)
{
    EXPECT_EQ(StencilMaterialCache::AcquireStencilMaterial(m_Base, 0, 0, 8, 15), m_Base);
    // Reference 0 with all colour channels changes nothing in the drawing, so the base itself is
    // returned and no hold is recorded.
    EXPECT_EQ(StencilMaterialCache::Entries()->_size, 0);
    KorvaEngine::Material* copy = StencilMaterialCache::AcquireStencilMaterial(m_Base, 0, 0, 8, 0);
    EXPECT_NE(copy, m_Base);
    // Switching colour off does change the drawing, so a copy is needed even at reference 0. The
    // read and write masks were not passed and come out as 255.
    EXPECT_EQ(ValuesOf(copy), (StencilValues{0, 0, 8, 255, 255, 0}));
    StencilMaterialCache::ReleaseStencilMaterial(copy);
    // This was the only hold, so one release empties the cache.
    EXPECT_EQ(StencilMaterialCache::Entries()->_size, 0);
    // A copy no entry holds is ignored.
    StencilMaterialCache::ReleaseStencilMaterial(m_Base);
}

// Rect masks: A at the canvas's centre, B inside A moved right by `offset`, the graphic inside B.
class RectMaskTest : public MaskingTest
{
protected:
    // A step of its own rather than part of SetUp, because the offset decides whether A and B
    // overlap and differs between tests.
    void Build(float offset)
    {
        m_Canvas = MakeCanvas("Canvas");
        m_A = MakeRect("A", m_Canvas);
        AddRectMask(m_A);
        m_B = MakeRect("B", m_A);
        MoveTo(m_B, offset, 0.0f);
        AddRectMask(m_B);
        m_Graphic = MakeImage("Graphic", m_B);
    }
    // These stay null until Build or the test itself fills them.
    GameObject* m_Canvas = nullptr;
    GameObject* m_A = nullptr;
    GameObject* m_B = nullptr;
    Image* m_Graphic = nullptr;
};

TEST_F(RectMaskTest, NestedRectMasksClipToTheirOverlapAndCullWhenItIsEmpty)
{
    Build(30.0f);
    RunRebuild();
    UI::CanvasRenderer* renderer = Renderer(m_Graphic);
    ASSERT_TRUE(renderer->GetRectClipping());
    // A is (-50, -50, 100, 100) in the canvas, B (-20, -50, 100, 100): the overlap.
    EXPECT_EQ(renderer->GetClipRect(), Rectf(-20.0f, -50.0f, 70.0f, 100.0f));
    EXPECT_FALSE(renderer->GetCull());

    // Apart: no valid rect, clipping off and the graphic culled.
    MoveTo(m_B, 200.0f, 0.0f);
    RunRebuild();
    // B now covers 150 to 250, well clear of A's right edge at 50. Moving the object is enough;
    // the next rebuild works out the clip rect again.
    EXPECT_FALSE(renderer->GetRectClipping());
    EXPECT_TRUE(renderer->GetCull());
}

TEST_F(RectMaskTest, AGraphicLeavingTheClipRectIsCulledAloneAndReportsEachChangeOnce)
{
    m_Canvas = MakeCanvas("Canvas");
    m_A = MakeRect("A", m_Canvas);
    AddRectMask(m_A);
    Image* inside = MakeImage("Inside", m_A);
    Image* leaving = MakeImage("Leaving", m_A);
    leaving->m_CullStateChanged->AddListener(UITestBoolListener());
    RunRebuild();
    // Drops whatever the first rebuild reported, so the list holds just the changes made below.
    UITestCalls().clear();

    MoveTo(NativeObject(leaving), 200.0f, 0.0f);
    RunRebuild();
    EXPECT_TRUE(Renderer(leaving)->GetCull());
    // Both images lie under the same mask, so culling is decided for each graphic and not for the
    // mask as a whole.
    EXPECT_FALSE(Renderer(inside)->GetCull());
    RunRebuild(); // unchanged: no second report
    // At 20 the image covers -30 to 70. It sticks out past A's edge at 50 but still overlaps, and
    // an overlap is enough to be drawn.
    MoveTo(NativeObject(leaving), 20.0f, 0.0f);
    RunRebuild();
    EXPECT_FALSE(Renderer(leaving)->GetCull());
    // Three rebuilds give two reports: one for being culled and one for coming back.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"true", "false"}));
}

TEST_F(RectMaskTest, UnregisteringClearsTheClipRectAndUnculls)
{
    Build(200.0f);
    RunRebuild();
    UI::CanvasRenderer* renderer = Renderer(m_Graphic);
    EXPECT_TRUE(renderer->GetCull());
    // Without B the graphic belongs to A alone, which holds it whole.
    NativeObject(m_Graphic)->SetActive(false);
    // No rebuild runs between the deactivation and these checks: leaving the mask resets the
    // renderer right away. Otherwise the graphic would keep a clip rect and a cull flag that no
    // mask updates any more.
    EXPECT_FALSE(renderer->GetRectClipping());
    EXPECT_FALSE(renderer->GetCull());
    EXPECT_EQ(m_Graphic->m_ClippingMask, nullptr);
}

TEST_F(RectMaskTest, ASortingCanvasBetweenOrAMaskOnTheGraphicsOwnObjectDoesNotClip)
{
    m_Canvas = MakeCanvas("Canvas");
    m_A = MakeRect("A", m_Canvas);
    AddRectMask(m_A);
    // The sorting canvas lies between A and the image, so the search for a rect mask must end
    // there and not reach A.
    GameObject* sorting = MakeCanvas("Sorting", m_A);
    static_cast<UI::Canvas*>(sorting->FindComponentOfType(TypeOf<UI::Canvas>()))->SetOverrideSorting(true);
    Image* beyond = MakeImage("Beyond Sorting", sorting);
    Image* self = MakeImage("Self", m_Canvas);
    // A rect mask clips what is below its object, not the graphic beside it, and there is no other
    // rect mask above this one.
    AddRectMask(NativeObject(self));
    Image* clipped = MakeImage("Clipped", m_A);
    RunRebuild();
    EXPECT_EQ(beyond->m_ClippingMask, nullptr);
    EXPECT_FALSE(Renderer(beyond)->GetRectClipping());
    EXPECT_EQ(self->m_ClippingMask, nullptr);
    EXPECT_FALSE(Renderer(self)->GetRectClipping());
    // The control case: the same mask A does clip a graphic that lies directly below it.
    EXPECT_TRUE(Renderer(clipped)->GetRectClipping());
}
TEST_F(RectMaskTest, AGraphicUnculledByTheClipPassRebuildsWhatChangedWhileItWasCulled)
{
    Build(200.0f);
    RunRebuild();
    ASSERT_TRUE(Renderer(m_Graphic)->GetCull());
    // Culled graphics keep their dirty flags through the graphic passes.
    m_Graphic->set_TintColor(KorvaEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    RunRebuild();
    // The geometry was not rebuilt while culled. Keeping the flag is what preserves the colour
    // change; clearing it here would bring the graphic back in its old colour.
    EXPECT_TRUE(m_Graphic->m_GeometryDirty);

    MoveTo(m_B, 30.0f, 0.0f);
    RunRebuild();
    EXPECT_FALSE(Renderer(m_Graphic)->GetCull());
    // One rebuild both unculls the graphic and brings its geometry up to date, so it does not show
    // the old colour for a frame.
    EXPECT_FALSE(m_Graphic->m_GeometryDirty);
}

TEST_F(MaskingTest, MasksAcceptRaycastsInsideTheirRectOnlyWhileEnabled)
{
    // A 100 x 100 rect around the centre of the overlay canvas (500, 400).
    Image* image = MakeImage("Mask", MakeCanvas("Canvas"));
    Mask* mask = AddMask(image);
    // Both filters sit on one object with the same rect but are asked one at a time, so disabling
    // the first does not affect the checks on the second.
    RectMask2D* rectMask = AddRectMask(NativeObject(image));
    for (KorvaUI::UiComponentBase* filter :
         {static_cast<KorvaUI::UiComponentBase*>(mask), static_cast<KorvaUI::UiComponentBase*>(rectMask)})
    {
        auto accepts = [&](float x, float y)
        {
            // Starting from false means an error raised in the call cannot pass for an accepted
            // point, and the guard's own expectation fails as well.
            bool result = false;
            EXPECT_TRUE(KorvaUI::RunGuarded(
                [&] {
                    result = KorvaUI::GraphicModifiers::AcceptsRaycastAt(filter, KorvaEngine::Vector2{x, y}, nullptr);
                }));
            return result;
        };
        EXPECT_TRUE(accepts(500.0f, 400.0f));
        // The rect covers 450 to 550 horizontally, so 560 misses it by 10 while the height of 400
        // is inside.
        EXPECT_FALSE(accepts(560.0f, 400.0f));
        filter->set_enabled(false);
        // A disabled filter has no say, so it accepts even the point it has just refused.
        EXPECT_TRUE(accepts(560.0f, 400.0f));
    }
}
TEST_F(MaskingTest, TheMaskReadsWhetherItsGraphicShowsUnderItsFormerKey)
{
    // Looks up the former names recorded for this field, so data saved under the old key still
    // reaches the renamed one.
    const auto rows = FindFieldNameConversions("Mask", "m_DrawMaskGraphic");
    // An assertion rather than an expectation, because the next line reads the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].oldName, "m_ShowGraphic");
}
} // namespace
} // namespace UITests
