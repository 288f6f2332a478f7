// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Private to the kit's .cpp files: the data behind every public kit object and the mapping onto Bullet.
// Never include this from a public header (it pulls in Bullet).
//
// Mapping:
//   rigid dynamic -> one btRigidBody whose transform is the centre-of-mass frame (actor pose × mass-local
//                    pose); its simulation shapes are the body's collision shape (the shape itself when
//                    there is one at the centre-of-mass frame, else a btCompoundShape of all of them); a
//                    box that is the body's shape shares one btBoxShape per half extents (acquireBulletShape)
//   rigid static  -> one static btCollisionObject per shape
//   trigger and query-only shapes -> a btCollisionObject of their own that follows the actor (triggers
//                    without contact response)
//   filter shader -> the broad-phase overlap filter and the compound child-pair callback, through a cache of
//                    results per shape pair invalidated by each shape's filter generation
//   contact/trigger reports -> comparing the touching shape pairs of the manifolds step by step
//   D6 joint      -> btGeneric6DofSpring2Constraint with joint feedback for force read-back and breaking
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitRecordPool.h"
#include "Platform/PhysicsKit/KitScene.h"

namespace physkit
{
// Defaults this kit chooses where the interface leaves them open (listed in README.md).
inline constexpr float kDefaultMaxAngularVelocity = 7.0f;
inline constexpr float kDefaultMaxDepenetrationVelocity = 1e32f;
inline constexpr float kDefaultLinearDamping = 0.0f;
inline constexpr float kDefaultAngularDamping = 0.05f;
inline constexpr float kDefaultSleepThresholdPerSpeed2 = 5e-5f; // × speed² of the tolerance scale
inline constexpr uint32_t kDefaultPositionIterations = 4;
inline constexpr uint32_t kDefaultVelocityIterations = 1;
inline constexpr float kDefaultContactOffset = 0.02f;
inline constexpr float kJointLimitErp = 0.8f; // error reduction of hard joint limits
inline constexpr float kQueryRayReach = 1e7f; // longest ray segment handed to the broad phase
inline constexpr float kBoxMargin = 0.04f;    // Bullet's margin, kept inside the exact box extents

void reportKitError(uint32_t code, const char* file, int line, const char* format, ...);
#define KIT_ERROR(code, ...) ::physkit::reportKitError((code), __FILE__, __LINE__, __VA_ARGS__)
#define KIT_INVALID(...) KIT_ERROR(::physkit::ErrorCode::kInvalidParameter, __VA_ARGS__)
#define KIT_BADOP(...) KIT_ERROR(::physkit::ErrorCode::kInvalidOperation, __VA_ARGS__)

void* kitAllocate(size_t size, const char* typeName, const char* file, int line);
void kitDeallocate(void* ptr);

template <class T, class... Args> T* kitNew(Args&&... args)
{
    void* memory = kitAllocate(sizeof(T), "physkit", __FILE__, __LINE__);
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void kitDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    kitDeallocate(object);
}

inline btVector3 toBt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion toBt(const Quat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform toBt(const Transform& t)
{
    return btTransform(toBt(t.q), toBt(t.p));
}
inline bool isFiniteBt(const btVector3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
inline Vec3 fromBt(const btVector3& v)
{
    return Vec3(v.x(), v.y(), v.z());
}
inline Quat fromBt(const btQuaternion& q)
{
    return Quat(q.x(), q.y(), q.z(), q.w());
}
inline Transform fromBt(const btTransform& t)
{
    return Transform(fromBt(t.getOrigin()), fromBt(t.getRotation()));
}

struct SceneData;
struct ActorData;
struct JointData;
struct PhysicsData;

/// A list of non-null pointers whose one element lives in place: an actor's single shape and a shape's single
/// material, the usual case, cost no allocation. Elements are contiguous either way. 16 bytes (a vector beside the
/// single element took 32): each body holds three (its shapes, its joints, its shape's materials).
template <class T> class PointerList
{
    static_assert(std::is_pointer_v<T>);

public:
    PointerList() = default;
    ~PointerList() { clear(); }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    T* begin() { return m_Capacity == 0 ? &m_Single : m_Many; }
    T* end() { return begin() + m_Size; }
    const T* begin() const { return m_Capacity == 0 ? &m_Single : m_Many; }
    const T* end() const { return begin() + m_Size; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T operator[](size_t i) const { return begin()[i]; }
    T back() const { return end()[-1]; }

    void push_back(T value)
    {
        if (m_Capacity == 0 && m_Size == 0)
        {
            m_Single = value;
            m_Size = 1;
            return;
        }
        if (m_Capacity == 0 || m_Size == m_Capacity)
        {
            const uint32_t capacity = m_Capacity == 0 ? 2 : m_Capacity * 2;
            T* many = new T[capacity];
            std::copy(begin(), end(), many);
            if (m_Capacity != 0)
                delete[] m_Many;
            m_Many = many;
            m_Capacity = capacity;
        }
        m_Many[m_Size++] = value;
    }
    /// Removes the element at `position` (one of this list's), keeping the order of the others.
    void erase(const T* position)
    {
        T* first = begin();
        T* at = first + (position - first);
        std::copy(at + 1, end(), at);
        --m_Size;
        if (m_Capacity != 0 && m_Size <= 1)
        {
            T single = m_Size == 1 ? m_Many[0] : nullptr;
            delete[] m_Many;
            m_Capacity = 0;
            m_Single = single;
        }
    }
    void assign(T const* first, T const* last)
    {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }
    void clear()
    {
        if (m_Capacity != 0)
            delete[] m_Many;
        m_Single = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

private:
    union
    {
        T m_Single = nullptr; // the element while the capacity is 0
        T* m_Many;            // every element while the capacity is 2 or more
    };
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
};
static_assert(sizeof(PointerList<void*>) == 16);

/// The shift from a height field's frame to its Bullet shape's (KitActor.cpp).
btTransform heightFieldOffset(const HeightFieldGeometry& geometry);

struct ShapeData
{
    ActorData* actor = nullptr;
    uint32_t id = 0;
    uint32_t flags = 0;
    FilterData simulationFilter;
    FilterData queryFilter;
    uint32_t filterGeneration = 1;
    float restOffset = 0.0f;
    float contactOffset = kDefaultContactOffset;
    Transform localPose;
    GeometryHolder geometry;
    PointerList<Material*> materials;
    btCollisionShape* btShape = nullptr;
    btCollisionObject* object = nullptr;                // own object: statics, triggers, query-only shapes
    alignas(Shape) unsigned char handle[sizeof(Shape)]; // where the public shape lives: one allocation per shape

    Shape* shape() const { return std::launder(reinterpret_cast<Shape*>(const_cast<unsigned char*>(handle))); }
    /// Shape frame -> Bullet shape frame: a shift for height fields (Bullet centres them on their bounds), else none.
    btTransform offset() const
    {
        return geometry.type == GeometryType::kHeightField ? heightFieldOffset(geometry.heightField) : btTransform::getIdentity();
    }

    bool isTrigger() const { return (flags & ShapeFlag::kTriggerShape) != 0; }
    bool isSimulation() const { return (flags & ShapeFlag::kSimulationShape) != 0; }
    bool isQuery() const { return (flags & ShapeFlag::kSceneQueryShape) != 0; }
};

struct ActorData
{
    PhysicsData* physics = nullptr;
    SceneData* scene = nullptr;
    uint32_t id = 0;
    uint32_t actorFlags = ActorFlag::kVisualization;
    ActorType type = ActorType::kRigidStatic;
    // A static's pose; a kinematic dynamic's target while hasTarget (dynamics keep their pose in the body, so the two
    // uses never meet and share the storage).
    Transform pose;
    PointerList<ShapeData*> shapes;
    PointerList<JointData*> joints;

    // Rigid dynamics only.
    btRigidBody* body = nullptr;
    btCollisionShape* bodyShape = nullptr; // compound owned here, or a shape's own, or the physics' empty shape
    float mass = 1.0f;
    Vec3 inertia{1.0f, 1.0f, 1.0f};
    Transform cmassLocal;
    uint32_t bodyFlags = 0;
    float linearDamping = kDefaultLinearDamping;
    float angularDamping = kDefaultAngularDamping;
    float maxAngularVelocity = kDefaultMaxAngularVelocity;
    float maxDepenetrationVelocity = kDefaultMaxDepenetrationVelocity;
    float sleepThreshold = 0.0f;
    uint32_t positionIterations = kDefaultPositionIterations;
    uint32_t velocityIterations = kDefaultVelocityIterations;
    Vec3 pendingAcceleration;        // linear, applied over the next step
    Vec3 pendingAngularAcceleration; // angular, applied over the next step
    bool ownsBodyShape = false;
    bool hasTarget = false; // a kinematic target in `pose`
    bool wasSleeping = false;
    bool refilterQueued = false;
    // Positions in the scene's lists while in a scene, so removal swaps the last entry in instead of searching.
    uint32_t sceneIndex = 0;    // in SceneData::actors
    uint32_t dynamicIndex = 0;  // in SceneData::dynamics (dynamics only)
    uint32_t refilterIndex = 0; // in SceneData::refilterQueue while refilterQueued
    // Where the public actor lives (a RigidDynamic or a RigidStatic): one allocation per actor.
    alignas(RigidDynamic) unsigned char handle[sizeof(RigidDynamic)];

    Actor* actor() const
    {
        unsigned char* storage = const_cast<unsigned char*>(handle);
        if (isDynamic())
            return std::launder(reinterpret_cast<RigidDynamic*>(storage));
        return std::launder(reinterpret_cast<RigidStatic*>(storage));
    }
    bool isDynamic() const { return type == ActorType::kRigidDynamic; }
    bool isKinematic() const { return isDynamic() && (bodyFlags & RigidBodyFlag::kKinematic) != 0; }
    RigidActor* rigid() const { return static_cast<RigidActor*>(actor()); }
    Transform getPose() const;
    const Transform& target() const { return pose; }
    btTransform shapeWorld(const ShapeData& shape) const;
};

// Records of the physics object's pools (PhysicsData::actorRecords, shapeRecords): a slab holds 68 actors or 92
// shapes, and each byte more in a record is a byte more per body.
static_assert(sizeof(ActorData) == 240 && sizeof(ShapeData) == 176);

struct PairFilterEntry
{
    uint32_t generation0 = 0, generation1 = 0;
    bool keep = false;
    uint32_t pairFlags = 0;
};

struct TrackedPair
{
    ShapeData* shape0 = nullptr;
    ShapeData* shape1 = nullptr;
    uint32_t pairFlags = 0;
    bool trigger = false;
};

struct ContactReport
{
    ContactPairHeader header;
    ContactPair pair;
    uint32_t firstPoint = 0;
};

class KitWorld;
struct KitPairFilter : btOverlapFilterCallback
{
    SceneData* scene = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

class StepTask : public LightCpuTask
{
public:
    SceneData* scene = nullptr;
    float dt = 0.0f;
    void run() override;
    void release() override;
    const char* getName() const override { return "physkit.step"; }
};

struct SceneData
{
    Scene* scene = nullptr;
    PhysicsData* physics = nullptr;
    SceneDesc desc;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr; // a KitWorld
    KitPairFilter overlapFilter;
    TaskManager taskManager;
    StepTask stepTask;
    std::atomic<bool> simulating{false};
    bool stepDone = false;
    std::mutex stepMutex;
    std::condition_variable stepCondition;
    mutable bool aabbsStale = false;

    // Removal moves the last entry into the freed place (ActorData keeps each entry's index), so the order is the
    // insertion order until the first removal, and always the same for the same calls.
    std::vector<ActorData*> actors;
    std::vector<ActorData*> dynamics; // rigid dynamics among them
    std::vector<JointData*> joints;   // joints whose constraint is in the world
    std::vector<ActorData*> refilterQueue;
    std::vector<Bounds3> regions;
    mutable std::unordered_map<uint64_t, PairFilterEntry> pairFilters;
    // Shapes destroyed since the last sweep of pairFilters. Shape IDs are never reused, so their entries are
    // never read again; they only take memory, and are swept out in batches instead of one walk per shape.
    std::unordered_set<uint32_t> destroyedFilterShapes;
    uint32_t combinedMaterialGeneration = 0; // getContactMaterialGeneration() at the last combineMaterials
    std::map<uint64_t, TrackedPair> touching;
    std::map<uint64_t, TrackedPair> triggering;
    // Who touches whom by the contacts of the last step, for the wake-up of a removed actor's neighbours: built
    // by the first wakeTouching after a step from one walk over the contact manifolds, dropped by the next step.
    // Removals in between take the removed actor out, so removing many actors costs one walk, not one each.
    // Each touching pair twice, (a, b) and (b, a), sorted so that an actor's partners are one range (a removed
    // partner is nulled): one array sized once, where a map of partner lists cost a node and a list per actor.
    std::vector<std::pair<ActorData*, ActorData*>> touchPartners;
    bool touchPartnersBuilt = false;

    // The state of each moving body before the running step, put back when the step leaves it non-finite. The values
    // are kept exactly, without the unused fourth lane of Bullet's vectors; the body is named by its place in
    // `dynamics`, which no call changes while a step runs (76 bytes a body). Bullet's own fields cannot stand in:
    // a step overwrites its interpolation transform with the prediction, the world transform in the solver's
    // position correction and the interpolation velocities as it integrates.
    struct SavedBodyState
    {
        float basis[3][3];
        float origin[3];
        float linearVelocity[3];
        float angularVelocity[3];
        uint32_t dynamicIndex : 29;
        uint32_t activationState : 3; // Bullet's states are 1 to 5
    };
    std::vector<SavedBodyState> savedStates;
    std::vector<Actor*> refusedActors; // bodies the last step put back, until the next simulate()

    // Reports waiting for fetchResults.
    std::vector<ContactReport> contactReports;
    std::vector<ContactPairPoint> contactPoints;
    std::vector<TriggerPair> triggerReports;
    std::vector<ConstraintInfo> breakReports;
    std::vector<Actor*> wakeReports;
    std::vector<Actor*> sleepReports;

    const PairFilterEntry& pairFilter(const ShapeData& a, const ShapeData& b) const;
    void forgetPairFilters(uint32_t shapeId, uint32_t liveShapes);
    void step(float dt);
    void beforeStep(float dt);
    void afterStep(float dt);
    void refuseNonFiniteStates();
    void gatherReports();
    void combineMaterials();
    void reportRemoved(ActorData& actor, ShapeData* onlyShape, bool actorRemoved);
    void wakeTouching(ActorData& actor);
    void buildTouchPartners();
    // The entries of `actor`'s partners, (actor, partner); empty when it touched nothing.
    std::span<std::pair<ActorData*, ActorData*>> touchPartnersOf(const ActorData& actor);
    void forgetTouchPartners(const ActorData& actor);
    void refreshAabbs() const;
    void deliverReports();
};

struct PhysicsData
{
    Physics* physics = nullptr;
    Foundation* foundation = nullptr;
    ToleranceScale scale;
    std::vector<Scene*> scenes;
    std::vector<Material*> materials;
    uint32_t shapeCount = 0;
    uint32_t actorCount = 0, jointCount = 0;
    uint32_t nextId = 1;
    uint32_t convexCount = 0, triangleCount = 0, heightFieldCount = 0;
    // Bullet boxes shared by box shapes of the same half extents (keyed by their bits), see acquireBulletShape.
    struct SharedBox
    {
        btCollisionShape* shape = nullptr;
        uint32_t references = 0;
    };
    std::map<std::array<uint32_t, 3>, SharedBox> sharedBoxes;
    // The shape of every body without simulation shapes (a body just made, or one whose colliders are gone): it has
    // no state a body changes, so one serves them all instead of an allocation per body.
    btEmptyShape emptyShape;
    // Every actor's and shape's record: slabs of many records instead of one allocator block each (32 bytes of
    // the host allocator's and the system heap's overhead a block). Their slabs go back as they empty and with
    // this object.
    RecordPool actorRecords{sizeof(ActorData)};
    RecordPool shapeRecords{sizeof(ShapeData)};
};

struct JointData
{
    D6Joint* joint = nullptr;
    PhysicsData* physics = nullptr;
    ActorData* actors[2] = {nullptr, nullptr};
    Transform localPose[2];
    D6Motion motion[6] = {D6Motion::kLocked, D6Motion::kLocked, D6Motion::kLocked,
                          D6Motion::kLocked, D6Motion::kLocked, D6Motion::kLocked};
    JointLinearLimit linearLimit;
    JointAngularLimitPair twistLimit{-1.5707964f, 1.5707964f};
    JointLimitCone swingLimit;
    float projectionLinear = 1e10f;
    float projectionAngular = 3.1415927f;
    uint32_t flags = 0;
    float breakForce = 3.4028235e38f, breakTorque = 3.4028235e38f;
    float minResponseThreshold = 0.0f;
    float invMassScale[2] = {1.0f, 1.0f};
    float invInertiaScale[2] = {1.0f, 1.0f};
    btGeneric6DofSpring2Constraint* constraint = nullptr;
    btJointFeedback feedback;
    SceneData* scene = nullptr;
    Vec3 force, torque;

    void attach();
    void detach();
    void applyFrames();
    void applyLimits();
    void readForce(float dt);
};

struct Foundation::Data
{
    AllocatorCallback* allocator = nullptr;
    ErrorCallback* errors = nullptr;
    uint32_t errorLevel = ErrorCode::kMaskAll;
    Physics* physics = nullptr;
};

struct ConvexMesh::Data
{
    PhysicsData* physics = nullptr;
    std::vector<Vec3> vertices;
    std::vector<uint32_t> triangles;
    uint32_t references = 1;
};

struct TriangleMesh::Data
{
    PhysicsData* physics = nullptr;
    std::vector<Vec3> vertices;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> remap;
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* bvh = nullptr;
    uint32_t references = 1;
};

struct HeightField::Data
{
    PhysicsData* physics = nullptr;
    uint32_t rows = 0, columns = 0;
    std::vector<int16_t> heights;     // row major, as given
    std::vector<int16_t> bulletOrder; // x = row fastest, as Bullet reads it
    int16_t minHeight = 0, maxHeight = 0;
    uint32_t references = 1;
};

struct CookingData
{
    CookingParams params;
};

/// Reaches the private parts of the public classes for the kit's own files.
struct KitAccess
{
    template <class T> static T* make()
    {
        void* memory = kitAllocate(sizeof(T), "physkit", __FILE__, __LINE__);
        return memory ? new (memory) T() : nullptr;
    }
    template <class T> static void destroy(T* object)
    {
        object->~T();
        kitDeallocate(object);
    }
    // Public objects that live inside their kit record (shapes, actors): made in its storage, ended in place.
    template <class T> static T* makeIn(void* storage) { return new (storage) T(); }
    template <class T> static void end(T* object) { object->~T(); }
    static Foundation::Data* data(const Foundation* f) { return f->m_Data; }
    static ShapeData* data(const Shape* s) { return s->m_Data; }
    static void setData(Shape* s, ShapeData* d) { s->m_Data = d; }
    static ActorData* data(const Actor* a) { return a->m_Data; }
    static void setData(Actor* a, ActorData* d) { a->m_Data = d; }
    static SceneData* data(const Scene* s) { return s->m_Data; }
    static void setData(Scene* s, SceneData* d) { s->m_Data = d; }
    static JointData* data(const D6Joint* j) { return j->m_Data; }
    static void setData(D6Joint* j, JointData* d) { j->m_Data = d; }
    static PhysicsData* data(const Physics* p) { return p->m_Data; }
    static void setData(Physics* p, PhysicsData* d) { p->m_Data = d; }
    static ConvexMesh::Data* data(const ConvexMesh* m) { return m->m_Data; }
    static void setData(ConvexMesh* m, ConvexMesh::Data* d) { m->m_Data = d; }
    static TriangleMesh::Data* data(const TriangleMesh* m) { return m->m_Data; }
    static void setData(TriangleMesh* m, TriangleMesh::Data* d) { m->m_Data = d; }
    static HeightField::Data* data(const HeightField* h) { return h->m_Data; }
    static void setData(HeightField* h, HeightField::Data* d) { h->m_Data = d; }
    static uint32_t& references(Material* m) { return m->m_References; }
    static void setPhysics(Material* m, Physics* p) { m->m_Physics = p; }
    static Physics* physics(Material* m) { return m->m_Physics; }
};

// Shared helpers between the kit's files.
btCollisionShape* createBulletShape(const GeometryHolder& geometry);
void destroyBulletShape(btCollisionShape* shape, GeometryType type);
void retainGeometry(const GeometryHolder& geometry);
void releaseGeometry(const GeometryHolder& geometry);
void retainMaterial(Material* material);
void releaseMaterialReference(Material* material);
/// Counts changes that can alter the friction and restitution combined for a contact (a material's values or
/// combine modes, a shape's materials, which shapes make up a body); any scene's next step then combines the
/// materials of every contact, sleeping ones too. Main thread, between steps.
void noteContactMaterialChange();
uint32_t getContactMaterialGeneration();
void convexMeshRelease(ConvexMesh* mesh, bool owner);
void triangleMeshRelease(TriangleMesh* mesh, bool owner);
void heightFieldRelease(HeightField* field, bool owner);
ShapeData* shapeOfObject(const btCollisionObject* object, int childIndex);
/// The Bullet shape of a new kit shape (`shape.geometry` set, `shape.actor` its actor). A box simulation shape of a
/// dynamic actor shares one Bullet box with every box of the same half extents: a body's own Bullet shape, the
/// usual case, then costs nothing per body. A shared Bullet shape has no user pointer; its kit shape is found
/// through the body (shapeOfBulletShape). Any other shape gets a Bullet shape of its own pointing at it.
btCollisionShape* acquireBulletShape(ShapeData& shape);
/// Gives back a Bullet shape from acquireBulletShape; `geometry` is the kit shape's geometry it was made for.
void releaseBulletShape(PhysicsData& physics, btCollisionShape* bulletShape, const GeometryHolder& geometry);
/// Gives a kit shape with a shared Bullet shape one of its own (compound children and own objects must find their
/// kit shape through the Bullet shape); the body that used the shared one takes the new one.
void ownBulletShape(ShapeData& shape);
/// The kit shape behind a collision object's Bullet shape (the object's own, or one of its compound's children):
/// the Bullet shape's user pointer, or for a shared one the body's kit shape that uses it. Null for objects
/// outside the kit (query objects).
ShapeData* shapeOfBulletShape(const btCollisionObject* object, const btCollisionShape* bulletShape);
uint32_t filterAttributes(const ShapeData& shape);
void rebuildBodyShape(ActorData& actor);
void placeOwnObjects(ActorData& actor);
void addActorObjects(SceneData& scene, ActorData& actor);
void removeActorObjects(SceneData& scene, ActorData& actor);
void queueRefilter(ActorData& actor);
void applyBodyMass(ActorData& actor);
void applySleepThreshold(ActorData& actor);
/// A shape needs a collision object of its own unless it is a simulation shape of a dynamic actor (part of the body).
inline bool needsOwnObject(const ActorData& actor, const ShapeData& shape)
{
    return !actor.isDynamic() || !shape.isSimulation();
}
inline bool isMeshLike(GeometryType type)
{
    return type == GeometryType::kTriangleMesh || type == GeometryType::kHeightField;
}
inline ActorData* dynamicData(const RigidBody* body)
{
    return KitAccess::data(body);
}
/// Re-adds a collision object's broad-phase pairs after its shape changed.
void cleanObjectPairs(SceneData& scene, btCollisionObject* object);
void destroyOwnObject(ShapeData& shape);
void createOwnObject(ActorData& actor, ShapeData& shape);
/// Gives a shape the own object it needs (or none) after a flag change, and rebuilds a dynamic actor's body shape.
void refreshPlacement(ActorData& actor, ShapeData& shape);
/// Continuous collision from the body flag and the scene flag, with thresholds from the body shape's bounds.
void updateCcd(ActorData& actor);
/// Invalidates the cached pair filter results of every shape of the actor and queues it for refiltering.
void bumpGenerations(ActorData& actor);
uint64_t pairKey(uint32_t a, uint32_t b);
ConvexMesh* makeConvexMesh(PhysicsData& physics, std::vector<Vec3>&& vertices, std::vector<uint32_t>&& triangles);
TriangleMesh* makeTriangleMesh(PhysicsData& physics, std::vector<Vec3>&& vertices, std::vector<uint32_t>&& triangles,
                               std::vector<uint32_t>&& remap);
bool computeMassProperties(const GeometryHolder& geometry, float& outVolume, Vec3& outCentre, btMatrix3x3& outInertia);
} // namespace physkit
