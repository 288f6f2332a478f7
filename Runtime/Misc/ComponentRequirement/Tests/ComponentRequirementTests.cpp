// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/ComponentRequirement/ComponentRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks the relation tables through their public queries, using the test world's classes and
// modules: inherited requirements, module pairs, sorting, conflicts and multiple instances. The
// tables are process-wide and built by the first query, so the tests share one build and must not
// depend on their order. Relations of the test program itself, such as fire against water, stand
// in for cases that the built-in lists leave empty.
bool Contains(const dynamic_array<const Type*>& types, const Type* type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

const Type* ByName(const char* name)
{
    return GetTypeRegistry().FindTypeByName(name);
}
} // namespace

TEST(ComponentRequirement, FixedRequirementsReachTheListedClassAndItsSubclasses)
{
    struct Case
    {
        const Type* type;
        const Type* required;
    };
    const Case cases[] = {
        {TypeOf<TestGUILayer>(), TypeOf<TestCamera>()},
        {TypeOf<TestRenderer>(), ByName("Transform")},
        {TypeOf<TestMeshRenderer>(), ByName("Transform")},
        {TypeOf<TestLight>(), ByName("Transform")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        // Stops here if the name lookup failed, since a null class would make the comparison below
        // meaningless.
        ASSERT_NE(c.required, nullptr);
        const dynamic_array<const Type*>& required = FindRequiredComponentTypes(c.type);
        // The exact size also catches duplicates, which a mere search for the class would let
        // through.
        ASSERT_EQ(required.size(), 1u);
        EXPECT_EQ(required[0], c.required);
    }
}

TEST(ComponentRequirement, ModulePairsAddTheirRequirements)
{
    EXPECT_TRUE(Contains(FindRequiredComponentTypes(TypeOf<TestChainA>()), TypeOf<TestChainB>()));
    EXPECT_TRUE(Contains(FindRequiredComponentTypes(TypeOf<TestChainB>()), TypeOf<TestChainC>()));
    // The chain is not followed: A lists B and B lists C, while C, at the end, has an empty array.
    EXPECT_TRUE(FindRequiredComponentTypes(TypeOf<TestChainC>()).empty());
}

TEST(ComponentRequirement, ArraysAreSortedByAddressWithoutDuplicates)
{
    const dynamic_array<const Type*>& required = FindRequiredComponentTypes(TypeOf<TestSteam>());
    // Two requirements are the least that can show an ordering. The expected order is by address,
    // so the test checks sortedness and membership instead of fixed positions.
    ASSERT_EQ(required.size(), 2u);
    EXPECT_TRUE(std::is_sorted(required.begin(), required.end(), std::less<const Type*>()));
    EXPECT_TRUE(Contains(required, TypeOf<TestFire>()));
    EXPECT_TRUE(Contains(required, TypeOf<TestWater>()));
}

TEST(ComponentRequirement, UnknownClassGetsAnEmptyEntry)
{
    EXPECT_TRUE(FindRequiredComponentTypes(TypeOf<TestThing>()).empty());
    EXPECT_TRUE(FindConflictingComponentTypes(TypeOf<TestThing>()).empty());
}

TEST(ComponentRequirement, BuiltinConflictsAllNameAbsentClasses)
{
    // An empty array is the right answer for a listed class too, because a pair with a null name
    // is dropped while the tables are built.
    EXPECT_TRUE(FindConflictingComponentTypes(TypeOf<TestRigidbody>()).empty());
    EXPECT_TRUE(FindConflictingComponentTypes(TypeOf<TestMeshFilter>()).empty());
    // The conflict the test program adds reaches the subclasses of the listed class.
    EXPECT_TRUE(Contains(FindConflictingComponentTypes(TypeOf<TestFire>()), TypeOf<TestWater>()));
    EXPECT_TRUE(Contains(FindConflictingComponentTypes(TypeOf<TestDeepWater>()), TypeOf<TestFire>()));
}

TEST(ComponentRequirement, MultipleInstancesOnlyForTheListedClasses)
{
    EXPECT_TRUE(AllowsMultipleComponentInstances(TypeOf<TestBoxCollider>()));
    EXPECT_TRUE(AllowsMultipleComponentInstances(ByName("ScriptBehaviour")));
    EXPECT_FALSE(AllowsMultipleComponentInstances(TypeOf<TestMeshFilter>()));
    EXPECT_FALSE(AllowsMultipleComponentInstances(TypeOf<TestCamera>()));
}

TEST(ComponentRequirement, ListsCannotChangeOnceBuilt)
{
    // Forces the build, so the test also works when it runs first or alone.
    FindRequiredComponentTypes(TypeOf<TestCamera>());
    LogCapture log;
    // Null would normally restore the built-in lists; here the call must log and leave everything
    // as it was.
    SetComponentRelationLists(nullptr);
    EXPECT_TRUE(log.Contains("The component relation tables are already built"));
    // The built-in conflicts name absent classes, so finding this one shows that the test
    // program's tables are still in use.
    EXPECT_TRUE(Contains(FindConflictingComponentTypes(TypeOf<TestFire>()), TypeOf<TestWater>()));
}
