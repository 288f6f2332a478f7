// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_meshes_tests: the object model started as the engine starts it, with the shader and renderer
// classes, the physics classes (whose class hook starts the physics kit) and the mesh classes, and the physics module that cooks
// collision meshes. Created before the first test once the memory manager is up.
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class MeshTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        // Renderer updates run as jobs.
        InitializeJobSystem(2);
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterRenderClasses();
        RegisterPhysicsClasses();
        RegisterMeshClasses();
        RegisterMeshTestClasses();
        InitializeRegisteredClasses();
        StartPhysicsModule();
    }
    void TearDown() override
    {
        CleanupPhysicsModule();
        CleanupRegisteredClasses();
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new MeshTestEnvironment);
} // namespace
