// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Starts the object model for the serialization tests the way the engine does, with the test classes
// registered beside the real ones and the class-ID redirects built.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class SerializedFileTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterSerializedFileTestClasses();
        GetTypeRegistry().Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        GetTypeRegistry().CallInitializeClass();
        GetTypeRegistry().CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
        BuildClassIDRedirects();
    }
    void TearDown() override
    {
        ClearClassIDRedirects();
        GetMessageDispatchTable().Clear();
        GetTypeRegistry().CallCleanupClass();
        ExecuteCleanup();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SerializedFileTestEnvironment);
} // namespace
