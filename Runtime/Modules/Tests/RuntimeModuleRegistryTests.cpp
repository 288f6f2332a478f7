// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace
{
// Tests the module registry's start-up sequence and the interface slots through which modules are
// reached. The registry tests build their own registry, hook the registration-finished callback
// and run InitializeRuntimeModules, while the callbacks append to one shared string that shows
// what ran and in which order. That string outlives each test, so those that compare it clear it
// first.
std::string s_Calls;

void AudioInitialize()
{
    s_Calls += "audio init ";
}
void AudioCleanup()
{
    s_Calls += "audio cleanup ";
}
// Logs the module count as it stands when the callback runs, which proves that registration was
// complete by then.
void RegistrationFinished(RuntimeModuleRegistry* registry)
{
    s_Calls += "finished " + std::to_string(registry->GetModules().size()) + " ";
}
} // namespace

TEST(RuntimeModuleRegistry, InitializeRegistersTheJobSystemThenTheBuildsModulesInOrder)
{
    // Serves only as a recognisable address and a count of 1; the null types in it are never
    // looked at.
    static const RuntimeModuleTypePair kAudioPairs[] = {{nullptr, nullptr}};
    RuntimeModule& audio = GetStaticRuntimeModule(kRuntimeModuleAudio);
    // The record belongs to the process-wide table, so a copy is kept to put back at the end for
    // later tests.
    const RuntimeModule savedAudio = audio;
    audio.descriptor = {kAudioPairs, 1};
    audio.initialize = AudioInitialize;
    audio.cleanup = AudioCleanup;
    s_Calls.clear();

    // A local registry starts uninitialised whatever other tests did, which the process-wide one
    // could not promise.
    RuntimeModuleRegistry registry;
    // Must precede the initialisation, which invokes these callbacks once before it returns.
    registry.GetRegistrationFinishedCallbacks().Register(RegistrationFinished);
    InitializeRuntimeModules(registry);

    EXPECT_TRUE(registry.IsInitialized());
    // 17 modules of the build plus the job system's entry make 18. No "audio init" appears,
    // because initialising the registry only stores that callback.
    EXPECT_EQ(s_Calls, "finished 18 ");
    const dynamic_array<const RuntimeModuleDescriptor*>& modules = registry.GetModules();
    ASSERT_EQ(modules.size(), 18u);
    EXPECT_EQ(modules[0]->typePairCount, 0u); // the job system's own entry
    // Compares addresses, so the registry must point at the table's own descriptors; the + 1 skips
    // the job system's entry.
    for (int i = 0; i < kRuntimeModuleCount; ++i)
        EXPECT_EQ(modules[i + 1], &GetStaticRuntimeModule(static_cast<RuntimeModuleIndex>(i)).descriptor) << i;
    EXPECT_EQ(modules[1 + kRuntimeModuleAudio]->typePairs, kAudioPairs);
    EXPECT_STREQ(GetStaticRuntimeModule(kRuntimeModuleCore).name, "Core");
    EXPECT_STREQ(GetStaticRuntimeModule(kRuntimeModuleTLS).name, "TLS");
    // Almost all of these are the same do-nothing function, so 18 also shows that equal callbacks
    // are counted separately.
    EXPECT_EQ(registry.GetInitializeCallbacks().GetNumRegistered(), 18u);
    EXPECT_EQ(registry.GetReservedCallbacks().GetNumRegistered(), 18u);
    EXPECT_EQ(registry.GetCleanupCallbacks().GetNumRegistered(), 18u);

    registry.GetInitializeCallbacks().Invoke();
    registry.GetCleanupCallbacks().Invoke();
    EXPECT_EQ(s_Calls, "finished 18 audio init audio cleanup ");
    audio = savedAudio;
}

TEST(RuntimeModuleRegistry, SecondInitializeDoesNothing)
{
    s_Calls.clear();
    RuntimeModuleRegistry registry;
    registry.GetRegistrationFinishedCallbacks().Register(RegistrationFinished);
    InitializeRuntimeModules(registry);
    InitializeRuntimeModules(registry);
    // A second pass would have logged "finished" again and raised the counts to 36.
    EXPECT_EQ(s_Calls, "finished 18 ");
    EXPECT_EQ(registry.GetModules().size(), 18u);
    EXPECT_EQ(registry.GetInitializeCallbacks().GetNumRegistered(), 18u);
}

TEST(RuntimeModuleRegistry, ProcessRegistryIsCreatedOnFirstUse)
{
    RuntimeModuleRegistry& registry = GetRuntimeModuleRegistry();
    EXPECT_EQ(&GetRuntimeModuleRegistry(), &registry);
}

// These slots are null without any set-up here, so code that uses such an interface has to test
// for null first.
TEST(ModuleInterfaces, SlotsOfModulesNotInThePlayerAreNull)
{
    EXPECT_EQ(GetAssetBundleInterface(), nullptr);
    EXPECT_EQ(GetClothInterface(), nullptr);
    EXPECT_EQ(GetPhysics2DModule(), nullptr);
    EXPECT_EQ(GetTerrainInterface(), nullptr);
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);
    EXPECT_EQ(GetPauseListenerInterface(), nullptr);
    EXPECT_EQ(GetTimeUpdateInterface(), nullptr);
    EXPECT_EQ(GetRenderUpdateInterface(), nullptr);
    EXPECT_EQ(GetPhysicsCallbackInterface(), nullptr);
}

TEST(ModuleInterfaces, ModuleSlotHoldsWhatItsModuleStored)
{
    EXPECT_EQ(GetAudioModule(), nullptr);
    IAudio* audio = reinterpret_cast<IAudio*>(&s_Calls);
    SetAudioModule(audio);
    EXPECT_EQ(GetAudioModule(), audio);
    // Empties the slot again, which the null check at the top of this test relies on when tests
    // are repeated in one process.
    SetAudioModule(nullptr);
    EXPECT_EQ(GetAudioModule(), nullptr);
}
