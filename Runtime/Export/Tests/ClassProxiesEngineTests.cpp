// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The class proxies over the engine's own "KorvaEngine.CoreModule.dll".
#include "Runtime/ScriptComponents/ClassProxies.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Export/Tests/EngineApiTestWorld.h"

namespace EngineApiTests
{
namespace
{
// Checks that the engine's class proxies point at the same runtime classes that
// GetCoreModuleClasses reports. The fixture adds nothing of its own: EngineApiTest's SetUp runs
// the registrations and loads the assemblies first, so the test body just looks up proxies and
// compares what they hold.
class ClassProxiesEngineTest : public EngineApiTest
{
};
} // namespace

TEST_F(ClassProxiesEngineTest, TheObjectProxyResolvesTheCachedPointerFieldAndHoldsAnEmptyArray)
{
    const FieldProxy& cachedPtr = GetObjectCachedPtrFieldProxy();
    EXPECT_EQ(cachedPtr.offset, 16);
    EXPECT_NE(cachedPtr.field, nullptr);
    const ClassProxy* object = FindEngineClassProxy("KorvaEngine", "Object");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), KorvaEngine::GetCoreModuleClasses().object);
    // The proxy holds its array through a handle, so the target is fetched first. A non-null
    // target of length 0 tells an empty array from a missing one.
    auto* array = reinterpret_cast<VelmirArray*>(ScriptingObjectHandle::GetTarget(object->GetArrayHandle()));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(array), 0u);
    // Classes of this batch resolve too; classes of modules that are not loaded stay empty.
    EXPECT_EQ(FindEngineClassProxy("KorvaEngine", "GameObject")->GetClass(), KorvaEngine::GetCoreModuleClasses().gameObject);
    EXPECT_EQ(FindEngineClassProxy("KorvaEngine.SceneManagement", "SceneManager")->GetClass(),
              KorvaEngine::GetCoreModuleClasses().sceneManager);
    // The proxy must exist even when its class does not, since the result is dereferenced
    // unchecked.
    EXPECT_EQ(FindEngineClassProxy("KorvaEngine", "Canvas")->GetClass(), nullptr);
}
} // namespace EngineApiTests
