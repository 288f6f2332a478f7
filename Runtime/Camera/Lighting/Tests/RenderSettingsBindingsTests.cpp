// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/RenderSettingsBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/RenderSettings.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
// Checks that the fog getters of the managed RenderSettings class return what the native settings
// object in the manager table holds. For each test the fixture registers the core assembly, starts
// the scripting runtime, opens the assembly in the new domain and then registers the bindings, in
// that order. The tests choose the object the getters see by writing the manager slot, and an
// empty slot has to read as zeros.
class RenderSettingsBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterRenderSettingsBindings();
    }
    void TearDown() override
    {
        // The settings object is a local of the test body and is already destroyed here, so the
        // slot must not keep pointing at it while the runtime shuts down.
        SetManagerInTable(kManagerRenderSettings, nullptr);
        ScriptingRuntimeShutdown();
    }

    ScopedTestGfxDevice m_Device;
};
} // namespace

TEST_F(RenderSettingsBindingsTest, ScriptsReadTheActiveSceneFog)
{
    SettingsTestObject<RenderSettings> settings;
    settings->SetFogMode(kFogLinear);
    settings->SetFogDensity(0.25f);
    settings->SetLinearFog(10.0f, 110.0f);
    // The slot holds a plain pointer to a local, which stays valid for the reads below.
    SetManagerInTable(kManagerRenderSettings, &*settings);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogMode(), kFogLinear);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogDensity(), 0.25f);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogStartDistance(), 10.0f);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogEndDistance(), 110.0f);
}

TEST_F(RenderSettingsBindingsTest, WithoutSettingsTheFogReadsZero)
{
    SetManagerInTable(kManagerRenderSettings, nullptr);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogMode(), 0);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogDensity(), 0.0f);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogStartDistance(), 0.0f);
    EXPECT_EQ(KorvaEngine::RenderSettings::get_fogEndDistance(), 0.0f);
}
