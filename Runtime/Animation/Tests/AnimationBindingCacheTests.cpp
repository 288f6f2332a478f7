// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Checks how the binding cache turns a path, type and attribute name into a GenericBinding, and
// that into a BoundCurve on a live object. Most tests go through both stages, CreateGenericBinding
// and then BindCurve, and look at the result of each. The custom bindings all read and write one
// static float, so a write through a bound curve can be seen there; SetUp resets it, which keeps
// the tests independent.
float s_BindingCacheTestValue = 0.0f;
float BindingCacheTestGet(Object&)
{
    return s_BindingCacheTestValue;
}
// Ignores the object, so the stored value proves only that the call arrived; which object was
// bound has to be checked through targetObject.
void BindingCacheTestSet(Object&, float value)
{
    s_BindingCacheTestValue = value;
}

// A fresh cache per test (the process's cache keeps what is registered into it), and a parent with one child.
class AnimationBindingCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_BindingCacheTestValue = 0.0f;
        m_Parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
        m_Child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
        Of(m_Child).SetParent(&Of(m_Parent), false);
    }
    // Takes the child along, since SetUp placed it under the parent.
    void TearDown() override { DestroyGameObjectHierarchy(*m_Parent); }

    // Index 0 is the Transform because the fixture's game objects are created with that component
    // alone.
    static Transform& Of(GameObject* gameObject) { return static_cast<Transform&>(*gameObject->GetComponentAtIndex(0)); }

    // The order of the names matters: each takes the next index, so in {"m_Shared", "m_Own"} the
    // second has index 1, which a bound curve later carries in bindingData. The cache keeps a
    // pointer to the registered binding, so the returned object must stay alive as long as the
    // cache may use it.
    GenericPropertyBinding MakeBinding(std::initializer_list<const char*> names)
    {
        GenericPropertyBinding binding;
        for (const char* name : names)
            binding.RegisterProperty(name, TypeOf<NonObjectType::Float>(), &BindingCacheTestGet, &BindingCacheTestSet, false);
        return binding;
    }

    AnimationBindingCache m_Cache;
    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
};
} // namespace

TEST_F(AnimationBindingCacheTest, ActiveFlagBindsOnChildrenOnly)
{
    GenericBinding root;
    m_Cache.CreateGenericBinding("", TypeOf<GameObject>(), 0, "m_IsActive", false, root);
    BoundCurve bound;
    // The empty path stands for the animated root itself. Its active flag is refused although the
    // target exists, and the bound curve comes back with no target.
    EXPECT_EQ(m_Cache.BindCurve(root, Of(m_Parent), bound), nullptr);
    EXPECT_EQ(bound.targetObject, nullptr);

    GenericBinding child;
    m_Cache.CreateGenericBinding("Child", TypeOf<GameObject>(), 0, "m_IsActive", false, child);
    EXPECT_EQ(m_Cache.BindCurve(child, Of(m_Child), bound), TypeOf<NonObjectType::Bool>());
    // The flag is recognised by its kind and has no valueAddress, so code using a bound curve must
    // look at the kind before it touches the address.
    EXPECT_EQ(bound.kind, kBoundGameObjectActive);
    EXPECT_EQ(bound.targetObject, m_Child);
    EXPECT_EQ(bound.valueAddress, nullptr);
}

TEST_F(AnimationBindingCacheTest, AnimatorCurvesNamingAMuscleBecomeMuscleBindings)
{
    const Type* animator = GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID);
    GenericBinding muscle;
    m_Cache.CreateGenericBinding("", animator, 0, "RootQ.w", false, muscle);
    EXPECT_EQ(muscle.customType, kBoundMuscle);
    // A muscle curve stores a small index where other curves store the hash of the name: "RootQ.w"
    // gives 13, while "Speed" below, which names no muscle, keeps its hash.
    EXPECT_EQ(muscle.attribute, 13u);
    EXPECT_TRUE(IsMuscleBinding(muscle));

    GenericBinding parameter;
    m_Cache.CreateGenericBinding("", animator, 0, "Speed", false, parameter);
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_EQ(parameter.attribute, AnimationBindingHash("Speed"));
    EXPECT_FALSE(IsMuscleBinding(parameter));
    BoundCurve bound;
    // A parameter curve gets a value type but no target object. Success is therefore told by the
    // returned type, and a null targetObject alone does not mean failure.
    EXPECT_EQ(m_Cache.BindCurve(parameter, Of(m_Parent), bound), TypeOf<NonObjectType::Float>());
    EXPECT_EQ(bound.targetObject, nullptr);
}

TEST_F(AnimationBindingCacheTest, CustomBindingsOfBaseClassesAreAskedInRegistrationOrder)
{
    GenericPropertyBinding onComponent = MakeBinding({"m_Shared"});
    GenericPropertyBinding onTransform = MakeBinding({"m_Shared", "m_Own"});
    // With the base class registered first, two possible rules give different answers for
    // "m_Shared" on a Transform: registration order gives 21, the closest class would give 22.
    m_Cache.RegisterBinding(TypeOf<Component>(), 21, &onComponent);
    m_Cache.RegisterBinding(TypeOf<Transform>(), 22, &onTransform);
    const struct
    {
        const Type* type;
        const char* attribute;
        uint8_t customType;
    } cases[] = {
        {TypeOf<Transform>(), "m_Shared", 21}, // both accept: the first registered serves it
        {TypeOf<Transform>(), "m_Own", 22},
        {TypeOf<Component>(), "m_Own", 0}, // a binding of a subclass is not asked for its base
        {TypeOf<GameObject>(), "m_Shared", 0},
    };
    for (const auto& c : cases)
    {
        GenericBinding binding;
        // A customType of 0 means that no custom binding took the attribute.
        m_Cache.CreateGenericBinding("", c.type, 0, c.attribute, false, binding);
        EXPECT_EQ(binding.customType, c.customType) << c.type->className << " " << c.attribute;
    }

    // The bound curve reaches the value through the binding that served it.
    GenericBinding own;
    m_Cache.CreateGenericBinding("", TypeOf<Transform>(), 0, "m_Own", false, own);
    BoundCurve bound;
    Transform& transform = Of(m_Parent);
    ASSERT_EQ(m_Cache.BindCurve(own, transform, bound), TypeOf<NonObjectType::Float>());
    EXPECT_EQ(bound.kind, 22);
    EXPECT_EQ(bound.customBinding, &onTransform);
    EXPECT_EQ(bound.targetObject, &transform);
    // The index of "m_Own" within onTransform, where "m_Shared" is 0. The write below goes through
    // that binding to BindingCacheTestSet, which leaves 2.5 in the static.
    EXPECT_EQ(bound.bindingData, 1);
    bound.customBinding->SetFloatValue(bound, 2.5f);
    EXPECT_EQ(s_BindingCacheTestValue, 2.5f);
}

TEST_F(AnimationBindingCacheTest, IndicesOutsideTheBindingTableNeitherRegisterNorBind)
{
    GenericPropertyBinding binding = MakeBinding({"m_Value"});
    {
        LogCapture log;
        // The table size is 38 and the last index 37, so this is the first index past the end.
        m_Cache.RegisterBinding(TypeOf<Transform>(), kCustomBindingTableSize, &binding);
        EXPECT_TRUE(log.Contains(
            "Animation binding index 38 for 'Transform' is outside the binding table (0 to 37); it is not registered"))
            << log.Text();
    }
    GenericBinding generic;
    m_Cache.CreateGenericBinding("", TypeOf<Transform>(), 0, "m_Value", false, generic);
    // The refused registration left nothing behind: the attribute finds no custom binding.
    EXPECT_EQ(generic.customType, 0);

    // A stored customType the table cannot hold (any byte may be stored) binds nothing.
    m_Cache.RegisterBinding(TypeOf<Transform>(), 37, &binding);
    generic.customType = 200;
    BoundCurve bound;
    EXPECT_EQ(m_Cache.BindCurve(generic, Of(m_Parent), bound), nullptr);
    EXPECT_EQ(m_Cache.BindPPtrCurve(generic, Of(m_Parent), bound), nullptr);
    // Only customType differs from the refused attempts above, so index 200 was the cause and not
    // the attribute or the target. It also shows that 37, the last index, is usable.
    generic.customType = 37;
    EXPECT_NE(m_Cache.BindCurve(generic, Of(m_Parent), bound), nullptr);
}

TEST_F(AnimationBindingCacheTest, TheRegistrarRoutesIntoTheProcessCache)
{
    ASSERT_NE(GetAnimationBindingCache(), nullptr);
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    ASSERT_NE(registrar, nullptr);
    // A test-only class, so the process cache's other users see nothing new.
    static GenericPropertyBinding s_ProbeBinding = MakeBinding({"m_ProbeValue"});
    // The process cache outlives this test and keeps the pointer, which is why the binding is
    // static; a local one would leave the pointer dangling.
    registrar->registerBinding(TypeOf<MotionUserProbe>(), 30, &s_ProbeBinding);
    GenericBinding binding;
    // Read back from the process cache itself and not through the registrar, which shows where the
    // registration went.
    GetAnimationBindingCache()->CreateGenericBinding("", TypeOf<MotionUserProbe>(), 0, "m_ProbeValue", false, binding);
    EXPECT_EQ(binding.customType, 30);
}

TEST(AnimationBindingCacheTransform, TransformBindingsCarryTheAttributeCode)
{
    GenericBinding binding;
    CreateTransformBinding("a/b", kTransformAttributeEuler, binding);
    EXPECT_EQ(binding.path, AnimationBindingHash("a/b"));
    // The path is hashed, but the attribute is the plain code of kTransformAttributeEuler. The
    // equal number in typeID belongs to a separate field.
    EXPECT_EQ(binding.attribute, 4u);
    EXPECT_EQ(binding.typeID, 4);
    EXPECT_EQ(binding.customType, 0);
    EXPECT_EQ(binding.script, 0);
}
