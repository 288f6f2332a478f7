// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Starts the object model with the physics classes, as the engine does; the physics manager's class hook
// starts the kit, and the class clean-up at the end releases it again.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// The test components of the contact dispatch tests.
void RegisterContactTestClasses();

namespace
{
class PhysicsTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterPhysicsClasses();
        RegisterContactTestClasses();
        InitializeRegisteredClasses();
    }
    void TearDown() override { GetTypeRegistry().CallCleanupClass(); }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PhysicsTestEnvironment);
} // namespace
