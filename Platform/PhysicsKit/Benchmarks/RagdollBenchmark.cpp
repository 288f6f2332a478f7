// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The ragdoll benchmark: an eleven-body ragdoll (boxes for pelvis and chest, capsules for head and limbs,
// ten cone-and-twist joints) dropped with a spin onto a static platform and stepped 600 times at 60 Hz,
// once through the kit layer (D6 joints limited like the cone-twist joints) and once with Bullet alone, in
// one process. Prints both times and the ratio kit / Bullet (the layer's target is at most 1.3).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/PhysicsKit/Benchmarks/RagdollScenes.h"
#include "Platform/PhysicsKit/KitFoundation.h"

namespace
{
using namespace ragdoll_bench;

constexpr int kSteps = 600;

float runBullet()
{
    BulletRagdoll ragdoll(10); // Bullet's default solver iterations
    for (int i = 0; i < kSteps; ++i)
        ragdoll.Step();
    return ragdoll.PelvisHeight();
}

// ---- Through the kit layer ------------------------------------------------------------------------

class PlainAllocator : public physkit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    void deallocate(void* ptr) override { ::operator delete(ptr, std::align_val_t(16)); }
};

class PrintErrors : public physkit::ErrorCallback
{
public:
    void reportError(uint32_t code, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "kit error %u: %s\n", code, message);
    }
};

class QuietEvents : public physkit::SimulationEventCallback
{
public:
    void onConstraintBreak(physkit::ConstraintInfo*, uint32_t) override {}
    void onWake(physkit::Actor**, uint32_t) override {}
    void onSleep(physkit::Actor**, uint32_t) override {}
    void onContact(const physkit::ContactPairHeader&, const physkit::ContactPair*, uint32_t) override {}
    void onTrigger(physkit::TriggerPair*, uint32_t) override {}
};

struct KitSession
{
    KitSession()
    {
        foundation = physkit::createFoundation(physkit::kKitVersion, allocator, errors);
        physics = physkit::createPhysics(physkit::kKitVersion, *foundation, physkit::ToleranceScale());
    }
    ~KitSession()
    {
        physics->release();
        foundation->release();
    }
    PlainAllocator allocator;
    PrintErrors errors;
    QuietEvents events;
    physkit::Foundation* foundation = nullptr;
    physkit::Physics* physics = nullptr;
};

float runKit(KitSession& session)
{
    KitRagdoll ragdoll(*session.physics, 9, 1, &session.events); // ten solver iterations, as Bullet's default
    for (int i = 0; i < kSteps; ++i)
        ragdoll.Step();
    return ragdoll.PelvisHeight();
}

float g_BulletPelvis = 0.0f, g_KitPelvis = 0.0f;

void RagdollBulletAlone(benchmark::State& state)
{
    for (auto _ : state)
        g_BulletPelvis = runBullet();
}

void RagdollThroughKit(benchmark::State& state)
{
    KitSession session;
    for (auto _ : state)
        g_KitPelvis = runKit(session);
}

BENCHMARK(RagdollBulletAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(RagdollThroughKit)->Unit(benchmark::kMillisecond);

/// Keeps each benchmark's mean real time per iteration, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bullet = reporter.times.find("RagdollBulletAlone");
    const auto kit = reporter.times.find("RagdollThroughKit");
    if (bullet != reporter.times.end() && kit != reporter.times.end() && bullet->second > 0.0)
    {
        std::printf("600 ragdoll steps: Bullet alone %.3f ms, through the kit %.3f ms, ratio %.2f (target <= 1.30)\n",
                    bullet->second, kit->second, kit->second / bullet->second);
        std::printf("pelvis height after the run: Bullet alone %.3f, through the kit %.3f\n", g_BulletPelvis, g_KitPelvis);
    }
    benchmark::Shutdown();
    return 0;
}
