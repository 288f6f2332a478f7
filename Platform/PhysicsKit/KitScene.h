// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene: a world of actors and joints stepped by simulate()/fetchResults(), with the filter shader that
// decides which shape pairs collide and what they report, the event callback that receives the reports, and
// the scene queries (raycast, overlap, sphere sweep) with their filters and hit buffers.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitTask.h"
#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class D6Joint;
struct SceneData;

/// Filter attributes of a shape as the filter shader sees them.
namespace FilterObjectAttribute
{
enum : uint32_t
{
    kRigidStatic = 1,
    kRigidDynamic = 2,
    kKinematic = 4,
    kTrigger = 16,
};
}
constexpr bool filterObjectIsTrigger(uint32_t attributes)
{
    return (attributes & FilterObjectAttribute::kTrigger) != 0;
}

enum class FilterResult : uint32_t
{
    kKeep = 0,     // the pair collides (and reports) with the pair flags written
    kSuppress = 1, // ignored until one of the shapes' filter data is set again
    kKill = 2,     // the same as suppress for this kit
};

/// Called once for each new shape pair (and again after a shape's filter data is set); writes pairFlags.
using FilterShader = FilterResult (*)(uint32_t attributes0, const FilterData& data0, uint32_t attributes1,
                                      const FilterData& data1, uint32_t& pairFlags, void* userData);

/// A shader that keeps every pair: triggers get PairFlag::kTriggerDefault, others kContactDefault.
FilterResult defaultFilterShader(uint32_t attributes0, const FilterData& data0, uint32_t attributes1, const FilterData& data1,
                                 uint32_t& pairFlags, void* userData);

namespace SceneFlag
{
enum : uint32_t
{
    kEnableCCD = 1,
    kAdaptiveForce = 2,
    kEnableKinematicPairs = 4,       // kinematic–kinematic pairs reach the filter and the reports
    kEnableKinematicStaticPairs = 8, // kinematic–static pairs reach the filter and the reports
    kEnablePCM = 16,
};
}

enum class BroadPhaseType : uint32_t
{
    kSweepAndPrune = 0,
    kMultiBoxPruning = 1,
};

struct ContactPairPoint
{
    Vec3 position;
    float separation = 0.0f;
    Vec3 normal; // the direction in which the first shape must move to leave the second
    uint32_t internalFaceIndex0 = 0xFFFFFFFF;
    Vec3 impulse; // normal × the impulse the solver applied at this point
    uint32_t internalFaceIndex1 = 0xFFFFFFFF;
};

namespace ContactPairFlag
{
enum : uint16_t
{
    kRemovedShape0 = 1,
    kRemovedShape1 = 2,
    kHasImpulses = 4,
};
}

namespace ContactPairHeaderFlag
{
enum : uint16_t
{
    kRemovedActor0 = 1,
    kRemovedActor1 = 2,
};
}

struct ContactPairHeader
{
    RigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0; // ContactPairHeaderFlag
};

struct ContactPair
{
    Shape* shapes[2] = {nullptr, nullptr};
    uint32_t contactCount = 0;
    uint16_t flags = 0;  // ContactPairFlag
    uint32_t events = 0; // PairFlag notify bits: kNotifyTouchFound, kNotifyTouchPersists, kNotifyTouchLost
    const ContactPairPoint* points = nullptr;
    /// Copies up to bufferSize points; returns the number copied.
    uint32_t extractContacts(ContactPairPoint* buffer, uint32_t bufferSize) const
    {
        const uint32_t n = contactCount < bufferSize ? contactCount : bufferSize;
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = points[i];
        return n;
    }
};

namespace TriggerPairFlag
{
enum : uint8_t
{
    kRemovedShapeTrigger = 1,
    kRemovedShapeOther = 2,
};
}

struct TriggerPair
{
    Shape* triggerShape = nullptr;
    RigidActor* triggerActor = nullptr;
    Shape* otherShape = nullptr;
    RigidActor* otherActor = nullptr;
    uint32_t status = 0; // PairFlag::kNotifyTouchFound or kNotifyTouchLost
    uint8_t flags = 0;   // TriggerPairFlag
};

struct ConstraintInfo
{
    D6Joint* joint = nullptr;
    void* userData = nullptr; // the joint's user data
};

/// Reports of one step, delivered inside fetchResults on the thread that calls it, in this order:
/// constraint breaks, wakes, sleeps, contacts, triggers. Pointers are valid during the call only.
class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() = default;
    virtual void onConstraintBreak(ConstraintInfo* constraints, uint32_t count) = 0;
    virtual void onWake(Actor** actors, uint32_t count) = 0;
    virtual void onSleep(Actor** actors, uint32_t count) = 0;
    virtual void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
    virtual void onTrigger(TriggerPair* pairs, uint32_t count) = 0;
};

struct SimulationStatistics
{
    uint32_t nbStaticBodies = 0;
    uint32_t nbDynamicBodies = 0; // every rigid dynamic in the scene, kinematic ones included
    uint32_t nbKinematicBodies = 0;
    uint32_t nbActiveDynamicBodies = 0;
    uint32_t nbShapes = 0;
};

struct SceneDesc
{
    Vec3 gravity{0.0f, 0.0f, 0.0f};
    FilterShader filterShader = defaultFilterShader;
    void* filterShaderData = nullptr;
    SimulationEventCallback* simulationEventCallback = nullptr;
    CpuDispatcher* cpuDispatcher = nullptr; // required
    uint32_t solverBatchSize = 128;
    uint32_t flags = SceneFlag::kEnablePCM;
    BroadPhaseType broadPhaseType = BroadPhaseType::kSweepAndPrune;
    float bounceThresholdVelocity = 2.0f;
    bool isValid() const;
};

/// Query hits. faceIndex is the triangle of a triangle mesh (cooked order), else 0xFFFFFFFF.
struct QueryHit
{
    RigidActor* actor = nullptr;
    Shape* shape = nullptr;
    uint32_t faceIndex = 0xFFFFFFFF;
};

namespace HitFlag
{
enum : uint32_t
{
    kPosition = 1,
    kNormal = 2,
    kDistance = 4,
    kUV = 8,
    kMeshBothSides = 16, // triangle meshes are hit from behind too
    kDefault = kPosition | kNormal | kDistance,
};
}

struct LocationHit : QueryHit
{
    uint32_t flags = 0; // HitFlag bits that are valid in this hit
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
};

struct RaycastHit : LocationHit
{
    float u = 0.0f, v = 0.0f; // barycentric coordinates on the hit triangle
};

struct OverlapHit : QueryHit
{
};

struct SweepHit : LocationHit
{
};

enum class HitType : uint32_t
{
    kNone = 0,
    kTouch = 1,
    kBlock = 2,
};

namespace QueryFlag
{
enum : uint32_t
{
    kStatic = 1,
    kDynamic = 2,
    kPreFilter = 4,
    kPostFilter = 8,
    kAnyHit = 16,
    kNoBlock = 32, // every accepted hit is a touch
};
}

/// Without a pre-filter, a shape passes when data is zero or shares a bit with the shape's query filter
/// data in any word.
struct QueryFilterData
{
    FilterData data;
    uint32_t flags = QueryFlag::kStatic | QueryFlag::kDynamic;
    QueryFilterData() = default;
    explicit QueryFilterData(uint32_t queryFlags) : flags(queryFlags) {}
    QueryFilterData(const FilterData& fd, uint32_t queryFlags) : data(fd), flags(queryFlags) {}
};

class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() = default;
    /// Before the exact test: kNone skips the shape; the hit flags may be narrowed.
    virtual HitType preFilter(const FilterData& filterData, const Shape* shape, const RigidActor* actor, uint32_t& hitFlags) = 0;
    /// After the exact test; hit is a RaycastHit, OverlapHit or SweepHit by the query kind.
    virtual HitType postFilter(const FilterData& filterData, const QueryHit& hit) = 0;
};

/// Receives a query's results: the closest blocking hit in block, touching hits closer than it in the
/// touch buffer. When the buffer is full processTouches gets its contents (returning false ends the
/// query); the last, partial batch stays in touches/nbTouches; then finalizeQuery.
template <class Hit> class HitCallback
{
public:
    HitCallback(Hit* touchBuffer, uint32_t touchBufferSize) : touches(touchBuffer), maxNbTouches(touchBufferSize) {}
    virtual ~HitCallback() = default;
    virtual bool processTouches(const Hit* buffer, uint32_t count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};

/// A callback with its own buffer of N touches that stops at the first overflow.
template <class Hit, uint32_t N = 1> class HitBuffer : public HitCallback<Hit>
{
public:
    HitBuffer() : HitCallback<Hit>(N ? m_Storage : nullptr, N) {}
    bool processTouches(const Hit*, uint32_t) override { return false; }

private:
    Hit m_Storage[N ? N : 1];
};

using RaycastCallback = HitCallback<RaycastHit>;
using OverlapCallback = HitCallback<OverlapHit>;
using SweepCallback = HitCallback<SweepHit>;

class Scene
{
public:
    /// Adds a rigid actor; refused (error) when it is already in a scene. Its joints whose other actor
    /// is in this scene (or the world) join too.
    void addActor(Actor& actor);
    /// Removes the actor; with wakeOnLostTouch, dynamic bodies touching it wake. Its touching pairs are
    /// reported lost (removed flags) at the next fetchResults.
    void removeActor(Actor& actor, bool wakeOnLostTouch = true);
    /// Number of actors of the given types (ActorTypeFlag bits, 1 static, 2 dynamic).
    uint32_t getNbActors(uint32_t typeFlags) const;
    uint32_t getActors(uint32_t typeFlags, Actor** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const;
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const;
    uint32_t getFlags() const;
    void setSimulationEventCallback(SimulationEventCallback* callback);
    SimulationEventCallback* getSimulationEventCallback() const;
    TaskManager* getTaskManager() const;
    CpuDispatcher* getCpuDispatcher() const;
    uint32_t getSolverBatchSize() const;
    BroadPhaseType getBroadPhaseType() const;
    /// Broad-phase regions are accepted (index returned) and kept; the broad phase covers all space.
    uint32_t addBroadPhaseRegion(const Bounds3& bounds, bool populateRegion = false);
    uint32_t getNbBroadPhaseRegions() const;

    /// One step of exactly dt seconds, run as one task through the scene's dispatcher; completionTask
    /// (may be null) runs after it. False (error) for dt not finite and positive, or while a step is
    /// pending. Deterministic: the same calls give the same poses bit for bit.
    bool simulate(float dt, BaseTask* completionTask = nullptr);
    /// True when the step has finished; with block waits for it. Then delivers the step's events to the
    /// event callback on this thread. Without a pending step returns true and delivers what is queued.
    bool fetchResults(bool block = true);
    /// The moving bodies whose state the last step made non-finite (an overlong step, an overflowing force): they
    /// keep their pose and velocities from before that step. Empty while a step runs; cleared by the next
    /// simulate(); a removed actor leaves the list. The host reports them (the kit logs nothing).
    uint32_t getNbRefusedActors() const;
    Actor* const* getRefusedActors() const;
    bool checkResults(bool block = false);
    void getSimulationStatistics(SimulationStatistics& stats) const;

    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, RaycastCallback& hitCall,
                 uint32_t hitFlags = HitFlag::kDefault, const QueryFilterData& filterData = QueryFilterData(),
                 QueryFilterCallback* filterCall = nullptr) const;
    bool overlap(const Geometry& geometry, const Transform& pose, OverlapCallback& hitCall,
                 const QueryFilterData& filterData = QueryFilterData(), QueryFilterCallback* filterCall = nullptr) const;
    /// Sweeps a sphere, box or capsule. A shape overlapping at the start is hit at distance 0 with the
    /// normal opposite to the sweep.
    bool sweep(const Geometry& geometry, const Transform& pose, const Vec3& unitDir, float distance, SweepCallback& hitCall,
               uint32_t hitFlags = HitFlag::kDefault, const QueryFilterData& filterData = QueryFilterData(),
               QueryFilterCallback* filterCall = nullptr) const;

    /// Destroys the scene; its actors and joints leave it (they stay alive).
    void release();
    void* userData = nullptr;

private:
    friend struct KitAccess;
    Scene() = default;
    ~Scene() = default;
    SceneData* m_Data = nullptr;
};

namespace ActorTypeFlag
{
enum : uint32_t
{
    kRigidStatic = 1,
    kRigidDynamic = 2,
};
}

/// Exact world bounds of a geometry at a pose, scaled about their centre by inflation; no margin.
Bounds3 getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation = 1.0f);
} // namespace physkit
