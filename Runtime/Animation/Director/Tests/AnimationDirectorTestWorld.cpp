// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The start-up of korva_animation_director_tests: the runtime initialisations and the engine's classes (clips,
// controllers, avatars, transforms), registered once for the executable.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/PlayerLifecycle/EngineClassRegistration.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class AnimationDirectorEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterEngineClasses();
        GetTypeRegistry().Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        GetTypeRegistry().CallInitializeClass();
        GetTypeRegistry().CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
    }
    void TearDown() override { GetTypeRegistry().CallCleanupClass(); }
};
} // namespace

void TestStartupBeforeTests()
{
    testing::AddGlobalTestEnvironment(new AnimationDirectorEnvironment);
}
