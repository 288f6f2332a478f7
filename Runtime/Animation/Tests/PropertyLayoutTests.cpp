// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Each test starts from a fresh object with a Transform at index 0 and an AnimatedTestComponent at
// index 1, and compares what a BoundCurve reads and writes with the component's own fields.
class PropertyLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order of the names fixes the component indices that the unchecked casts here and in
        // Root() depend on; the null ends the list.
        m_Object = CreateGameObjectWithComponents("Animated", "Transform", "AnimatedTestComponent", nullptr);
        m_Component = static_cast<AnimatedTestComponent*>(m_Object->GetComponentAtIndex(1));
    }
    void TearDown() override { DestroyGameObjectHierarchy(*m_Object); }

    Transform& Root() { return static_cast<Transform&>(*m_Object->GetComponentAtIndex(0)); }
    // Names become a GenericBinding, which is then resolved against the root transform; the empty
    // path stands for the root itself. Returns null when the attribute does not bind.
    const Type* Bind(const char* attribute, BoundCurve& bound)
    {
        GenericBinding binding;
        m_Cache.CreateGenericBinding("", TypeOf<AnimatedTestComponent>(), 0, attribute, false, binding);
        return m_Cache.BindCurve(binding, Root(), bound);
    }

    AnimationBindingCache m_Cache;
    GameObject* m_Object = nullptr;
    AnimatedTestComponent* m_Component = nullptr;
};
} // namespace

TEST_F(PropertyLayoutTest, FieldsBindByTheirDottedNamesAndKinds)
{
    // Rows with a null type are names that must not bind, so their offset is never read. m_Tint.a
    // lies 12 bytes into the colour, past three 4-byte floats.
    const struct
    {
        const char* attribute;
        const Type* type;
        int32_t kind;
        size_t offset;
    } cases[] = {
        {"m_Speed", TypeOf<NonObjectType::Float>(), kBoundFloat, offsetof(AnimatedTestComponent, m_Speed)},
        {"m_Tint.r", TypeOf<NonObjectType::Float>(), kBoundFloat, offsetof(AnimatedTestComponent, m_Tint)},
        {"m_Tint.a", TypeOf<NonObjectType::Float>(), kBoundFloat, offsetof(AnimatedTestComponent, m_Tint) + 12},
        {"m_Count", TypeOf<NonObjectType::Int>(), kBoundInt, offsetof(AnimatedTestComponent, m_Count)},
        {"m_Toggle", TypeOf<NonObjectType::Bool>(), kBoundBool, offsetof(AnimatedTestComponent, m_Toggle)},
        // Marked nodes get no entry; their children are visited but inherit the mark from the type tree build.
        {"m_Hidden.x", nullptr, 0, 0},
        {"m_Byte", nullptr, 0, 0},
        {"m_Skipped", nullptr, 0, 0},
        {"m_Tint", nullptr, 0, 0},
        {"m_Unknown", nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(Bind(c.attribute, bound), c.type) << c.attribute;
        // Checked for unbound rows too: a failed bind has to leave kind 0 and a null address in
        // the curve.
        EXPECT_EQ(bound.kind, c.kind) << c.attribute;
        if (c.type != nullptr)
        {
            EXPECT_EQ(bound.valueAddress, reinterpret_cast<uint8_t*>(m_Component) + c.offset) << c.attribute;
            EXPECT_EQ(bound.targetObject, m_Component);
        }
        else
            EXPECT_EQ(bound.valueAddress, nullptr) << c.attribute;
    }
}

TEST_F(PropertyLayoutTest, BoundValuesAreWrittenByTheirKind)
{
    BoundCurve count;
    ASSERT_NE(Bind("m_Count", count), nullptr);
    // Integers round to the nearest value, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    // Truncation would fail on -0.6, and rounding down after adding 0.5 would fail on -2.5.
    const struct
    {
        float value;
        int32_t stored;
    } ints[] = {{2.5f, 3}, {-0.6f, -1}, {-2.2f, -2}, {-2.5f, -3}, {-3.0f, -3}};
    for (const auto& c : ints)
    {
        // 100 is none of the expected results, so every write is a change and returns true.
        // Without the reset, -3.0 would find the -3 left by -2.5 and return false.
        m_Component->m_Count = 100;
        EXPECT_TRUE(SetBoundFloatValue(count, c.value)) << c.value;
        EXPECT_EQ(m_Component->m_Count, c.stored) << c.value;
        EXPECT_EQ(GetBoundFloatValue(count), static_cast<float>(c.stored));
    }
    EXPECT_FALSE(SetBoundFloatValue(count, -3.0f)) << "the same value again";

    BoundCurve toggle;
    ASSERT_NE(Bind("m_Toggle", toggle), nullptr);
    m_Component->m_Toggle = 1;
    // Values close to zero count as off and the sign does not matter: 0.0005 clears the flag,
    // -0.002 sets it. The field starts at 1 so that the first write changes it.
    EXPECT_TRUE(SetBoundFloatValue(toggle, 0.0005f));
    EXPECT_EQ(m_Component->m_Toggle, 0);
    EXPECT_TRUE(SetBoundFloatValue(toggle, -0.002f));
    EXPECT_EQ(m_Component->m_Toggle, 1);
    EXPECT_EQ(GetBoundFloatValue(toggle), 1.0f);

    BoundCurve tint;
    ASSERT_NE(Bind("m_Tint.g", tint), nullptr);
    EXPECT_TRUE(SetBoundFloatValue(tint, 0.25f));
    EXPECT_EQ(m_Component->m_Tint.g, 0.25f);
    EXPECT_FALSE(SetBoundFloatValue(tint, 0.25f));
}

TEST_F(PropertyLayoutTest, ActiveFlagIsWrittenThroughTheGameObject)
{
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    static_cast<Transform&>(*child->GetComponentAtIndex(0)).SetParent(&Root(), false);
    GenericBinding binding;
    m_Cache.CreateGenericBinding("Child", TypeOf<GameObject>(), 0, "m_IsActive", false, binding);
    BoundCurve bound;
    ASSERT_NE(m_Cache.BindCurve(binding, static_cast<Transform&>(*child->GetComponentAtIndex(0)), bound), nullptr);
    // The result is false although the state does change, so for this binding it says nothing
    // about a change; IsSelfActive shows the effect.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.0f));
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_EQ(GetBoundFloatValue(bound), 0.0f);
    SetBoundFloatValue(bound, 1.0f);
    EXPECT_TRUE(child->IsSelfActive());
}

TEST(PropertyLayoutKinds, MarkedNodesAreSkippedButTheirOwnChildrenAreNot)
{
    TypeTree tree(kMemTempAlloc);
    // UInt8 counts as a bool only with flag 0x100, and 0x00800000 rules out even a float. Kind 0
    // means not animatable.
    const struct
    {
        const char* type;
        int32_t metaFlag;
        int32_t kind;
    } cases[] = {
        {"float", 0, kBoundFloat}, {"bool", 0, kBoundBool}, {"UInt8", 0x100, kBoundBool}, {"UInt8", 0, 0}, {"int", 0, kBoundInt},
        {"float", 0x00800000, 0},  {"double", 0, 0},        {"Vector3f", 0, 0},
    };
    for (const auto& c : cases)
    {
        TypeTreeIterator node = tree.AddChildNode(tree.Root());
        tree.SetType(node, c.type);
        tree.SetName(node, "field");
        tree.EditNode(node).m_MetaFlag = c.metaFlag;
        EXPECT_EQ(AnimatableValueKind(node), c.kind) << c.type << " " << c.metaFlag;
    }
    // A child stored without the mark under a marked node is animatable.
    TypeTreeIterator marked = tree.AddChildNode(tree.Root());
    tree.SetType(marked, "float");
    tree.EditNode(marked).m_MetaFlag = 0x00800000;
    // The kind comes from the node's own type and flag, without a look at its parent. m_Hidden.x
    // fails to bind in the test above because the type tree build passes the mark down.
    TypeTreeIterator child = tree.AddChildNode(marked);
    tree.SetType(child, "float");
    EXPECT_EQ(AnimatableValueKind(marked), 0);
    EXPECT_EQ(AnimatableValueKind(child), kBoundFloat);
}
