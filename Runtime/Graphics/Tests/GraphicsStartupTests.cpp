// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the engine's graphics initialisation makes through the classes' start-up hooks: the built-in textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/EngineCallbacks.h"

TEST(GraphicsStartup, TheEngineGraphicsInitialisationMakesTheBuiltinTextures)
{
    ScopedTestGfxDevice device;
    CleanupBuiltinTextures();
    ASSERT_EQ(GetWhiteTexture(), nullptr);
    ASSERT_EQ(Material::GetFallbackMaterial(), nullptr);
    dynamic_array<Object*> before(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture2D>(), before, false);
    EngineCallbacks::Get().engineGraphicsInitialized.Invoke();

    const struct
    {
        const char* name;
        std::vector<uint8_t> texel;
    } expected[] = {
        {"KorvaWhite", {255, 255, 255, 255}},
        {"KorvaBlack", {0, 0, 0, 0}},
        {"KorvaGrey", {127, 127, 127, 127}},
        {"KorvaNormalMap", {127, 127, 255, 255}},
    };
    for (const auto& c : expected)
    {
        SCOPED_TRACE(c.name);
        const auto* texture = static_cast<const Texture2D*>(FindBuiltinTexture(c.name));
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetSharedTextureData(), nullptr);
        const uint8_t* pixels = texture->GetSharedTextureData()->GetData();
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), c.texel);
    }
    EXPECT_EQ(FindBuiltinTexture("KorvaWhite"), GetWhiteTexture());
    EXPECT_EQ(FindBuiltinTexture("KorvaBlack"), GetBlackTexture());

    // The set and the fallback material the same initialisation made are taken down again.
    CleanupBuiltinTextures();
    Material* fallback = Material::GetFallbackMaterial();
    Material::ClearBuiltinMaterials();
    if (fallback != nullptr)
        DestroyTestObject(fallback);
    dynamic_array<Object*> after(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture2D>(), after, false);
    for (Object* texture : after)
        if (std::find(before.begin(), before.end(), texture) == before.end())
            DestroyTestObject(texture);
}
