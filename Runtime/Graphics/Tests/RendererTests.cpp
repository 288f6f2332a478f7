// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/Tests/StandInEnlighten.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Holds the game objects a test makes and destroys them afterwards. The renderer scene is shared
// by the whole process, so tests that expect an exact node count rely on the previous test having
// left it empty.
class RendererFixture : public testing::Test
{
protected:
    // Destruction comes first, since each renderer gives up its scene node on the way out. A node
    // still counted after that fails the test that leaked it rather than a later one.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        EXPECT_EQ(GetRendererScene().GetNodeCount(), 0);
    }
    // The game object owns the returned renderer and the fixture owns the game object, so a test
    // must delete neither. The renderer comes back enabled, active and already in the scene.
    RenderTestRenderer* Make(const char* name)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        return renderer;
    }
    // The lookup result is dereferenced unchecked, so the game object must have a Transform.
    static Transform& TransformOf(Renderer& renderer)
    {
        return *static_cast<Transform*>(renderer.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    }
    // Reads the system mask of the object's node in its transform hierarchy. Any set bit counts,
    // whichever system set it, so the answer speaks for renderers only while nothing else
    // registers on the object.
    static bool HasHierarchyInterest(Renderer& renderer)
    {
        const TransformAccess access = TransformOf(renderer).GetTransformAccess();
        return access.hierarchy->hierarchySystems[access.nodeIndex] != 0;
    }

    // One entry for each game object, not for each renderer: a second renderer added to a listed
    // object must not be entered again, or TearDown would destroy the object twice.
    std::vector<GameObject*> m_Objects;
};

TEST_F(RendererFixture, EnablingAndDisablingJoinsAndLeavesTheRendererScene)
{
    RenderTestRenderer* renderer = Make("r");
    RendererScene& scene = GetRendererScene();
    ASSERT_TRUE(renderer->IsInScene());
    // The node stores a BaseRenderer pointer. The cast makes the conversion explicit, because a
    // base subobject can lie at another address than the whole renderer.
    EXPECT_EQ(scene.GetNode(renderer->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(renderer));
    EXPECT_EQ(scene.GetNodeCount(), 1);

    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(scene.GetNodeCount(), 0);

    renderer->SetEnabled(true);
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_EQ(scene.GetNodeCount(), 1);
}

// Scene membership needs both an enabled renderer and an active game object. SetEnabled(true) on
// the inactive object must not slip the renderer in; only the later activation may.
TEST_F(RendererFixture, InactiveGameObjectKeepsAnEnabledRendererOutUntilActivated)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->GetGameObject().SetActive(false);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->GetGameObject().SetActive(true);
    EXPECT_TRUE(renderer->IsInScene());
}

// The renderable switch is a condition of its own beside the enabled flag: GetEnabled stays true
// while the node is gone, so switching back restores the renderer without another SetEnabled.
TEST_F(RendererFixture, RenderableSwitchOffRemovesAnEnabledRenderer)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->SetRenderable(false);
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_FALSE(renderer->IsInScene());
    renderer->SetRenderable(true);
    EXPECT_TRUE(renderer->IsInScene());
}

TEST_F(RendererFixture, NewRendererHasOneEmptyMaterialSlotAndDefaultFlags)
{
    RenderTestRenderer* renderer = Make("r");
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), 0);
    const RendererRenderData& data = renderer->GetRenderData();
    EXPECT_EQ(data.rendererFlags & kRendererFlagTypeMask, static_cast<uint32_t>(kRendererMesh));
    EXPECT_EQ(renderer->GetCastShadows(), 1);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1);
    // Layer value 0 and order 0 are each stored with 0x8000 added, which gives 0x8000 in both
    // halves.
    EXPECT_EQ(data.sortingKey, 0x80008000u);
    EXPECT_EQ(data.sortingGroup, 0xFFFFF000u);
    EXPECT_EQ(data.lightmapIndex, 0xFFFF);
    EXPECT_EQ(data.renderingLayerMask, 0xFFFFFFFFu);
    // The scene node copies the cast-shadows mode and the dynamic-occludee flag.
    const RendererSceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
    EXPECT_EQ(node.GetCastShadows(), 1);
    EXPECT_EQ(node.dynamicOccludee, 1);
}

// The key is (layer + 0x8000) in the high half and (order + 0x8000) in the low half. The bias maps
// signed 16-bit values to unsigned ones in the same order, so one unsigned comparison sorts by
// layer, then by order.
TEST_F(RendererFixture, SortingKeyBiasesLayerValueAndOrder)
{
    struct Case
    {
        int16_t layer, order;
        uint32_t key;
    };
    // Layer -1 becomes 0x7FFF and order 2 becomes 0x8002, hence 0x7FFF8002. In the third case
    // order -1 gives 0x7FFF in the low half without borrowing from the layer's 0x8001.
    const Case cases[] = {{-1, 2, 0x7FFF8002u}, {0, 0, 0x80008000u}, {1, -1, 0x80017FFFu}, {3, 100, 0x80038064u}};
    RenderTestRenderer* renderer = Make("r");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // The first argument is 7 in all cases and leaves no trace in the key; only the second one
        // is sorted by.
        renderer->SetSortingLayer(7, c.layer);
        renderer->SetSortingOrder(c.order);
        EXPECT_EQ(renderer->GetRenderData().sortingKey, c.key);
    }
}

TEST_F(RendererFixture, FlagFieldsSurviveAWriteAndReadKeepingOnlyTheirBits)
{
    RenderTestRenderer* source = Make("a");
    source->SetCastShadows(3);
    source->SetSortingLayer(0, 2);
    source->SetMaterialCount(3);
    // Writing and reading use the same transfer flag, because the bytes can only be read back with
    // the layout they were written in.
    std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferSkipHierarchyLinks);
    RenderTestRenderer* copy = Make("b");
    ReadObjectBytes(*copy, bytes, kTransferSkipHierarchyLinks);
    EXPECT_EQ(copy->GetCastShadows(), 3);
    EXPECT_EQ(copy->GetSortingLayer(), 2);
    EXPECT_EQ(copy->GetMaterialCount(), 3);

    // A stored cast-shadows byte of 7 keeps its two low bits; the neighbouring flags stay as they were.
    source->SetCastShadows(0);
    // The same renderer is written twice with only the cast-shadows value changed from 0 to 1, so
    // the first byte that differs is that field. This finds its offset without fixing the layout
    // in the test.
    bytes = WriteObjectBytes(*source, kTransferSkipHierarchyLinks);
    const std::vector<uint8_t> zero = bytes;
    source->SetCastShadows(1);
    const std::vector<uint8_t> one = WriteObjectBytes(*source, kTransferSkipHierarchyLinks);
    size_t offset = 0;
    while (offset < zero.size() && zero[offset] == one[offset])
        ++offset;
    // Two equal streams would leave the offset at the end, and the write below would land outside
    // the vector.
    ASSERT_LT(offset, zero.size());
    // 7 is binary 111; masked to two bits it reads back as 3.
    bytes[offset] = 7;
    ReadObjectBytes(*copy, bytes, kTransferSkipHierarchyLinks);
    EXPECT_EQ(copy->GetCastShadows(), 3);
    EXPECT_TRUE(copy->GetReceiveShadows());
}

// Each slot holds a reference to its own property sheet. Shrinking has to give back the references
// of the dropped slots, and growing again must produce empty slots rather than bring the old
// sheets back.
TEST_F(RendererFixture, ShrinkingTheMaterialCountReleasesTheSheetsOfDroppedSlots)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->SetMaterialCount(3);
    ShaderPropertySheet* sheets[3];
    for (int i = 0; i < 3; ++i)
    {
        sheets[i] = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        renderer->SetPerMaterialProperties(i, sheets[i]);
        // One reference is the test's own from creation, the other was taken by the slot.
        EXPECT_EQ(sheets[i]->GetRefCount(), 2);
    }
    renderer->SetMaterialCount(1);
    // Slot 0 survives the shrink and keeps its reference; slots 1 and 2 are gone, which leaves the
    // test's reference alone on their sheets.
    EXPECT_EQ(sheets[0]->GetRefCount(), 2);
    EXPECT_EQ(sheets[1]->GetRefCount(), 1);
    EXPECT_EQ(sheets[2]->GetRefCount(), 1);
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetPerMaterialProperties(0), sheets[0]);
    EXPECT_EQ(renderer->GetPerMaterialProperties(1), nullptr);
    EXPECT_EQ(renderer->GetPerMaterialProperties(2), nullptr);
    // Gives back the test's references. Sheets 1 and 2 end here, while sheet 0 lives on in its
    // slot until TearDown destroys the renderer.
    for (ShaderPropertySheet* sheet : sheets)
        sheet->Release();
}

TEST_F(RendererFixture, CheckConsistencyClampsTheStaticBatchToTheMaterialCount)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->SetMaterialCount(3);
    // Writes the field directly, so that 5 sub-meshes stand against 3 materials until
    // CheckConsistency lowers the count to 3.
    renderer->GetRenderDataForWriting().subMeshCount = 5;
    renderer->CheckConsistency();
    EXPECT_EQ(renderer->GetRenderData().subMeshCount, 3);
}

// Three cases: an unbatched renderer uses its own transform, a batched one without a root uses the
// shared identity transform, and a batched one with a root uses that root.
TEST_F(RendererFixture, StaticallyBatchedRendererWithoutRootRendersWithTheIdentityTransform)
{
    RenderTestRenderer* renderer = Make("r");
    // A position away from the origin makes the renderer's own matrix differ from the identity, so
    // the exact comparison below can tell which transform was used.
    TransformOf(*renderer).SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(renderer->GetTransformForRendering(), &TransformOf(*renderer));
    renderer->SetStaticBatchInfo(0, 1);
    ASSERT_NE(Renderer::GetIdentityTransform(), nullptr);
    EXPECT_EQ(renderer->GetTransformForRendering(), Renderer::GetIdentityTransform());
    EXPECT_TRUE(CompareApproximately(renderer->GetRenderingLocalToWorldMatrix(), Matrix4x4f::identity, 0.0f));
    // The renderer's own transform serves as the root here, so the pointer expected next is the
    // same as before batching but is reached through the root.
    renderer->SetStaticBatchRoot(&TransformOf(*renderer));
    EXPECT_EQ(renderer->GetTransformForRendering(), &TransformOf(*renderer));
}

// The local box has centre (0, 1, 0) and extent 1. Scale 2 and then the move by 10 on x give
// centre (10, 2, 0) and extent 2 on each axis, which both the renderer and its scene entry must
// report.
TEST_F(RendererFixture, UpdateAllBringsWorldBoundsOfMovedRenderersUpToDate)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->SetLocalBounds(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    TransformOf(*renderer).SetPosition(Vector3f(10, 0, 0));
    TransformOf(*renderer).SetLocalScale(Vector3f(2, 2, 2));
    UpdateAllRenderers();
    const AABB& bounds = renderer->GetWorldBoundsRaw();
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 10.0f);
    EXPECT_FLOAT_EQ(bounds.m_Center.y, 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 2.0f);
    const AABB& sceneBounds = GetRendererScene().GetBounds(renderer->GetSceneHandle());
    EXPECT_FLOAT_EQ(sceneBounds.m_Center.x, 10.0f);
    EXPECT_FLOAT_EQ(sceneBounds.m_Extent.z, 2.0f);
    EXPECT_TRUE(GetRendererUpdateManager().IsTransformInfoUpToDate(*renderer));

    // A single renderer is brought up to date on demand.
    TransformOf(*renderer).SetPosition(Vector3f(-3, 0, 0));
    EXPECT_FALSE(GetRendererUpdateManager().IsTransformInfoUpToDate(*renderer));
    // GetWorldAABB performs the pending update. The raw matrix on the next line relies on this
    // order, since a raw getter returns what the last update stored. Element 12 is the x
    // translation of the column-major matrix.
    EXPECT_FLOAT_EQ(renderer->GetWorldAABB().m_Center.x, -3.0f);
    EXPECT_FLOAT_EQ(renderer->GetWorldMatrixRaw().m_Data[12], -3.0f);
}

// Over three frames x goes 1, 2, 2 and the previous x goes 1, 1, 2. The frame counter has to
// advance before each update that is to count as a new frame.
TEST_F(RendererFixture, PreviousMatrixFollowsTheMotionVectorFrame)
{
    RenderTestRenderer* renderer = Make("r");
    RendererUpdateManager& updates = GetRendererUpdateManager();
    TransformOf(*renderer).SetPosition(Vector3f(1, 0, 0));
    UpdateAllRenderers();
    // Never updated before: both matrices start at the new place.
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrixRaw().m_Data[12], 1.0f);

    updates.AdvanceFrameCounter();
    TransformOf(*renderer).SetPosition(Vector3f(2, 0, 0));
    UpdateAllRenderers();
    EXPECT_FLOAT_EQ(renderer->GetWorldMatrixRaw().m_Data[12], 2.0f);
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrixRaw().m_Data[12], 1.0f);

    // A frame without movement: the renderer keeps still, previous = current.
    updates.AdvanceFrameCounter();
    // Nothing moved, yet the previous matrix still has to catch up from 1 to 2; otherwise the last
    // movement would be reported again in each later frame.
    UpdateAllRenderers();
    EXPECT_FLOAT_EQ(renderer->GetPreviousWorldMatrixRaw().m_Data[12], 2.0f);
}

// The interest belongs to the transform node, which all renderers of one object share. Dropping it
// when the first renderer leaves would cut the second off from movement changes, so only the last
// one out may clear it.
TEST_F(RendererFixture, HierarchyInterestLastsWhileAnyRendererOfTheObjectIsInTheScene)
{
    RenderTestRenderer* first = Make("r");
    EXPECT_TRUE(HasHierarchyInterest(*first));
    // Added straight to the existing object, since Make would create another one. The static cast
    // requires the named class to be a RenderTestRenderer or derive from it.
    auto* second =
        static_cast<RenderTestRenderer*>(AddComponentByName(first->GetGameObject(), "RenderTestOtherRenderer", nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsInScene());
    first->SetEnabled(false);
    EXPECT_TRUE(HasHierarchyInterest(*first));
    second->SetEnabled(false);
    EXPECT_FALSE(HasHierarchyInterest(*first));
}

TEST_F(RendererFixture, DisablingAVisibleRendererSendsBecameInvisibleOnceAfterItsNodeIsGone)
{
    RenderTestRenderer* renderer = Make("r");
    RendererScene& scene = GetRendererScene();
    // Taken while the renderer is in the scene, because its handle reads -1 once it has left. The
    // scene is then given a list of this one handle.
    const int32_t handle = renderer->GetSceneHandle();
    scene.NotifyBecameVisible(nullptr, 0, &handle, 1);
    EXPECT_EQ(renderer->becameVisibleCount, 1);
    EXPECT_TRUE(renderer->IsVisibleInScene());
    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->becameInvisibleCount, 1);
    // The renderer noted its handle when the message arrived. -1 shows that the node was already
    // released, so code run by the message cannot reach a node about to disappear.
    EXPECT_EQ(renderer->handleWhenInvisible, -1);
    EXPECT_FALSE(renderer->IsVisibleInScene());
    // The scene's own notification pass must not repeat the message that disabling has already
    // sent.
    scene.NotifyBecameInvisible();
    EXPECT_EQ(renderer->becameInvisibleCount, 1);
}

TEST_F(RendererFixture, TheNodeKnowsWhetherTheGameObjectWantsOnWillRenderObject)
{
    // The index is used as a shift count below; a negative one would be undefined behaviour, and
    // one past the mask's range has no bit to test.
    ASSERT_GE(kOnWillRenderObject.messageIndex, 0);
    ASSERT_LT(kOnWillRenderObject.messageIndex, kMaxMaskMessageCount);
    const uint32_t willRender = 1u << kOnWillRenderObject.messageIndex;
    RenderTestRenderer* renderer = Make("watched");
    // Asks for the handle on each call, because leaving and rejoining the scene can give the
    // renderer a different node.
    const auto nodeBit = [&]
    { return GetRendererScene().GetNode(renderer->GetSceneHandle()).flags & kSceneNodeOnWillRenderObject; };
    EXPECT_EQ(nodeBit(), 0u);

    // The game object's mask changes: every component hears of it, the renderer writes its node.
    renderer->supportedMessages = willRender;
    renderer->GetGameObject().UpdateSupportedMessages();
    EXPECT_NE(nodeBit(), 0u);
    // Picks a bit that is certain to be another one: bit 1 if the message itself is bit 0,
    // otherwise bit 0.
    renderer->supportedMessages = willRender == 1u ? 2u : 1u;
    renderer->GetGameObject().UpdateSupportedMessages();
    EXPECT_EQ(nodeBit(), 0u) << "another message's bit is not this one";

    // Joining the scene again takes the bit from the game object's mask as it is.
    renderer->supportedMessages = willRender;
    renderer->GetGameObject().UpdateSupportedMessages();
    renderer->SetEnabled(false);
    // The handle is -1 at this point, so the callback has to return before looking up a node.
    renderer->OnSupportedMessagesChanged(willRender); // outside the scene: nothing to write
    renderer->SetEnabled(true);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_NE(nodeBit(), 0u);
}

// The node keeps its own copy of the layer, so a change on the game object has to be passed on to
// it.
TEST_F(RendererFixture, LayerChangesReachTheSceneNode)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->GetGameObject().SetLayer(5);
    EXPECT_EQ(GetRendererScene().GetNode(renderer->GetSceneHandle()).layer, 5);
}
} // namespace

namespace
{
TEST_F(RendererFixture, SerializedFieldsFollowTheStoredOrder)
{
    RenderTestRenderer* renderer = Make("r");
    // Each entry is a field's name, type and a hexadecimal number. The whole list is compared in
    // order, so moving, renaming, retyping or adding a field fails the test.
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject> 41",
        "m_Enabled bool 1",
        "m_CastShadows UInt8 0",
        "m_ReceiveShadows UInt8 100",
        "m_DynamicOccludee UInt8 100",
        "m_MotionVectors UInt8 0",
        "m_LightProbeUsage UInt8 0",
        "m_ReflectionProbeUsage UInt8 4000",
        "m_RenderingLayerMask unsigned int 0",
        "m_LightmapIndex UInt16 800001",
        "m_LightmapIndexDynamic UInt16 800001",
        "m_LightmapTilingOffset Vector4f a00001",
        "m_LightmapTilingOffsetDynamic Vector4f a00001",
        "m_Materials vector c000",
        "m_StaticBatchInfo StaticBatchInfo 1",
        "m_StaticBatchRoot PPtr<Transform> 1",
        "m_ProbeAnchor PPtr<Transform> 0",
        "m_LightProbeVolumeOverride PPtr<GameObject> 4000",
        "m_SortingLayerID int 800001",
        "m_SortingLayer SInt16 1",
        "m_SortingOrder SInt16 4001",
    };
    EXPECT_EQ(DescribeTopLevelFields(*renderer), expected);
}
} // namespace

namespace
{
// The user data must be the int vector given to AddEventListener, and it must outlive the
// registration.
void RecordRendererEvent(void* userData, Object*, int eventCode)
{
    static_cast<std::vector<int>*>(userData)->push_back(eventCode);
}

// The registrar's callback receives no user data, so its records need storage at namespace scope.
// They outlast a test, which is why RendererBindingsScope clears them first.
std::vector<std::pair<const Type*, int32_t>> s_RendererBindingRegistrations;
void RecordRendererBinding(const Type* type, int32_t bindingType, IAnimationBinding*)
{
    s_RendererBindingRegistrations.push_back({type, bindingType});
}
const AnimationBindingRegistrar kRendererTestRegistrar = {&RecordRendererBinding};

// The bindings made with a recording registrar installed, for one test.
struct RendererBindingsScope
{
    // The registrar has to be installed before the bindings are created, because creation is when
    // they register and the recorder sees them.
    RendererBindingsScope()
    {
        s_RendererBindingRegistrations.clear();
        SetAnimationBindingRegistrar(&kRendererTestRegistrar);
        CreateRendererAnimationBindings();
    }
    // Undoes the constructor in reverse: the bindings go while the registrar is still installed,
    // and then the global pointer is reset for the next test.
    ~RendererBindingsScope()
    {
        DestroyRendererAnimationBindings();
        SetAnimationBindingRegistrar(nullptr);
    }
};
} // namespace

TEST_F(RendererFixture, VisibilityTellsListenersAroundTheGameObjectsMessages)
{
    RenderTestRenderer* renderer = Make("seen");
    std::vector<int> events;
    renderer->AddEventListener(&RecordRendererEvent, &events);
    renderer->BecameVisible();
    EXPECT_TRUE(renderer->IsVisibleInScene());
    renderer->BecameInvisible();
    EXPECT_FALSE(renderer->IsVisibleInScene());
    // Comparing whole vectors checks the order and also that each event came exactly once.
    EXPECT_EQ(events, (std::vector<int>{kRendererEventBecameVisible, kRendererEventBecameInvisible}));
    // The vector is local while the renderer lives until TearDown, so a listener left registered
    // could write to a dead vector.
    renderer->RemoveEventListener(&RecordRendererEvent, &events);
}

// The slot number is parsed from between the brackets. GenerateBinding sees no renderer and cannot
// know the slot count, so index 2 is accepted here and the range check falls to reading and
// writing.
TEST_F(RendererFixture, MaterialReferenceCurvesSwapSlotsThatExist)
{
    RendererMaterialReferenceBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Materials.Array.data[1]", false, generic)) << "float curves do not bind";
    EXPECT_FALSE(binding.GenerateBinding("m_Materials.Array.data[-1]", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Materials.Array.data[1", true, generic)) << "no closing bracket";
    ASSERT_TRUE(binding.GenerateBinding("m_Materials.Array.data[2]", true, generic));
    EXPECT_EQ(generic.attribute, 2u);
    RenderTestRenderer* renderer = Make("materials");
    renderer->SetMaterialCount(2);
    BoundCurve bound;
    bound.targetObject = renderer;
    EXPECT_EQ(binding.BindValue(*renderer, generic, bound), TypeOf<Material>());
    binding.SetPPtrValue(bound, 1234);
    EXPECT_EQ(binding.GetPPtrValue(bound), 0) << "slot 2 of two: nothing set, nothing read";
    // Redirects the bound curve to slot 1, the last of the two, without generating a new binding.
    bound.bindingData = 1;
    binding.SetPPtrValue(bound, 1234);
    EXPECT_EQ(renderer->GetMaterialID(1), 1234);
    EXPECT_EQ(binding.GetPPtrValue(bound), 1234);
}

TEST_F(RendererFixture, SortingOrderAndReceiveShadowsCurves)
{
    // Declared first so that the bindings exist for the whole test; the field binding fetched
    // below belongs to this scope.
    RendererBindingsScope scope;
    ASSERT_EQ(s_RendererBindingRegistrations.size(), 3u);
    EXPECT_EQ(s_RendererBindingRegistrations[0].second, kRendererMaterialBindingType);
    EXPECT_EQ(s_RendererBindingRegistrations[1].second, kRendererMaterialPropertyBindingType);
    EXPECT_EQ(s_RendererBindingRegistrations[2].second, kRendererFieldBindingType);
    GenericPropertyBinding& fields = *GetRendererFieldBinding();
    RenderTestRenderer* renderer = Make("sorted");
    BoundCurve bound;
    bound.targetObject = renderer;
    GenericBinding generic;
    ASSERT_TRUE(fields.GenerateBinding("m_SortingOrder", false, generic));
    EXPECT_EQ(generic.isIntCurve, 1);
    ASSERT_NE(fields.BindValue(*renderer, generic, bound), nullptr);
    // Values round to the nearest integer with halves going up, as floor(value + 0.5) does: -1.5
    // gives -1 and 2.5 gives 3. Rounding halves away from zero would give -2, and rounding them to
    // even would give 2.
    for (const auto& [value, stored] : {std::pair{-1.5f, -1}, std::pair{2.4f, 2}, std::pair{2.5f, 3}, std::pair{-2.6f, -3}})
    {
        fields.SetFloatValue(bound, value);
        EXPECT_EQ(renderer->GetSortingOrder(), stored) << value;
    }
    EXPECT_EQ(fields.GetFloatValue(bound), -3.0f);
    // Order -3 is stored as 0x8000 - 3 = 0x7FFD below layer 0's 0x8000, so the setter, not just
    // the field, was used.
    EXPECT_EQ(renderer->GetRenderData().sortingKey, 0x80007FFDu) << "the sort key follows";

    ASSERT_TRUE(fields.GenerateBinding("m_ReceiveShadows", false, generic));
    ASSERT_NE(fields.BindValue(*renderer, generic, bound), nullptr);
    fields.SetFloatValue(bound, 1.0f);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    // A value this close to zero counts as off. Reading returns exactly 0 because only the flag is
    // kept, not the curve's value.
    fields.SetFloatValue(bound, 0.0005f);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(fields.GetFloatValue(bound), 0.0f);
}

// The attribute word packs the masked name hash with a component number and a marker. Letters r,
// g, b, a set the colour bit while x, y, z, w do not, so .a and .w both name component 3 but give
// different words. No suffix means a float.
TEST_F(RendererFixture, MaterialPropertyCurvesNameAFloatOrOneComponent)
{
    RendererMaterialPropertyBinding binding;
    // The hash is cut to the name bits, which leaves the bits above free for the component and the
    // markers.
    const uint32_t color = GetPropertyNameHash("_Color") & kMaterialPropertyNameMask;
    struct Case
    {
        const char* attribute;
        bool isPPtrCurve;
        bool binds;
        uint32_t attributeWord;
    };
    const Case cases[] = {
        {"material._Color.r", false, true, color | kMaterialPropertyColorBit},
        {"material._Color.y", false, true, color | (1u << kMaterialPropertyComponentShift)},
        {"material._Color.a", false, true, color | (3u << kMaterialPropertyComponentShift) | kMaterialPropertyColorBit},
        {"material._Color.w", false, true, color | (3u << kMaterialPropertyComponentShift)},
        {"material._Color", false, true, color | kMaterialPropertyFloatBit},
        {"material._Color.q", false, false, 0},
        {"material._Color.rg", false, false, 0},
        {"material._Color.", false, false, 0},
        {"material._Color.r", true, false, 0},
        {"m_Color.r", false, false, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        EXPECT_EQ(binding.GenerateBinding(c.attribute, c.isPPtrCurve, generic), c.binds) << c.attribute;
        // The word is compared only after a successful call; a refused attribute makes no promise
        // about its output.
        if (c.binds)
            EXPECT_EQ(generic.attribute, c.attributeWord) << c.attribute;
    }
}

TEST_F(RendererFixture, MaterialPropertyCurvesWriteTheRendererSheetAndLeaveTheMaterialsAlone)
{
    RendererMaterialPropertyBinding binding;
    RenderTestRenderer* renderer = Make("animated look");
    // A material made by hand needs an instance ID before it goes into a slot, since slots name
    // their materials by ID.
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(0);
    const int32_t glow = InternPropertyName("_AnimGlow");
    const int32_t tint = InternPropertyName("_AnimTint");
    material->SetFloat(glow, 0.25f);
    material->SetColor(tint, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    renderer->SetMaterial(0, material);
    // The generic binding is dropped on return, so the bound curve has to carry all that later
    // reads and writes need.
    const auto bind = [&](const char* attribute)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(attribute, false, generic)) << attribute;
        BoundCurve bound;
        bound.targetObject = renderer;
        EXPECT_EQ(binding.BindValue(*renderer, generic, bound), TypeOf<NonObjectType::Float>()) << attribute;
        return bound;
    };
    const BoundCurve glowCurve = bind("material._AnimGlow");
    const BoundCurve tintBlue = bind("material._AnimTint.b");
    const BoundCurve unknown = bind("material._AnimNowhere.x");
    // BindValue replaces the name hash of the attribute with the number InternPropertyName gave,
    // which is what sheets are searched by.
    EXPECT_EQ(static_cast<uint32_t>(glowCurve.bindingData) & kMaterialPropertyNameMask, static_cast<uint32_t>(glow));

    // Without a renderer-wide sheet the materials answer, in material order; a property none has reads 0.
    EXPECT_EQ(binding.GetFloatValue(glowCurve), 0.25f);
    EXPECT_FLOAT_EQ(binding.GetFloatValue(tintBlue), 0.3f);
    EXPECT_EQ(binding.GetFloatValue(unknown), 0.0f);
    // Reading must not create a sheet as a side effect.
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);

    // Writing makes the renderer's own sheet; the material keeps its values.
    binding.SetFloatValue(glowCurve, 0.75f);
    binding.SetFloatValue(tintBlue, 0.5f);
    ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(binding.GetFloatValue(glowCurve), 0.75f);
    EXPECT_FLOAT_EQ(binding.GetFloatValue(tintBlue), 0.5f);
    const int tintIndex = sheet->FindVectorPropertyIndex(tint);
    ASSERT_GE(tintIndex, 0);
    float vector[4];
    sheet->GetVector(tintIndex, vector);
    // The material's red is 0.1, but writing only blue does not copy the other components from it;
    // they stay 0 until their own curves write them.
    EXPECT_EQ(vector[0], 0.0f) << "a new vector starts from zero";
    EXPECT_NE(sheet->GetDescriptor(tintIndex) & ShaderPropertySheet::kGammaFlag, 0u) << "named by a colour letter";
    EXPECT_EQ(material->GetFloat(glow), 0.25f);
    EXPECT_NE(sheet->GetValueHash(), 0u);

    // A sheet another holder shares is copied before the write; the holder keeps its snapshot.
    sheet->AddRef();
    // The extra reference makes the sheet shared, so the renderer writes 1.0 into a copy and lets
    // go of the original. That leaves 0.75 in the old sheet and the test's reference as its only
    // one.
    binding.SetFloatValue(glowCurve, 1.0f);
    ASSERT_NE(renderer->GetCustomProperties(), sheet);
    EXPECT_EQ(sheet->GetFloat(sheet->FindPropertyIndex(kShaderPropFloat, glow)), 0.75f);
    EXPECT_EQ(binding.GetFloatValue(glowCurve), 1.0f);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Release();

    // The renderer lives until TearDown, so its slots are emptied before the material they name is
    // destroyed.
    renderer->SetMaterialCount(0);
    DestroyObjectWithRules(material, true);
}

// Records the emission colours handed to the realtime GI runtime.
class RendererEmissionRecordingGI final : public StandInEnlighten
{
public:
    bool UpdateRendererEmissiveColor(Renderer* renderer, const ColorRGBAf& color) override
    {
        // The colour is copied, so later writes to the sheet do not alter what was recorded.
        updates.push_back({renderer, color});
        return true;
    }
    std::vector<std::pair<Renderer*, ColorRGBAf>> updates;
};

// Blue is the one component whose write sends the colour on, and only with a realtime lightmap
// index set. Red written before blue is included in that update, while a red written alone waits
// for the next blue.
TEST_F(RendererFixture, AnAnimatedEmissionBlueRecoloursTheRealtimeGIOfALightmappedRenderer)
{
    RendererEmissionRecordingGI gi;
    SetEnlightenRuntimeManager(&gi);
    struct Restore
    {
        // Runs before gi is destroyed, as locals go in reverse order, and also when an ASSERT
        // leaves the test early. The global pointer therefore never outlives the recorder.
        ~Restore() { SetEnlightenRuntimeManager(nullptr); }
    } restore;
    RendererMaterialPropertyBinding binding;
    RenderTestRenderer* renderer = Make("glowing");
    const auto bind = [&](const char* attribute)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(attribute, false, generic)) << attribute;
        BoundCurve bound;
        bound.targetObject = renderer;
        binding.BindValue(*renderer, generic, bound);
        return bound;
    };
    const BoundCurve red = bind("material._EmissionColor.r");
    const BoundCurve blue = bind("material._EmissionColor.b");
    const BoundCurve otherBlue = bind("material._GlowColor.b");

    binding.SetFloatValue(blue, 0.5f);
    EXPECT_TRUE(gi.updates.empty()) << "no realtime lightmap";
    renderer->GetRenderDataForWriting().lightmapIndexDynamic = 3;
    binding.SetFloatValue(red, 0.25f);
    binding.SetFloatValue(otherBlue, 1.0f);
    EXPECT_TRUE(gi.updates.empty()) << "only the emission colour's blue";
    // The sheet now holds red 0.25 and blue 0.75, with alpha still at its initial 0, and this
    // single write sends all of them.
    binding.SetFloatValue(blue, 0.75f);
    // Stops the test on a wrong count, since the lines below index the first record.
    ASSERT_EQ(gi.updates.size(), 1u);
    EXPECT_EQ(gi.updates[0].first, renderer);
    EXPECT_EQ(gi.updates[0].second.r, 0.25f) << "the whole colour as the sheet holds it";
    EXPECT_EQ(gi.updates[0].second.b, 0.75f);
    EXPECT_EQ(gi.updates[0].second.a, 0.0f);
}
