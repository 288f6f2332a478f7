// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/KorvaGPUTexture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Tasks without a context are no-ops: Run must still hand each to its thread and wait for it.
TEST(HLRTThreadGroup, OneThreadRunsEachOneElementTaskArray)
{
    HLRTThreadGroup* group = HLRTThreadGroup::Create(1);
    {
        LogCapture log;
        group->Start();
        group->Stop(); // joins the worker, whose greeting is in the log then
        EXPECT_TRUE(log.Contains("Setting up 1 worker threads for Enlighten."));
        EXPECT_TRUE(log.Contains("  Thread -> id: "));
    }
    group->Start();
    EXPECT_EQ(group->GetThreadCount(), 1);
    const gikit::Task task{nullptr, nullptr, 0};
    for (int i = 0; i < 3; ++i)
        group->Run(&task); // returns only once the worker signalled done
    group->Release();
}

TEST(HLRTThreadGroup, StoppingAGroupThatNeverStartedDoesNothing)
{
    HLRTThreadGroup* group = HLRTThreadGroup::Create(4);
    group->Stop();
    group->Stop();
    EXPECT_EQ(group->GetThreadCount(), 4);
    group->Release();
}

// The update manager drives the group: a solve with several systems runs through the group, with one thread
// as with several.
TEST(HLRTThreadGroup, SolvesSystemsOfTheManagerOnItsWorkers)
{
    for (int threads : {1, 2})
    {
        SCOPED_TRACE(threads);
        HLRTThreadGroup* group = HLRTThreadGroup::Create(threads);
        gikit::UpdateManagerProperties properties;
        properties.threadGroup = group;
        HLRTManager* manager = HLRTManager::Create(properties);
        ASSERT_NE(manager, nullptr);
        uint32_t texels[4][2] = {};
        for (uint64_t i = 0; i < 4; ++i)
        {
            gikit::InputWorkspace workspace;
            workspace.systemId = {i + 1, 0};
            workspace.points.push_back({{0, 0, 0}, {0, 1, 0}, 0, 0});
            gikit::CpuSystem* system = manager->AllocateSystem(&workspace, nullptr, 1);
            auto* updater = KorvaGPUTextureUpdater::Create(gikit::kTextureFormatRGB9E5, 8, texels[i], 1, 1, 1, 0);
            gikit::IGpuTexture* outputs[gikit::kOutputKindCount] = {KorvaGPUTexture::Create(updater), nullptr, nullptr, nullptr};
            static_cast<AtlasedSystem*>(system)->adapters[0] = static_cast<KorvaGPUTexture*>(outputs[0]);
            const gikit::RadSystemCore core{workspace.systemId, 1, 1};
            ASSERT_TRUE(system->SetSolutionSpace(manager->AllocateSolutionSpace(&core, outputs, gikit::kIrradianceOutputRGB9E5)));
            ASSERT_TRUE(manager->AddSystem(system));
        }
        manager->UpdateLight(gikit::DirectionalLight{{9, 9}, {0, -1, 0, 0}, {1, 1, 1, 1}});
        manager->InputChanged();
        manager->Update();
        manager->Flush();
        manager->Update(); // the per-frame hooks copy the outputs
        for (auto& texel : texels)
        {
            float rgb[3];
            gikit::DecodeRGB9E5(texel[0], rgb);
            EXPECT_FLOAT_EQ(rgb[0], 1.0f);
        }
        manager->Release();
        group->Release();
    }
}

TEST(AtlasedSystem, DestroyedBeforeItsAdaptersReleasesNothing)
{
    GIOutputTextureSet set;
    HLRTManager* manager = HLRTManager::Create(gikit::UpdateManagerProperties());
    gikit::InputWorkspace workspace;
    workspace.systemId = {1, 2};
    auto* bare = static_cast<AtlasedSystem*>(manager->AllocateSystem(&workspace, nullptr, 1));
    bare->Release();
    EXPECT_EQ(set.refCount.load(), 1);

    // Attached to a set, a system drops its two references.
    set.refCount = 3;
    auto* attached = static_cast<AtlasedSystem*>(manager->AllocateSystem(&workspace, nullptr, 1));
    attached->outputTextures = &set;
    attached->Release();
    EXPECT_EQ(set.refCount.load(), 1);
    manager->Release();
}
} // namespace
