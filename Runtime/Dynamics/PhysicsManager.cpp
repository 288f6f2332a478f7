// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Holds the project's physics settings and runs the simulation on the shared kit scene. A fixed
// update syncs transforms into the kit, saves poses for interpolation, steps the scene, writes the
// new poses back to transforms and sends out contact messages. Between steps, the per-frame update
// places interpolated bodies at blended poses, and an early step puts them back at their kit poses
// when a fixed step is due. Bodies sit in lists by hierarchy depth and in an interpolation list,
// and each remembers its own index there. Scene-wide settings that need a new scene take effect
// when an empty scene is recreated.
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

PhysicsWorldPlayingQuery s_WorldPlaying = nullptr;

// With no query installed the world counts as playing, so the physics steps run by default.
bool WorldPlays()
{
    return s_WorldPlaying == nullptr || s_WorldPlaying();
}

// Answers the filter shader from the current manager's matrix. Without a manager no layer pair is
// ignored.
bool LayersIgnoreEachOther(int layerA, int layerB)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetIgnoreLayerCollision(layerA, layerB);
}
} // namespace

PhysicsManager::PhysicsManager(MemLabelId label)
    : GlobalGameManager(label), m_Gravity(kDefaultGravity), m_SleepThreshold(0.005f), m_DefaultContactOffset(0.01f),
      m_BounceThreshold(2.0f), m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false), m_LayerCollisionMatrix(kMemPhysics),
      m_DefaultSolverIterations(6), m_DefaultSolverVelocityIterations(1), m_ContactsGeneration(1), m_QueriesHitBackfaces(false),
      m_AutoSimulation(true), m_AutoSyncTransforms(true), m_ClothInterCollisionDistance(0.0f),
      m_ClothInterCollisionStiffness(0.0f), m_ClothInterCollisionSettingsToggle(false), m_ContactPairsMode(0),
      m_BroadphaseType(0), m_WorldBounds(Vector3f(0, 0, 0), Vector3f(250, 250, 250)), m_WorldSubdivisions(8),
      m_PendingJobFences(kMemPhysics)
{
    // One row per layer with every bit set, and a set bit means the pair collides, so all layers
    // start out colliding.
    m_LayerCollisionMatrix.resize_initialized(kPhysicsLayerCount, 0xFFFFFFFFu);
}

PhysicsManager::~PhysicsManager() = default;

// Bodies can outlive the manager, so each is told to forget its list slots before the lists are
// emptied.
void PhysicsManager::CleanupBeforeDestroy()
{
    for (std::vector<Rigidbody*>& list : m_DepthLists)
    {
        for (Rigidbody* body : list)
            body->ForgetManagerLists();
        list.clear();
    }
    for (Rigidbody* body : m_InterpolationList)
        body->ForgetManagerLists();
    m_InterpolationList.clear();
    m_PendingWarnings.clear();
    ClearContactRecords();
    GlobalGameManager::CleanupBeforeDestroy();
}

bool PhysicsManager::IsKitLoadedForSettings()
{
    return IsPhysicsKitLoaded();
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (IsPhysicsKitLoaded())
    {
        m_Gravity = kDefaultGravity;
        m_DefaultMaterial = PhysicMaterialReference();
        m_BounceThreshold = 2.0f;
        m_SleepThreshold = 0.005f;
        m_DefaultContactOffset = 0.01f;
        m_DefaultSolverIterations = 6;
        m_DefaultSolverVelocityIterations = 1;
        m_QueriesHitBackfaces = false;
        m_QueriesHitTriggers = true;
        m_EnableAdaptiveForce = false;
        m_ClothInterCollisionDistance = 0.0f;
        m_ClothInterCollisionStiffness = 0.0f;
        m_ContactsGeneration = 1;
        m_LayerCollisionMatrix.clear();
        m_LayerCollisionMatrix.resize_initialized(kPhysicsLayerCount, 0xFFFFFFFFu);
        m_AutoSimulation = true;
        m_AutoSyncTransforms = true;
        m_ClothInterCollisionSettingsToggle = false;
        m_ContactPairsMode = 0;
        m_BroadphaseType = 0;
        m_WorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250));
        m_WorldSubdivisions = 8;
    }
    // A zero last step tells UpdateInterpolation that there is nothing to blend across, so it uses
    // the current pose until the next step.
    m_LastSimulationTime = 0.0;
    m_LastSimulationStep = 0.0f;
    ClearTriggerPairs();
    // The default material belongs to the shared kit, so just the manager registered in the table
    // may write it; another instance being reset leaves it alone.
    if (GetManagerFromTable(kManagerPhysics) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    if (!IsPhysicsKitLoaded())
        return;
    // Loaded values reach the kit here: the scene was created with fixed gravity, and the stored
    // gravity and bounce threshold replace that.
    physkit::Scene* scene = GetPhysicsKit().scene;
    if (scene)
    {
        scene->setGravity(physkit::Vec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
        scene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    if (GetManagerFromTable(kManagerPhysics) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // The kit's first material is the default every shape without a material of its own uses.
    if (!IsPhysicsKitLoaded())
        return;
    physkit::Material* first = nullptr;
    if (GetPhysicsKit().physics->getMaterials(&first, 1) == 0)
        return;
    // A reference that does not resolve falls through to the built-in values below: friction 0.6,
    // no bounce, both combined by average. They are written each time, so clearing the reference
    // also undoes an earlier material.
    if (const PhysicMaterial* material = ResolvePhysicMaterial(m_DefaultMaterial.GetInstanceID()))
    {
        material->CopyTo(*first);
        return;
    }
    first->setDynamicFriction(0.6f);
    first->setStaticFriction(0.6f);
    first->setRestitution(0.0f);
    first->setFrictionCombineMode(physkit::CombineMode::kAverage);
    first->setRestitutionCombineMode(physkit::CombineMode::kAverage);
}

void PhysicsManager::SetDefaultMaterial(const PhysicMaterialReference& material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

// Brings the matrix to exactly one row per layer: extra rows are cut and absent ones are filled
// with all bits set, so layers unknown to older data collide with everything.
// GetIgnoreLayerCollision indexes rows without a size check and relies on this.
void PhysicsManager::PadLayerCollisionMatrix()
{
    if (m_LayerCollisionMatrix.size() > size_t(kPhysicsLayerCount))
        m_LayerCollisionMatrix.resize_uninitialized(kPhysicsLayerCount);
    while (m_LayerCollisionMatrix.size() < size_t(kPhysicsLayerCount))
        m_LayerCollisionMatrix.push_back(0xFFFFFFFFu);
}

void PhysicsManager::SetLayerCollisionMatrix(const dynamic_array<uint32_t>& matrix)
{
    m_LayerCollisionMatrix = matrix;
    PadLayerCollisionMatrix();
}

// The value is kept even without a kit or scene; AwakeAfterLoad passes it on once there is one.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    if (IsPhysicsKitLoaded() && GetPhysicsKit().scene)
        GetPhysicsKit().scene->setGravity(physkit::Vec3(gravity.x, gravity.y, gravity.z));
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!IsPhysicsKitLoaded())
        return;
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // offsets.
    if (!(offset > 0.0f))
    {
        KORVA_ERROR("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    if (IsPhysicsKitLoaded() && value != m_ClothInterCollisionDistance)
        m_ClothInterCollisionDistance = value;
}

void PhysicsManager::SetClothInterCollisionStiffness(float value)
{
    if (IsPhysicsKitLoaded() && value != m_ClothInterCollisionStiffness)
        m_ClothInterCollisionStiffness = value;
}

bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kPhysicsLayerCount || layerB < 0 || layerB >= kPhysicsLayerCount)
    {
        KORVA_ERROR("layer numbers must be between 0 and %d", kPhysicsLayerCount - 1);
        return false;
    }
    // Looks at row A alone: for layers 3 and 5 it tests bit 0x20 of row 3, and a clear bit means
    // ignored. The filter shader may ask in either order, so both rows of a pair have to agree for
    // a stable answer.
    return (m_LayerCollisionMatrix[size_t(layerA)] & (1u << layerB)) == 0;
}

namespace
{
// Bodies per pose-saving job.
constexpr size_t kPoseSaveBodiesPerJob = 256;

struct PoseSaveJobData
{
    Rigidbody* const* bodies;
    size_t count;
};

// Handles one run of the list: index 1 covers bodies 256 to 511, and the last run stops at the
// body count. Runs do not overlap, so jobs can write their bodies' records in parallel without
// locking.
void SavePosesJob(void* userData, unsigned index)
{
    const PoseSaveJobData& data = *static_cast<const PoseSaveJobData*>(userData);
    const size_t begin = size_t(index) * kPoseSaveBodiesPerJob;
    const size_t end = std::min(begin + kPoseSaveBodiesPerJob, data.count);
    for (size_t i = begin; i < end; ++i)
    {
        Rigidbody* body = data.bodies[i];
        Rigidbody::InterpolationRecord* record = body->GetInterpolationRecord();
        if (record == nullptr)
            continue;
        // Cleared for every body with a record, since the coming step gives it a new pose to
        // smooth towards. The previous pose is saved just for mode 1, the one that blends from it.
        record->poseSetDirectly = false;
        if (body->GetInterpolation() == 1)
            body->GetGlobalPose(record->previousPosition, record->previousRotation);
    }
}
} // namespace

void PhysicsManager::Simulate(float step)
{
    // The negated test also turns away a zero step and NaN, not just negative values.
    if (!(step > 0.0f))
    {
        KORVA_WARNING(
            "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    if (m_InSimulation)
    {
        KORVA_WARNING(
            "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects "
            "therefore the simulation was not run.");
        return;
    }
    // Runs before the kit checks, so queued collider warnings are printed even when no step
    // follows.
    FlushColliderWarnings();
    if (!IsPhysicsKitLoaded() || !GetPhysicsKit().scene)
        return;
    // Transform changes made since the last step, and pending jobs, must reach the kit before it
    // is stepped, or the step would work from old poses.
    SyncTransforms();
    SyncPendingJobs();
    physkit::Scene& scene = *GetPhysicsKit().scene;
    // Without dynamic bodies there is nothing to move. The return comes before the last simulation
    // time and step are stored, so they keep their old values.
    if (scene.getNbActors(physkit::ActorTypeFlag::kRigidDynamic) == 0)
        return;
    // The pose before the step is where interpolation starts from: saved by a parallel job over the list (each
    // job a run of bodies; the kit is only read while the main thread waits below).
    PoseSaveJobData saveData{m_InterpolationList.data(), m_InterpolationList.size()};
    JobFence saveFence;
    // Rounds up: 600 bodies give (600 + 255) / 256 = 3 jobs, and an empty list gives none. A
    // single run is done directly on this thread, which saves scheduling a job.
    const int saveJobs = int((saveData.count + kPoseSaveBodiesPerJob - 1) / kPoseSaveBodiesPerJob);
    if (saveJobs > 1 && IsJobQueueCreated())
        ScheduleJobForEach(&saveFence, &SavePosesJob, &saveData, saveJobs);
    else
        for (int job = 0; job < saveJobs; ++job)
            SavePosesJob(&saveData, unsigned(job));
    m_InSimulation = true;
    const TimeManager* time = GetTimeManagerPtr();
    m_LastSimulationTime = time ? time->GetFixedTimeHolder().m_CurFrameTime : 0.0;
    m_LastSimulationStep = step;
    // The jobs read a struct on this stack frame and must capture poses from before the step, so
    // they have to be finished before simulate starts.
    SyncFence(saveFence);
    static CompletionTask s_Completion;
    s_Completion.Init(scene);
    scene.simulate(step, &s_Completion);
    // Init left one reference held by this code. Giving it up after simulate lets the task run
    // once the kit's own work is done; while it is held the task cannot run and the wait below
    // would not end.
    s_Completion.removeReference();
    s_Completion.WaitForCompletion();
    // Poses and refused actors are read after this call, because the step's results become visible
    // with the fetch.
    scene.fetchResults(true);
    ReportRefusedBodies(scene, step);
    WriteBackBodyPoses();
    // The write-back is the kit's own pose: it must not be pushed back into the kit.
    ClearPhysicsTransformChanges();
    // Messages of the step go out while the step still counts as running: a nested Simulate is refused.
    ProcessContactsAndTriggers();
    m_InSimulation = false;
}

void PhysicsManager::ReportRefusedBodies(const physkit::Scene& scene, float step)
{
    const uint32_t count = scene.getNbRefusedActors();
    if (count == 0)
        return;
    core::string names;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Names are joined in quotes, as in "Crate", "Ball". A body without a game object still
        // takes a place, as empty quotes, so the list matches the count in the message.
        const Rigidbody* body = static_cast<const Rigidbody*>(scene.getRefusedActors()[i]->userData);
        const GameObject* gameObject = body != nullptr ? body->GetGameObjectPtr() : nullptr;
        names += Format("%s\"%s\"", i == 0 ? "" : ", ", gameObject != nullptr ? gameObject->GetName() : "");
    }
    KORVA_ERROR("The physics step of %g seconds would have made the position or velocity of %u rigid bodies infinite or NaN; "
                "they keep their state from before the step: %s",
                step, count, names.c_str());
}

void PhysicsManager::AutoSyncTransforms()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager::AddPendingJobFence(const JobFence& fence)
{
    // A fence without a group has no job behind it and would give SyncPendingJobs nothing to wait
    // for.
    if (fence.HasGroup())
        m_PendingJobFences.push_back(fence);
}

void PhysicsManager::SyncPendingJobs()
{
    if (m_PendingJobFences.empty())
        return;
    // Take the list first: a job's completion must not see a half-emptied array.
    dynamic_array<JobFence> fences(kMemPhysics);
    fences.swap(m_PendingJobFences);
    for (JobFence& fence : fences)
        if (fence.HasGroup())
        {
            // Jobs may still sit in a batch that has not been handed to the workers; kicking them
            // first ensures that the wait below has something that can finish.
            if (IsJobQueueCreated())
                GetGlobalJobBatchDispatcher().KickJobs();
            SyncFence(fence);
        }
}

void SyncPhysicsPendingJobs()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncPendingJobs();
}

void AutoSyncPhysicsTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
}

void PhysicsManager::AddToDepthList(Rigidbody& body, int depth)
{
    if (depth >= kDepthListCount - 1)
        KORVA_ERROR("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    // Negative depths go to the first list and anything at or past the last index shares the last
    // one, where parents and children are no longer told apart; that is the case the error above
    // reports.
    const int list = depth < 0 ? 0 : (depth >= kDepthListCount - 1 ? kDepthListCount - 1 : depth);
    Rigidbody::ManagerListSlots& slots = body.GetManagerListSlots();
    slots.depthList = static_cast<uint32_t>(list);
    slots.depthIndex = static_cast<uint32_t>(m_DepthLists[list].size());
    m_DepthLists[list].push_back(&body);
}

namespace
{
// Removes the body at `index` by moving the last entry into its place and telling that body its new index. The
// order within one list carries no meaning: depth lists order bodies only by depth, and interpolation sorts by depth
// itself.
void SwapRemoveBody(std::vector<Rigidbody*>& list, uint32_t index, uint32_t Rigidbody::ManagerListSlots::*slot)
{
    // Removing index 0 from A, B, C moves C to the front and sets its slot to 0, leaving C, B. If
    // the body is itself the last entry it is written over itself and then popped, so that case
    // needs no branch.
    Rigidbody* last = list.back();
    list[index] = last;
    last->GetManagerListSlots().*slot = index;
    list.pop_back();
}
} // namespace

// The body's slots are not cleared on removal. A second call finds the index past the end or held
// by another body, and changes nothing.
void PhysicsManager::RemoveFromDepthList(Rigidbody& body)
{
    const Rigidbody::ManagerListSlots& slots = body.GetManagerListSlots();
    std::vector<Rigidbody*>& list = m_DepthLists[slots.depthList];
    // A body listed by an earlier manager is not in this one's lists.
    if (slots.depthIndex >= list.size() || list[slots.depthIndex] != &body)
        return;
    SwapRemoveBody(list, slots.depthIndex, &Rigidbody::ManagerListSlots::depthIndex);
}

// Lists are walked from shallow to deep, so a parent's transform is set before its children's. In
// the other order, moving the parent would drag along a child that had already been placed.
void PhysicsManager::WriteBackBodyPoses()
{
    for (const std::vector<Rigidbody*>& list : m_DepthLists)
        for (Rigidbody* body : list)
        {
            GameObject* gameObject = body->GetGameObjectPtr();
            if (gameObject == nullptr || body->GetActor() == nullptr)
                continue;
            if (body->GetIsKinematic())
            {
                // A kinematic body moved through its transform keeps following the transform.
                if (body->IsKinematicTargetPending())
                    body->TransformChanged(true);
                continue;
            }
            // A sleeping body has not moved, so its transform is left alone and no change is
            // raised for it.
            if (body->IsSleeping())
                continue;
            Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
            if (transform == nullptr)
                continue;
            // Constraints are applied before the pose is read, so the transform receives the
            // constrained pose.
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            Vector3f position;
            Quaternionf rotation;
            body->GetGlobalPose(position, rotation);
            transform->SetPositionAndRotation(position, rotation);
            // The check spares reading the velocity and building a message when nothing on the
            // object listens. The message points at a local variable, so its data is valid just
            // during the call.
            if (GameObjectHandles(gameObject, kOnDidVelocityChange))
            {
                Vector3f velocity = body->GetVelocity();
                MessageData data(TypeOf<NonObjectType::Vector3f>(), &velocity);
                gameObject->SendMessageToComponents(kOnDidVelocityChange, data);
            }
        }
}

void PhysicsManager::AddToInterpolationList(Rigidbody& body)
{
    body.GetManagerListSlots().interpolationIndex = static_cast<uint32_t>(m_InterpolationList.size());
    m_InterpolationList.push_back(&body);
}

void PhysicsManager::RemoveFromInterpolationList(Rigidbody& body)
{
    const uint32_t index = body.GetManagerListSlots().interpolationIndex;
    if (index >= m_InterpolationList.size() || m_InterpolationList[index] != &body)
        return;
    SwapRemoveBody(m_InterpolationList, index, &Rigidbody::ManagerListSlots::interpolationIndex);
}

namespace
{
Transform* BodyTransform(const Rigidbody& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    return gameObject ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// A root has depth 0, its child 1, and so on up the parent chain.
int HierarchyDepth(const Transform& transform)
{
    int depth = 0;
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    return depth;
}

Quaternionf BlendRotations(const Quaternionf& from, Quaternionf to, float t)
{
    float dot = Dot(from, to);
    // A quaternion and its negation are the same rotation, so a negative dot is flipped to take
    // the shorter way round. With a dot of -0.97 the target is negated, the dot becomes 0.97 and
    // the normalised linear blend is used, which is close to the arc at such small angles; wider
    // angles use Slerp.
    if (dot < 0.0f)
    {
        to = -to;
        dot = -dot;
    }
    if (dot >= 0.95f)
        return Normalize(from * (1.0f - t) + to * t);
    return Slerp(from, to, t);
}

Quaternionf RotationOverTime(const Vector3f& angularVelocity, float seconds)
{
    const float speed = std::sqrt(angularVelocity.x * angularVelocity.x + angularVelocity.y * angularVelocity.y +
                                  angularVelocity.z * angularVelocity.z);
    // Avoids dividing by a speed near zero below; a body that hardly turns gets the identity
    // rotation.
    if (speed <= 0.00001f)
        return Quaternionf(0, 0, 0, 1);
    // Builds a quaternion from half the turned angle. For (0, 2, 0) over 0.5 seconds the speed is
    // 2 and the half angle 0.5, giving y = sin(0.5), about 0.479, and w about 0.878: one radian
    // about the y axis.
    const float half = 0.5f * speed * seconds;
    const float s = std::sin(half) / speed;
    const Quaternionf rotation(angularVelocity.x * s, angularVelocity.y * s, angularVelocity.z * s, std::cos(half));
    if (Magnitude(rotation) < 0.00001f)
        return Quaternionf(0, 0, 0, 1);
    return Normalize(rotation);
}
} // namespace

void PhysicsManager::UpdateInterpolation(double currentTime)
{
    if (m_InterpolationList.empty())
        return;
    SyncTransforms();
    const double elapsed = currentTime - m_LastSimulationTime;
    // Without a last step (none yet, or reset) there is nothing to interpolate across: the current pose.
    float t = 1.0f;
    if (m_LastSimulationStep > 0.0f)
    {
        // Fraction of the last step that has passed: with a step of 0.02 and 0.005 elapsed, t is
        // 0.25, a quarter of the way from the saved pose to the current one. The clamp keeps a
        // late frame from running past the current pose.
        t = float(elapsed / double(m_LastSimulationStep));
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    struct Entry
    {
        Rigidbody* body;
        Transform* transform;
        int depth;
    };
    // The scratch array lives on the stack while it is under 2000 bytes, else in temporary memory.
    constexpr size_t kStackEntries = 1999 / sizeof(Entry);
    Entry stackEntries[kStackEntries];
    dynamic_array<Entry> heapEntries(kMemTempAlloc);
    Entry* entries = stackEntries;
    // A list that does not fit the stack array switches to the heap array, sized for every listed
    // body, so the fill loop below needs no bounds check.
    if (m_InterpolationList.size() > kStackEntries)
    {
        heapEntries.resize_uninitialized(m_InterpolationList.size());
        entries = heapEntries.data();
    }
    size_t entryCount = 0;
    for (Rigidbody* body : m_InterpolationList)
        if (Transform* transform = BodyTransform(*body))
            entries[entryCount++] = Entry{body, transform, HierarchyDepth(*transform)};
    // Parents must be placed before their children, because setting a parent's pose also moves
    // what hangs below it.
    std::stable_sort(entries, entries + entryCount, [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : std::span<const Entry>(entries, entryCount))
    {
        Rigidbody::InterpolationRecord* record = entry.body->GetInterpolationRecord();
        // A pose set directly since the last step is shown as it is; blending from the saved pose
        // would slide the body to a place it was put at once. The mark is cleared when the next
        // step saves poses.
        if (record == nullptr || record->poseSetDirectly || entry.body->IsSleeping())
            continue;
        Vector3f position;
        Quaternionf rotation;
        entry.body->GetGlobalPose(position, rotation);
        if (entry.body->GetInterpolation() == 1)
        {
            // Mode 1 shows a pose between the last two steps, so it trails the simulation by up to
            // one step but stays between known poses.
            position = position * t + record->previousPosition * (1.0f - t);
            rotation = BlendRotations(record->previousRotation, rotation, t);
        }
        else if (entry.body->GetInterpolation() == 2)
        {
            // Mode 2 predicts ahead of the last step from the current velocities. A negative
            // elapsed time counts as zero, so the body is not moved backwards.
            const float seconds = elapsed > 0.0 ? float(elapsed) : 0.0f;
            position = position + entry.body->GetVelocity() * seconds;
            rotation = RotationOverTime(entry.body->GetAngularVelocity(), seconds) * rotation;
        }
        else
            continue;
        entry.transform->SetPositionAndRotation(position, rotation);
    }
    // The poses just written are for display. Without this they would count as changes and the
    // next sync would push blended poses into the kit.
    ClearPhysicsTransformChanges();
}

// Undoes the display poses of UpdateInterpolation, so that code running in the fixed step sees
// where the kit has the bodies. The changes are cleared at the end because the kit already holds
// these poses.
void PhysicsManager::ResetInterpolatedTransformPosition()
{
    if (m_InterpolationList.empty())
        return;
    SyncTransforms();
    for (Rigidbody* body : m_InterpolationList)
    {
        Transform* transform = BodyTransform(*body);
        if (transform == nullptr || body->IsSleeping())
            continue;
        Vector3f position;
        Quaternionf rotation;
        body->GetGlobalPose(position, rotation);
        transform->SetPositionAndRotation(position, rotation);
    }
    ClearPhysicsTransformChanges();
}

void PhysicsManager::QueueColliderWarning(const char* text, int32_t colliderInstanceID)
{
    // The same text for the same collider is kept once, so a condition met repeatedly before the
    // next flush gives one entry.
    for (const PendingWarning& pending : m_PendingWarnings)
        if (pending.text == text && pending.instanceID == colliderInstanceID)
            return;
    m_PendingWarnings.push_back(PendingWarning{text, colliderInstanceID});
}

// Drops a collider's queued warnings, so that none is printed later for an instance ID that no
// longer stands for it.
void PhysicsManager::ForgetColliderWarnings(int32_t colliderInstanceID)
{
    std::erase_if(m_PendingWarnings,
                  [colliderInstanceID](const PendingWarning& pending) { return pending.instanceID == colliderInstanceID; });
}

void FlushColliderWarnings()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    manager->PrintPendingWarnings();
}

void PhysicsManager::PrintPendingWarnings()
{
    // The list is taken before printing: a warning queued while these are logged goes into the
    // fresh member list and waits for the next flush instead of disturbing this loop.
    std::vector<PendingWarning> pending;
    pending.swap(m_PendingWarnings);
    for (const PendingWarning& warning : pending)
    {
        core::string text(warning.text);
        const core::string path = SceneHierarchyPathText(FindObjectInInstanceIDMap(warning.instanceID));
        // The separating space is added just when both the text and the path have content; an
        // object that is gone or outside a scene leaves the text alone.
        if (!text.empty() && !path.empty())
            text += " ";
        text += path;
        LogMessageOnce(text, kLogModeWarning, warning.instanceID);
    }
}

// Returns an empty string when the object is null, is not a component, has no game object or
// transform, or its transform is in no scene. Callers can append the result without checks.
core::string SceneHierarchyPathText(const Object* object)
{
    const Component* component =
        object && object->GetType()->IsDerivedFrom(TypeOf<Component>()) ? static_cast<const Component*>(object) : nullptr;
    GameObject* gameObject = component ? component->GetGameObjectPtr() : nullptr;
    const Transform* transform =
        gameObject ? static_cast<const Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    if (transform == nullptr || transform->GetScene() == nullptr)
        return core::string();
    return "Scene hierarchy path \"" + Transform::BuildPath(transform, nullptr) + "\"";
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    if (!IsPhysicsKitLoaded() || GetPhysicsKit().scene == nullptr)
        return;
    ClearContactRecords();
    physkit::Scene& scene = *GetPhysicsKit().scene;
    // Finishes a step in progress before the actors are counted. A single static or dynamic actor
    // keeps the old scene, since releasing it would pull the scene from under live bodies.
    scene.fetchResults(true);
    if (scene.getNbActors(physkit::ActorTypeFlag::kRigidStatic | physkit::ActorTypeFlag::kRigidDynamic) != 0)
        return;
    // The settings read from the global managers reach the broad phase, the scene flags and the contacts
    // generation only here.
    ReleaseAllPhysicMaterialKitMaterials();
    RemoveSimulationCallbackReceiver();
    ReleasePhysicsScene();
    CreatePhysicsScene(m_EnableAdaptiveForce, m_ContactsGeneration == 1, m_BroadphaseType, m_ContactPairsMode, m_WorldBounds,
                       m_WorldSubdivisions);
    InstallSimulationCallbackReceiver();
    RecreateAllPhysicMaterialKitMaterials();
    // CreatePhysicsScene sets fixed gravity and default material values, so the stored settings
    // are applied again on top of them.
    AwakeAfterLoad(kAwakeModeDefault);
}

namespace
{
void RecreatePhysicsSceneAfterSceneUnload()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateSceneIfEmpty();
}
} // namespace

void PhysicsManager::InitializeClass()
{
    // Data saved under these older field names still loads into the current fields.
    RegisterFieldNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    // The kit comes first: the callback receiver installed next is put on the scene that this call
    // creates.
    InitializePhysicsKit();
    InstallSimulationCallbackReceiver();
    SetPhysicsLayerIgnoreQuery(&LayersIgnoreEachOther);
    CallbackArray<>& unloaded = EngineCallbacks::Get().sceneObjectsUnloaded;
    // CleanupClass leaves this callback registered, so the check keeps a second initialisation
    // from adding it twice. With no kit loaded the callback ends up doing nothing.
    if (!unloaded.IsRegistered(&RecreatePhysicsSceneAfterSceneUnload))
        unloaded.Register(&RecreatePhysicsSceneAfterSceneUnload);
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    loop.stepFunctions[kFixedUpdatePhysicsFixedUpdate] = &PhysicsFixedUpdateStep;
    loop.stepFunctions[kPreUpdatePhysicsUpdate] = &PhysicsUpdateStep;
    loop.stepFunctions[kEarlyUpdatePhysicsResetInterpolatedTransformPosition] = &PhysicsResetInterpolatedTransformPositionStep;
}

// Takes down in the reverse sense of start-up: player loop steps first so none can run on a dying
// kit, then the layer query, materials and receiver, which refer to the kit, and the kit itself
// last.
void PhysicsManager::CleanupClass()
{
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    loop.stepFunctions[kFixedUpdatePhysicsFixedUpdate] = nullptr;
    loop.stepFunctions[kPreUpdatePhysicsUpdate] = nullptr;
    loop.stepFunctions[kEarlyUpdatePhysicsResetInterpolatedTransformPosition] = nullptr;
    SetPhysicsLayerIgnoreQuery(nullptr);
    ReleaseAllPhysicMaterialKitMaterials();
    RemoveSimulationCallbackReceiver();
    CleanupPhysicsKit();
}

void PhysicsManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void PhysicsManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void PhysicsManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // The remapping pass visits the default material only.
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
}

void PhysicsManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void PhysicsManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void SetPhysicsWorldPlayingQuery(PhysicsWorldPlayingQuery query)
{
    s_WorldPlaying = query;
}

bool IsPhysicsWorldPlaying()
{
    return WorldPlays();
}

void PhysicsFixedUpdateStep()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (!manager || !time)
        return;
    // While the world is not playing, transform changes are still passed to the kit, so its poses
    // stay current although no step runs.
    if (!WorldPlays())
    {
        manager->SyncTransforms();
        return;
    }
    // With automatic simulation off nothing is stepped here, and Simulate runs just when something
    // else calls it.
    if (manager->GetAutoSimulation())
        manager->Simulate(time->GetFixedDeltaTime());
}

void PhysicsUpdateStep()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (manager && time && WorldPlays())
        manager->UpdateInterpolation(time->GetCurTime());
}

void PhysicsResetInterpolatedTransformPositionStep()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    // The reset is needed just in frames that will run a fixed step; in others the interpolated
    // poses can stay until the next update.
    if (manager && time && time->HasFixedStepDue() && WorldPlays())
        manager->ResetInterpolatedTransformPosition();
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerFromTable(kManagerPhysics));
}

// For callers that know the manager exists: the pointer is used unchecked. Code that may run
// before creation or after destruction should use GetPhysicsManagerPtr and test it.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

void RegisterPhysicsClasses()
{
    TypeRegistrationRecord manager = MakeTypeRegistrationRecord<PhysicsManager, GlobalGameManager>(
        kPhysicsManagerClassID, "PhysicsManager", "", "Physics", kTypeConcrete);
    // The class hooks are set on the record before it is registered, because the registry receives
    // the record as it stands at that call. They are what starts and stops the kit.
    manager.initializeClass = &PhysicsManager::InitializeClass;
    manager.cleanupClass = &PhysicsManager::CleanupClass;
    GetTypeRegistry().RegisterType(manager);
    RegisterRigidbodyClass();
    RegisterColliderClasses();
    RegisterMeshColliderClass();
    RegisterPhysicMaterialClass();
    RegisterJointClasses();
    RegisterPhysicsModule();
}
