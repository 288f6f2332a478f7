// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test start-up of korva_shaders: the shader system's registries (property names, keywords, tags), created
// before the first test once the memory manager is up.
#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"
#include "Runtime/Shaders/ShaderTags.h"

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
    }
};

[[maybe_unused]] testing::Environment* const s_Registries = testing::AddGlobalTestEnvironment(new ShaderRegistriesEnvironment);
} // namespace
