// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsKitSetup.h"

#include <sched.h>

#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicsKitGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Owns the one set of kit objects in the process and drives their life from start-up through scene
// replacement to shutdown. Start-up builds foundation, physics, cooking, a first scene and its
// controller manager, and shutdown takes them down again. The two installed query pointers are
// shared state: setters replace them and the filter shader reads them for each pair it is asked
// about. A completion task lets the main thread wait for a step while it helps with queued jobs.
PhysicsKitObjects s_Kit;
PhysicsLayerIgnoreQuery s_LayerQuery = nullptr;
PhysicsColliderIgnoreQuery s_ColliderQuery = nullptr;
bool s_ExtensionsStarted = false;

// Joins the two address halves: word 3 = 0x7F and word 1 = 0x12345678 give 0x7F12345678. Both
// words zero give null, which the shader treats as no collider.
const void* ColliderOf(const physkit::FilterData& data)
{
    return reinterpret_cast<const void*>((uint64_t(data.word3) << 32) | data.word1);
}
} // namespace

// Must run before each step: the done flag is still 1 from the previous one, and a wait would
// return at once without the reset.
void CompletionTask::Init(physkit::Scene& scene)
{
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Scene = &scene;
    m_Done.store(0);
}

// Running queued jobs here matters because the kit's own tasks are engine jobs: with no free
// worker, this thread is the one that brings the step to its end.
bool CompletionTask::WaitForCompletion()
{
    while (m_Done.load() == 0)
    {
        if (!IsJobQueueCreated() || !ExecuteOneQueuedJob())
            sched_yield();
    }
    return true;
}

PhysicsKitObjects& GetPhysicsKit()
{
    return s_Kit;
}

bool IsPhysicsKitLoaded()
{
    return s_Kit.physics != nullptr;
}

void SetPhysicsFilterQueries(PhysicsLayerIgnoreQuery layers, PhysicsColliderIgnoreQuery colliders)
{
    s_LayerQuery = layers;
    s_ColliderQuery = colliders;
}

void SetPhysicsLayerIgnoreQuery(PhysicsLayerIgnoreQuery layers)
{
    s_LayerQuery = layers;
}

void SetPhysicsColliderIgnoreQuery(PhysicsColliderIgnoreQuery colliders)
{
    s_ColliderQuery = colliders;
}

void GetPhysicsFilterQueries(PhysicsLayerIgnoreQuery& layers, PhysicsColliderIgnoreQuery& colliders)
{
    layers = s_LayerQuery;
    colliders = s_ColliderQuery;
}

// Tests run from cheap to costly: flag bits, then layers, then the collider pair. The first one
// that objects suppresses the pair, and the pair flags are written just for pairs that are kept.
physkit::FilterResult PhysicsSimulationFilterShader(uint32_t attributes0, const physkit::FilterData& data0, uint32_t attributes1,
                                                    const physkit::FilterData& data1, uint32_t& pairFlags, void*)
{
    if ((data0.word2 & 0x10) || (data1.word2 & 0x10) || ((data0.word2 & 0x20) && (data1.word2 & 0x20)))
        return physkit::FilterResult::kSuppress;
    if (s_LayerQuery && s_LayerQuery(int(data0.word0 & 0xFF), int(data1.word0 & 0xFF)))
        return physkit::FilterResult::kSuppress;
    const void* collider0 = ColliderOf(data0);
    const void* collider1 = ColliderOf(data1);
    if (s_ColliderQuery && collider0 && collider1 && s_ColliderQuery(collider0, collider1))
        return physkit::FilterResult::kSuppress;
    // Either side's report request is enough. Layer 3 requesting 0x4 has word 0 = 0x403; with a
    // plain layer 5 the OR is 0x407, and the shift drops the layer bits and leaves 0x4.
    pairFlags = (data0.word0 | data1.word0) >> 8;
    if (physkit::filterObjectIsTrigger(attributes0) || physkit::filterObjectIsTrigger(attributes1))
        pairFlags |= physkit::PairFlag::kTriggerDefault;
    else
        pairFlags |= physkit::PairFlag::kContactDefault;
    // A bit on one side must meet the bit two places higher on the other: 0x1 against 0x4 matches,
    // as 0x4 >> 2 is 0x1. The mask clears bits 2 and 3 of the result, where the other side's 0x10
    // and 0x20 land after the shift, so those two flags cannot pass for a match there.
    if (((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & 0x3FF3)
        pairFlags |= physkit::PairFlag::kSolveContact | physkit::PairFlag::kDetectCCDContact;
    return physkit::FilterResult::kKeep;
}

physkit::Scene* CreatePhysicsScene(bool adaptiveForce, bool usePersistentContacts, int broadphaseType, int contactPairsMode,
                                   const AABB& worldBounds, int worldSubdivisions)
{
    KORVA_FAIL_COND_V(!s_Kit.physics, nullptr, "CreatePhysicsScene: the physics kit is not loaded");
    physkit::SceneDesc desc;
    desc.gravity = physkit::Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = PhysicsSimulationFilterShader;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.solverBatchSize = 32;
    desc.flags = physkit::SceneFlag::kEnableCCD;
    if (adaptiveForce)
        desc.flags |= physkit::SceneFlag::kAdaptiveForce;
    if (contactPairsMode & 1)
        desc.flags |= physkit::SceneFlag::kEnableKinematicPairs;
    if (contactPairsMode & 2)
        desc.flags |= physkit::SceneFlag::kEnableKinematicStaticPairs;
    if (usePersistentContacts)
        desc.flags |= physkit::SceneFlag::kEnablePCM;
    desc.broadPhaseType =
        broadphaseType == 1 ? physkit::BroadPhaseType::kMultiBoxPruning : physkit::BroadPhaseType::kSweepAndPrune;
    physkit::Scene* scene = s_Kit.physics->createScene(desc);
    KORVA_FAIL_COND_V(!scene, nullptr, "CreatePhysicsScene: the kit refused the scene");
    if (broadphaseType == 1)
    {
        // Regions cut the world bounds into subdivisions × subdivisions cells on the horizontal (x, z) plane.
        const int cells = worldSubdivisions > 0 ? worldSubdivisions : 1;
        // With x and z running from -250 to 250 and 8 subdivisions, each cell is 62.5 wide and 64
        // regions are added. Each region spans the full height of the bounds. A subdivision count
        // of zero or less becomes one region.
        const Vector3f minimum = worldBounds.GetMin(), maximum = worldBounds.GetMax();
        const float cellX = (maximum.x - minimum.x) / float(cells), cellZ = (maximum.z - minimum.z) / float(cells);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
            {
                physkit::Bounds3 region;
                region.minimum = physkit::Vec3(minimum.x + cellX * float(i), minimum.y, minimum.z + cellZ * float(j));
                region.maximum = physkit::Vec3(minimum.x + cellX * float(i + 1), maximum.y, minimum.z + cellZ * float(j + 1));
                scene->addBroadPhaseRegion(region, false);
            }
    }
    s_Kit.scene = scene;
    RegisterPhysicsTransformSystems();
    // Each scene reports its contacts and triggers to the engine's receiver.
    InstallSimulationCallbackReceiver();
    // The old controller manager was made for the previous scene, so it is replaced. During
    // start-up none exists yet and InitializePhysicsKit makes the first one after this call.
    if (s_Kit.controllerManager)
    {
        s_Kit.controllerManager->release();
        s_Kit.controllerManager = physkit::createControllerManager(*scene);
    }
    scene->setGravity(physkit::Vec3(0.0f, -9.81f, 0.0f));
    if (s_Kit.defaultMaterial)
    {
        s_Kit.defaultMaterial->setStaticFriction(1.0f);
        s_Kit.defaultMaterial->setDynamicFriction(1.0f);
        s_Kit.defaultMaterial->setRestitution(0.01f);
    }
    else
    {
        s_Kit.defaultMaterial = s_Kit.physics->createMaterial(1.0f, 1.0f, 0.01f);
    }
    return scene;
}

// Does nothing without a scene, so calling it twice is harmless. The blocking fetch comes first so
// that a running step has ended before its records and the scene go.
void ReleasePhysicsScene()
{
    if (!s_Kit.scene)
        return;
    s_Kit.scene->fetchResults(true);
    UnregisterPhysicsTransformSystems();
    ClearContactRecords();
    s_Kit.scene->release();
    s_Kit.scene = nullptr;
}

void InitializePhysicsKit()
{
    if (s_Kit.physics)
        return;
    s_Kit.foundation = physkit::createFoundation(physkit::kKitVersion, GetPhysicsKitAllocator(), GetPhysicsErrorStream());
    // A failure here or at the physics object leaves the physics pointer null, which is what
    // IsPhysicsKitLoaded tests and what makes CleanupPhysicsKit take its short path.
    if (!s_Kit.foundation)
    {
        KORVA_ERROR("Couldn't load physics");
        return;
    }
    CreateRaycastInterface();
    s_Kit.foundation->setErrorLevel(physkit::ErrorCode::kMaskAll &
                                    ~(physkit::ErrorCode::kDebugWarning | physkit::ErrorCode::kPerfWarning));
    physkit::ToleranceScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Kit.physics = physkit::createPhysics(physkit::kKitVersion, *s_Kit.foundation, scale, false);
    if (!s_Kit.physics)
    {
        KORVA_ERROR("Couldn't load physics");
        return;
    }
    physkit::registerHeightFields(*s_Kit.physics);
    s_ExtensionsStarted = physkit::initExtensions(*s_Kit.physics);
    if (!s_ExtensionsStarted)
        KORVA_ERROR("PxInitExtensions failed!");
    physkit::CookingParams cooking;
    cooking.scale = scale;
    cooking.skinWidth = 0.025f * scale.length;
    cooking.areaTestEpsilon = 0.06f * scale.length * scale.length;
    cooking.targetPlatform = 3; // the mobile (ARM) target of the original kit; kept for the host
    s_Kit.cooking = physkit::createCooking(physkit::kKitVersion, *s_Kit.foundation, cooking);
    // The controller manager needs a scene to be made for, so the first scene comes before it.
    CreatePhysicsScene(false, true, 0, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 1);
    if (s_Kit.scene)
        s_Kit.controllerManager = physkit::createControllerManager(*s_Kit.scene);
    s_Kit.initialized = true;
}

void CleanupPhysicsKit()
{
    s_Kit.initialized = false;
    ReleaseRaycastInterface();
    // Covers a start-up that stopped early: at most the foundation exists. Resetting the struct
    // lets a later InitializePhysicsKit start from nothing.
    if (!s_Kit.physics)
    {
        if (s_Kit.foundation)
            s_Kit.foundation->release();
        s_Kit = PhysicsKitObjects();
        return;
    }
    if (s_Kit.controllerManager)
        s_Kit.controllerManager->release();
    ReleasePhysicsScene();
    if (s_Kit.cooking)
        s_Kit.cooking->release();
    if (s_ExtensionsStarted)
        physkit::closeExtensions();
    s_ExtensionsStarted = false;
    // Created from the physics object, so it goes before that object, and the foundation goes last
    // because the others were built on it.
    if (s_Kit.defaultMaterial)
        s_Kit.defaultMaterial->release();
    s_Kit.physics->release();
    s_Kit.foundation->release();
    s_Kit = PhysicsKitObjects();
}
