// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The switch to a scripted render pipeline and the pipeline asset's default materials without a scripting runtime
// or a script asset.
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
class ScriptableRenderPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override { SetManagerInTable(kManagerGraphicsSettings, &*m_Graphics); }
    void TearDown() override
    {
        StopScripting();
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
    }
    // The scripting runtime's manager stands for a running runtime.
    void StartScripting()
    {
        m_Scripting = KORVA_NEW(ScriptAssemblyManager, kMemBaseObject)(kMemBaseObject);
        SetManagerInTable(kManagerScriptAssembly, m_Scripting);
    }
    void StopScripting()
    {
        SetManagerInTable(kManagerScriptAssembly, nullptr);
        KORVA_DELETE(m_Scripting, kMemBaseObject);
        m_Scripting = nullptr;
    }

    SettingsTestObject<GraphicsSettings> m_Graphics;
    ScriptAssemblyManager* m_Scripting = nullptr;
};

TEST_F(ScriptableRenderPipelineTest, ThePipelineRendersOnlyWithAScriptingRuntimeAndAnAssetThatResolves)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no asset, no runtime";
    // The asset: any live object resolves (the graphics settings' own instance ID stands in for it).
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_Graphics->GetInstanceID()));
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "an asset but no scripting runtime";
    StartScripting();
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    // An instance ID that names nothing does not resolve.
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(-12345));
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(kInstanceIDNone));
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
}

TEST_F(ScriptableRenderPipelineTest, DefaultMaterialsNeedAKnownKindAndAScriptAsset)
{
    StartScripting();
    for (int kind : {-1, 8, 0, 7})
        EXPECT_EQ(GetDefaultMaterialFromPipeline(kind), nullptr) << "no asset, kind " << kind;
    // An asset that is no script object has no methods to ask.
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_Graphics->GetInstanceID()));
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    for (int kind : {-1, 8, 0, 7})
        EXPECT_EQ(GetDefaultMaterialFromPipeline(kind), nullptr) << "kind " << kind;
}
} // namespace
