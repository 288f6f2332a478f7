// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test start-up of korva_shaders: the shader system's registries (property names, keywords, tags) and the object
// model with the shader classes, created before the first test once the memory manager is up.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
class ShaderRegistriesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        ShaderKeywordMap::Initialize();
        InitShaderTagIDs();
        InitializeObjectModel();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        GetTypeRegistry().Initialize();
        FillManagerTypes();
        Glimstack::InstallSubProgramDestroyFunction();
        if (GetShaderGlobalContext() == nullptr)
            CreateShaderGlobalContext();
    }
};

[[maybe_unused]] testing::Environment* const s_Registries = testing::AddGlobalTestEnvironment(new ShaderRegistriesEnvironment);
} // namespace
