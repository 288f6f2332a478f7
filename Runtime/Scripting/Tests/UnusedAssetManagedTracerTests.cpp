// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/UnusedAssetManagedTracer.h"

#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Serialize/Persistent/UnusedAssetCollector.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingTests
{
namespace
{
// Runs the unused-asset collection with the managed tracer installed and checks which run-time
// objects survive. SetUp needs the runtime started before the tracer is installed, and TearDown
// undoes this in reverse. Assets are remembered by instance ID, because the collector may delete
// them and leave a pointer dangling.
class UnusedAssetManagedTracing : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        InstallUnusedAssetManagedTracer();
    }
    void TearDown() override
    {
        // The static outlives the test, so it is cleared before the runtime that owns the object
        // stops.
        Probe::s_Held = nullptr;
        UninstallUnusedAssetManagedTracer();
        // An asset the collector has already deleted is no longer in the map and is skipped, which
        // avoids deleting it twice.
        for (InstanceID id : m_Made)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DeleteObjectInstance(object);
        ScriptingTest::TearDown();
    }
    // A run-time object that the collector may delete (not owned by the fixture's list).
    ScriptingThing* MakeAsset()
    {
        ScriptingThing* thing = static_cast<ScriptingThing*>(
            Object::CreateByType(TypeOf<ScriptingThing>(), TypeOf<ScriptingThing>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(thing->GetInstanceID());
        return thing;
    }
    static bool Alive(InstanceID id) { return FindObjectInInstanceIDMap(id) != nullptr; }
    static void Collect(bool traceManaged)
    {
        LogCapture quiet;
        CollectUnusedAssets(traceManaged, false);
    }

    std::vector<InstanceID> m_Made;
};

TEST_F(UnusedAssetManagedTracing, AManagedFieldHoldingTheOnlyReferenceKeepsARuntimeAssetAlive)
{
    ScriptingThing* held = MakeAsset();
    ScriptingThing* dropped = MakeAsset();
    Probe::s_Held = GetOrCreateScriptingWrapper(held);
    ASSERT_NE(Probe::s_Held, nullptr);
    ASSERT_NE(GetOrCreateScriptingWrapper(dropped), nullptr); // a wrapper alone keeps nothing alive
    // Both IDs are read before collecting, since the objects may not exist afterwards.
    const InstanceID heldID = held->GetInstanceID();
    const InstanceID droppedID = dropped->GetInstanceID();

    Collect(true);
    EXPECT_TRUE(Alive(heldID));
    EXPECT_FALSE(Alive(droppedID));

    // Without tracing managed references the field does not count.
    Collect(false);
    // The static still holds the wrapper here, so the traceManaged argument alone makes the
    // difference.
    EXPECT_FALSE(Alive(heldID));
}
} // namespace
} // namespace ScriptingTests
