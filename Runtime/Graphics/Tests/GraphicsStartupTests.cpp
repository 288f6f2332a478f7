// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the engine's graphics initialisation makes through the classes' start-up hooks: the built-in textures, the
// preloaded shader variant collections queued to warm up just before the first scene, and the graphics settings'
// defines of the device's shader compiler platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The built-in texture set and the fallback material an initialisation made are taken down again.
void TakeDownGraphicsInitialisation(const dynamic_array<Object*>& texturesBefore)
{
    CleanupBuiltinTextures();
    // Read before the built-in materials are cleared, because the pointer is needed afterwards to
    // destroy the object. It is null when no fallback was made.
    Material* fallback = Material::GetFallbackMaterial();
    Material::ClearBuiltinMaterials();
    if (fallback != nullptr)
        DestroyTestObject(fallback);
    // Textures are told apart by comparing pointers with the earlier list. Whatever is not in it
    // is destroyed, so a caller has to take that list before the initialisation, or the new
    // textures would be kept as old ones.
    dynamic_array<Object*> after(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture2D>(), after, false);
    for (Object* texture : after)
        if (std::find(texturesBefore.begin(), texturesBefore.end(), texture) == texturesBefore.end())
            DestroyTestObject(texture);
}
} // namespace

TEST(GraphicsStartup, TheEngineGraphicsInitialisationMakesTheBuiltinTextures)
{
    // Declared first, so the device is destroyed last and is still there while the textures are
    // taken down.
    ScopedTestGfxDevice device;
    // Removes a set an earlier test may have left. The null checks below then prove that what is
    // found later was made by the callback.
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
        // Compares the first four bytes, one texel. For the normal map, 127 maps to 127 / 255 * 2
        // - 1, about -0.004, and 255 maps to 1, so the texel is a normal pointing almost straight
        // along z.
        const uint8_t* pixels = texture->GetSharedTextureData()->GetData();
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), c.texel);
    }
    // The lookup by name and the getter must give the same object, not two equal textures.
    EXPECT_EQ(FindBuiltinTexture("KorvaWhite"), GetWhiteTexture());
    EXPECT_EQ(FindBuiltinTexture("KorvaBlack"), GetBlackTexture());

    TakeDownGraphicsInitialisation(before);
}

TEST(GraphicsStartup, ThePreloadedVariantCollectionsWarmUpJustBeforeTheFirstScene)
{
    ScopedTestGfxDevice device;
    CleanupBuiltinTextures();
    dynamic_array<Object*> before(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture2D>(), before, false);
    auto* collection = KORVA_NEW(ShaderVariantCollection, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(collection);
    auto* settings = KORVA_NEW(GraphicsSettings, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(settings);
    dynamic_array<ShaderVariantCollectionReference> preloaded(kMemTempAlloc);
    // The settings refer to the collection by instance ID, so the ID has to be allocated before
    // this line.
    preloaded.push_back(ShaderVariantCollectionReference(collection->GetInstanceID()));
    settings->SetPreloadedShaders(preloaded);
    // The settings must be in the manager table before the initialisation runs, since that is
    // where it finds the preloaded collections.
    SetManagerInTable(kManagerGraphicsSettings, settings);
    CallbackArray<>& beforeFirstScene = EngineCallbacks::Get().beforeFirstSceneLoad;
    // Other code may have callbacks here already, so the test checks for one more and not for a
    // fixed number.
    const uint32_t callbacksBefore = beforeFirstScene.GetNumRegistered();

    EngineCallbacks::Get().engineGraphicsInitialized.Invoke();
    EXPECT_EQ(beforeFirstScene.GetNumRegistered(), callbacksBefore + 1);
    // Initialisation just queues the warm-up; the collection changes state when the queued
    // callback is invoked.
    EXPECT_FALSE(collection->IsWarmedUp());
    beforeFirstScene.Invoke();
    EXPECT_TRUE(collection->IsWarmedUp());

    // Takes the callback out before the collection is destroyed, so a later invocation cannot
    // reach it. The table entry is emptied before the settings go for the same reason.
    UnregisterPreloadedShaderWarmUp();
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    DestroyTestObject(settings);
    DestroyTestObject(collection);
    TakeDownGraphicsInitialisation(before);
}

TEST(GraphicsStartup, TheGraphicsSettingsTakeTheFirstDefinesOfTheDevicesCompilerPlatform)
{
    const struct
    {
        const char* name;
        GfxDeviceRenderer renderer;
        int32_t platform;
        uint32_t tier1; // 0: no stored set matches, the current defines stay zero
    } cases[] = {
        {"Metal", kGfxRendererMetal, 14, 2u},
        {"OpenGL ES 3", kGfxRendererOpenGLES3x, 9, 1u},
        {"no GPU programs", kGfxRendererNull, 21, 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own device and settings, so the defines chosen for one renderer
        // cannot carry over to the next.
        ScopedTestGfxDevice device(c.renderer);
        CleanupBuiltinTextures();
        dynamic_array<Object*> before(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Texture2D>(), before, false);
        auto* settings = KORVA_NEW(GraphicsSettings, kMemBaseObject)(kMemBaseObject);
        Object::AllocateAndRegisterInstanceID(settings);
        dynamic_array<PlatformShaderDefines> stored(kMemTempAlloc);
        // Platform 14 is stored twice with different bits, so a result of 2 and not 3 shows that
        // the first match wins. Platform 21 has no set at all.
        for (const auto& [platform, bits] : {std::pair<int32_t, uint32_t>{9, 1u}, {14, 2u}, {14, 3u}})
        {
            PlatformShaderDefines defines;
            defines.shaderPlatform = platform;
            defines.defines_Tier1.bits = bits;
            // Shifting makes the two tiers differ, so mixing them up would fail: bits 2 give 2 for
            // tier 1 and 32 for tier 2.
            defines.defines_Tier2.bits = bits << 4;
            stored.push_back(defines);
        }
        settings->SetShaderDefinesPerShaderCompiler(stored);
        SetManagerInTable(kManagerGraphicsSettings, settings);

        EngineCallbacks::Get().engineGraphicsInitialized.Invoke();
        const PlatformShaderDefines& current = settings->GetCurrentPlatformShaderDefines();
        // Without a matching set the current defines keep platform 0.
        EXPECT_EQ(current.shaderPlatform, c.tier1 != 0 ? c.platform : 0);
        EXPECT_EQ(current.defines_Tier1.bits, c.tier1);
        EXPECT_EQ(current.defines_Tier2.bits, c.tier1 << 4);
        // The selection returns the device's platform even when no set matches, 21 in the last
        // case, so its result does not tell whether defines were found.
        EXPECT_EQ(settings->SelectPlatformShaderDefines(), c.platform);

        UnregisterPreloadedShaderWarmUp();
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        DestroyTestObject(settings);
        TakeDownGraphicsInitialisation(before);
    }
}
