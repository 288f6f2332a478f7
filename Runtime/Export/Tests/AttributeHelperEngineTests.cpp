// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The attribute queries the engine makes of script classes (KorvaEngine.AttributeHelperEngine), as the engine
// reaches them through ManagedAttributeManager, and the component rules they feed.
#include "Managed/KorvaEngine/CoreModule/Attributes.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Tests/EngineApiTestWorld.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace EngineApiTests
{
namespace
{
using KorvaEngine::AttributeHelperEngine;

// Builds on the engine test world, whose script classes (Solo, NeedsOther, Ordered and others) the
// tests refer to by name. ScriptType gives the managed type object that the attribute helper
// takes; Script gives the class that the native side takes.
class AttributeHelperEngineTest : public EngineApiTest
{
protected:
    // The array stores references, so the element's address is the address of a slot, which is
    // read once more to reach the object.
    static VelmirObject* At(VelmirArray* array, uintptr_t index)
    {
        return *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), index));
    }
    // A null text builds an attribute that holds a null value. Any other text is turned into a new
    // managed string on each call, so two attributes made from "x" hold different string objects.
    static KorvaEngine::ParameterDefaultValue* DefaultValue(const char* text)
    {
        auto* value = static_cast<KorvaEngine::ParameterDefaultValue*>(
            ScriptingInstantiateObject(KorvaEngine::GetCoreModuleClasses().parameterDefaultValue));
        value->Construct(text != nullptr ? VelmirStringNew(text) : nullptr);
        return value;
    }
    // The script classes of the components of the game object, in order, after its transform.
    std::vector<ScriptingClassPtr> ScriptClassesOf(GameObject& gameObject) const
    {
        std::vector<ScriptingClassPtr> classes;
        // Index 0 is skipped because it is the transform. The rest are read through their script
        // wrappers, which are created when a component has none yet.
        for (int i = 1; i < gameObject.GetComponentCount(); ++i)
            classes.push_back(ScriptingObjectGetClass(GetOrCreateScriptingWrapper(gameObject.GetComponentAtIndex(i))));
        return classes;
    }
};
} // namespace

TEST_F(AttributeHelperEngineTest, SingleInstanceQueryReturnsTheClassNearestTheBehaviourBase)
{
    // Solo is answered with SoloBase, the class that the single-instance rule is counted against,
    // so instances of different classes derived from SoloBase would share one limit.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ScriptType("Solo")), ScriptType("SoloBase"));
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ScriptType("SoloBase")), ScriptType("SoloBase"));
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ScriptType("Mover")), nullptr);
    // A null type gives null, as does a class without the rule.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);
}

TEST_F(AttributeHelperEngineTest, RequiredComponentsKeepAllThreeEntriesOnlyDirectlyOnTheBehaviourBase)
{
    VelmirArray* direct = AttributeHelperEngine::GetRequiredComponents(ScriptType("NeedsOther"));
    ASSERT_NE(direct, nullptr);
    // The array keeps a fixed length of three with unused entries left null, so a caller must skip
    // nulls and cannot take the length as the number of required classes.
    ASSERT_EQ(VelmirArrayGetLength(direct), 3u);
    EXPECT_EQ(At(direct, 0), ScriptType("Other"));
    EXPECT_EQ(At(direct, 1), nullptr);
    EXPECT_EQ(At(direct, 2), nullptr);

    // One level further down: the non-null entries only.
    VelmirArray* deeper = AttributeHelperEngine::GetRequiredComponents(ScriptType("NeedsMover"));
    ASSERT_NE(deeper, nullptr);
    // Here the length is the true count: one required class, one entry.
    ASSERT_EQ(VelmirArrayGetLength(deeper), 1u);
    EXPECT_EQ(At(deeper, 0), ScriptType("Mover"));
}

TEST_F(AttributeHelperEngineTest, AClassWithoutAttributesGivesTheEmptyAnswers)
{
    // Runs the same checks on a class without attributes and on a null type. The cast gives both
    // list entries the same type, which the braced list needs for its element type to be deduced.
    for (VelmirObject* type : {ScriptType("Mover"), static_cast<VelmirObject*>(nullptr)})
    {
        // The answer is a null array, not an array of length 0, so callers must test for null
        // before reading a length.
        EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(type), nullptr);
        EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(type));
        EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(type), 0);
    }
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(ScriptType("EditorScript")));
}

TEST_F(AttributeHelperEngineTest, TheExecutionOrderIsInheritedFromABaseClass)
{
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(ScriptType("Ordered")), 5);
    // OrderedChild gets its 5 from its base class; the direct lookup below finds no such attribute
    // on OrderedChild itself.
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(ScriptType("OrderedChild")), 5);
    // The other queries read declarations without inheritance.
    EXPECT_EQ(AttributeHelperEngine::GetFirstAttributeOfType(Script("OrderedChild"),
                                                             KorvaEngine::GetCoreModuleClasses().defaultExecutionOrder, false),
              nullptr);
}

TEST_F(AttributeHelperEngineTest, TheEngineAsksThroughTheManagedAttributeManager)
{
    const ManagedAttributeManager& attributes = GetManagedAttributeManager();
    // The manager takes and returns script classes, where the helper works on type objects, so
    // this also covers the conversion in both directions.
    EXPECT_EQ(attributes.GetParentTypeDisallowingMultipleInclusion(Script("Solo")), Script("SoloBase"));
    // All three entries arrive on the native side, the two null ones included.
    EXPECT_EQ(ScriptingArrayLength(attributes.GetRequiredComponents(Script("NeedsOther"))), 3u);
    EXPECT_EQ(attributes.GetDefaultExecutionOrderFor(Script("OrderedChild")), 5);
    EXPECT_EQ(attributes.GetDefaultExecutionOrderFor(Script("Mover")), 0);
    // A query that raises answers 0 (the exception is logged).
    LogCapture log;
    // The capture must exist before this query, because the exception's text is logged while the
    // query runs. The 0 is the same answer as for a class without the attribute, so only the log
    // tells the two cases apart.
    EXPECT_EQ(attributes.GetDefaultExecutionOrderFor(Script("BrokenOrder")), 0);
    EXPECT_TRUE(log.Contains("broken order"));
}

TEST_F(AttributeHelperEngineTest, ParameterDefaultValueEqualityAndHash)
{
    KorvaEngine::ParameterDefaultValue* a = DefaultValue("x");
    KorvaEngine::ParameterDefaultValue* sameText = DefaultValue("x");
    KorvaEngine::ParameterDefaultValue* otherText = DefaultValue("y");
    KorvaEngine::ParameterDefaultValue* empty = DefaultValue(nullptr);
    KorvaEngine::ParameterDefaultValue* alsoEmpty = DefaultValue(nullptr);
    // The two strings are separate objects with equal text, so this holds only if the values are
    // compared by content.
    EXPECT_TRUE(a->Equals(sameText));
    EXPECT_FALSE(a->Equals(otherText));
    EXPECT_FALSE(a->Equals(empty));
    EXPECT_TRUE(empty->Equals(alsoEmpty));
    // The null value is tested on both sides of the comparison: as the argument above and as the
    // receiver here.
    EXPECT_FALSE(empty->Equals(a));
    EXPECT_FALSE(a->Equals(VelmirStringNew("x"))); // not the attribute class
    EXPECT_FALSE(a->Equals(nullptr));
    // Attributes that compare equal must give equal hash codes. The next check only needs the hash
    // of a null value to be computable and stable.
    EXPECT_EQ(a->GetHashCode(), sameText->GetHashCode());
    EXPECT_EQ(empty->GetHashCode(), empty->GetHashCode());
}

TEST_F(AttributeHelperEngineTest, AddingScriptComponentsByTypeRunsTheRules)
{
    auto* gameObject = static_cast<KorvaEngine::GameObject*>(Wrap<KorvaEngine::GameObject>(MakeGameObject("Rules")));
    // The wrapper's m_CachedPtr leads to the native game object, whose component list shows what
    // was really added.
    GameObject& native = *static_cast<GameObject*>(gameObject->m_CachedPtr);

    // The required class first, then the one that needs it (a required script class needs its script asset).
    ASSERT_NE(CreateScriptAssetForClass(Script("Other")), nullptr);
    ASSERT_NE(gameObject->AddComponent(ScriptType("NeedsOther")), nullptr);
    // One AddComponent call added two components. The required class stands before the one that
    // needs it, so it already exists when NeedsOther is added.
    EXPECT_EQ(ScriptClassesOf(native), (std::vector<ScriptingClassPtr>{Script("Other"), Script("NeedsOther")}));

    // A second single-instance component is refused with the rule's message.
    ASSERT_NE(gameObject->AddComponent(ScriptType("Solo")), nullptr);
    // Created after the first Solo was added, so the captured text comes from the refused second
    // add.
    LogCapture log;
    EXPECT_EQ(gameObject->AddComponent(ScriptType("Solo")), nullptr);
    // The message names two classes: Solo, the one being added and already present, and SoloBase,
    // the class that carries the limit.
    EXPECT_TRUE(log.Contains("Can't add 'Solo' to Rules because a 'Solo' is already added to the game object!\nA GameObject "
                             "can only contain one 'SoloBase' component."));
    // The three are Other, NeedsOther and the first Solo; the refused add left nothing behind.
    EXPECT_EQ(ScriptClassesOf(native).size(), 3u);
}
} // namespace EngineApiTests
