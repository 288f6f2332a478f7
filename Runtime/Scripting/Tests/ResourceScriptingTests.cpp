// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ResourceScripting.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace ScriptingManagerTests
{
namespace
{
// A scripting manager with its class maps, a resource manager holding "texts/intro" (a text asset) and
// "prefabs/ship" (a text asset, then a game object with a transform).
class ResourceScriptingTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        UseStandardAssemblyList(*m_Manager);
        {
            // The inner block limits the capture to the loading; messages from the rest of SetUp
            // are not swallowed.
            LogCapture log;
            m_Manager->AwakeAfterLoad(0);
        }
        // The objects come before the stored bytes, which refer to them by instance ID.
        m_Intro = MakeTextAsset();
        m_ShipNotes = MakeTextAsset();
        m_Ship = static_cast<GameObject*>(
            Object::CreateByType(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_ShipTransform = static_cast<Transform*>(
            Object::CreateByType(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Links the transform to the game object, which is how a search for a Transform under the
        // game object's path can succeed.
        m_Ship->AddComponentNoAwake(m_ShipTransform);

        m_Resources = static_cast<ResourceManager*>(
            Object::CreateByType(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerResource, m_Resources);
        ExpectedBytes stored;
        // The bytes start with the number of path and object pairs, 3, followed by the pairs in
        // path order. "prefabs/ship" appears twice, so a path may name several objects, and their
        // order here decides which one is tried first.
        stored.Int(3)
            .String("prefabs/ship")
            .Reference(m_ShipNotes->GetInstanceID())
            .String("prefabs/ship")
            .Reference(m_Ship->GetInstanceID())
            .String("texts/intro")
            .Reference(m_Intro->GetInstanceID())
            .Int(0);
        // Fills the manager through its normal reading code, so lookups run on data in the form it
        // has after loading.
        ReadObjectBytes(*m_Resources, stored.Get(), kNoTransferFlags);
    }
    void TearDown() override
    {
        // The fixture owns what SetUp made and deletes the objects one by one. The transform gets
        // its own delete because deleting the game object this way leaves its component alive.
        DeleteObjectInstance(m_Resources);
        SetManagerInTable(kManagerResource, nullptr);
        DeleteObjectInstance(m_Ship);
        DeleteObjectInstance(m_ShipTransform);
        DeleteObjectInstance(m_ShipNotes);
        DeleteObjectInstance(m_Intro);
        // The base comes last, mirroring SetUp, so the scripting manager is still there while the
        // objects above are deleted.
        ScriptingManagerTest::TearDown();
    }

    static TextAsset* MakeTextAsset()
    {
        return static_cast<TextAsset*>(
            Object::CreateByType(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemTextAsset, kCreateObjectDefault));
    }
    // Gives the System.Type object that script code would pass. A null class turns into a null
    // type, which the loader answers with null, so a misspelt name could make a test that expects
    // null pass for the wrong reason.
    ScriptingObjectPtr SystemType(const char* className) const
    {
        return ScriptingClassGetSystemType(m_Manager->FindClass("KorvaEngine.CoreModule.dll", "KorvaEngine", className));
    }

    // Raw pointers owned by the fixture, made in SetUp and deleted in TearDown.
    TextAsset* m_Intro = nullptr;
    TextAsset* m_ShipNotes = nullptr;
    GameObject* m_Ship = nullptr;
    Transform* m_ShipTransform = nullptr;
    ResourceManager* m_Resources = nullptr;
};
} // namespace

TEST_F(ResourceScriptingTest, FindsTheResourceByPathInAnyCaseWhenItsClassMatches)
{
    // The stored path is "texts/intro"; the capitals show that case is ignored.
    ScriptingObjectPtr intro = LoadResourceOfScriptType("Texts/Intro", SystemType("TextAsset"), nullptr);
    ASSERT_NE(intro, nullptr);
    // Compares native identity, which also shows that the wrapper is bound to the stored asset and
    // not to a copy.
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(intro), m_Intro->GetInstanceID());
    // A base class of the resource's class matches too.
    EXPECT_EQ(LoadResourceOfScriptType("texts/intro", SystemType("Object"), nullptr), intro);
    // The path exists, so null here comes from the class test: Transform is not a base of
    // TextAsset.
    EXPECT_EQ(LoadResourceOfScriptType("texts/intro", SystemType("Transform"), nullptr), nullptr);
}

TEST_F(ResourceScriptingTest, AGameObjectUnderThePathOffersItsComponents)
{
    // The text asset stored first under this path does not match and is passed over. The game
    // object is no Transform either, but its component is, and that component is returned.
    ScriptingObjectPtr transform = LoadResourceOfScriptType("prefabs/ship", SystemType("Transform"), nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(transform), m_ShipTransform->GetInstanceID());
    // The first entry of the path that matches wins.
    ScriptingObjectPtr notes = LoadResourceOfScriptType("prefabs/ship", SystemType("TextAsset"), nullptr);
    // The ID tells the asset under this path from m_Intro, which has the same class.
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(notes), m_ShipNotes->GetInstanceID());
}

TEST_F(ResourceScriptingTest, UnknownPathsAndNullTypesGiveNull)
{
    // The type is valid here, so the path alone causes the null.
    EXPECT_EQ(LoadResourceOfScriptType("texts/outro", SystemType("TextAsset"), nullptr), nullptr);
    // The path is valid here, so the null type alone causes the null.
    EXPECT_EQ(LoadResourceOfScriptType("texts/intro", nullptr, nullptr), nullptr);
}
} // namespace ScriptingManagerTests
