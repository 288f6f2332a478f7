// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Raycasts (closest, any, all), box overlaps and sphere sweeps with their filters and hit buffers.
#include <set>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
/// The engine's filter in small: a layer mask on query word 0, touch or block, and a post-filter that
/// drops hits at distance 0 (a ray that starts inside a shape).
class LayerFilter : public QueryFilterCallback
{
public:
    // Picks the hit type from the layer in the shape's query word 0. The layer is used as a shift
    // count, so it must stay below 32. With layerMask 1u << 2 (binary 100), a shape on layer 2
    // gives hitType and shapes on layers 0 and 1 give kNone.
    HitType preFilter(const FilterData&, const Shape* shape, const RigidActor*, uint32_t&) override
    {
        ++preCalls;
        const uint32_t layer = shape->getQueryFilterData().word0;
        return (layerMask & (1u << layer)) ? hitType : HitType::kNone;
    }
    // The downcast is valid only for raycast hits. While rejectZeroDistance is on, which is the
    // default, this filter must not be passed to a query whose hits are of another type.
    HitType postFilter(const FilterData&, const QueryHit& hit) override
    {
        ++postCalls;
        if (rejectZeroDistance && static_cast<const RaycastHit&>(hit).distance <= 0.0f)
            return HitType::kNone;
        return hitType;
    }
    uint32_t layerMask = 0xFFFFFFFF;
    HitType hitType = HitType::kBlock;
    bool rejectZeroDistance = true;
    // Both counters run on over every query made with the same filter object, so a test can only
    // ask whether a callback ran at all, not how often it ran in its last query.
    int preCalls = 0, postCalls = 0;
};

// Gathers all touches of a ray that has more of them than the buffer holds. Full buffers arrive
// through processTouches and the rest through finalizeQuery, so both have to append for the list
// to be complete.
class CollectAll : public RaycastCallback
{
public:
    // The base is constructed before m_Buffer, so it may only keep the address here. The 128 must
    // match the array's length.
    CollectAll() : RaycastCallback(m_Buffer, 128) {}
    // Copies the hits out, because the same buffer is filled again afterwards. Returning true lets
    // the query go on to the next hits.
    bool processTouches(const RaycastHit* buffer, uint32_t count) override
    {
        ++batches;
        all.insert(all.end(), buffer, buffer + count);
        return true;
    }
    // Takes the hits still in the buffer at the end. For 200 plates that is 200 - 128 = 72, and
    // they do not count as a batch.
    void finalizeQuery() override { all.insert(all.end(), touches, touches + nbTouches); }
    std::vector<RaycastHit> all;
    int batches = 0;

private:
    RaycastHit m_Buffer[128];
};

// Gives the actor's first shape, or null if getShapes writes nothing. The callers use the result
// at once, so they pass actors that have a shape.
Shape* firstShape(RigidActor* actor)
{
    Shape* shape = nullptr;
    actor->getShapes(&shape, 1);
    return shape;
}
} // namespace

TEST(KitQuery, RaycastClosestAnyAndAllWithPreAndPostFilters)
{
    KitTestWorld w;
    // 200 thin boxes along +x, each on layer (i % 3).
    for (int i = 0; i < 200; ++i)
    {
        // Plate i covers x from 0.95 + i to 1.05 + i, so a ray along +x meets the plates in index
        // order with a gap of 0.9 between them.
        RigidStatic* plate = w.addStaticBox(Vec3(1.0f + float(i), 0, 0), Vec3(0.05f, 1, 1));
        firstShape(plate)->setQueryFilterData(FilterData{uint32_t(i % 3), 0, 0, 0});
    }
    // Both filter flags are set so that preFilter and postFilter each take part in the queries
    // that use this data.
    const QueryFilterData filtered(QueryFlag::kStatic | QueryFlag::kDynamic | QueryFlag::kPreFilter | QueryFlag::kPostFilter);
    LayerFilter filter;

    HitBuffer<RaycastHit> closest;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), 1000.0f, closest, HitFlag::kDefault, filtered, &filter));
    ASSERT_TRUE(closest.hasBlock);
    // The first plate is centred at x 1 with half thickness 0.05, and its near face is at 0.95.
    // The normal points back at the ray's origin.
    EXPECT_NEAR(closest.block.distance, 0.95f, 1e-4f);
    EXPECT_NEAR(closest.block.normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(closest.block.position.x, 0.95f, 1e-4f);
    EXPECT_EQ(closest.block.faceIndex, 0xFFFFFFFFu);

    // Only plates with i % 3 == 2 pass now. The first is i = 2, centred at x 3, with its near face
    // at 2.95. Plates 0 and 1 are nearer and must not stop the ray.
    filter.layerMask = 1u << 2;
    HitBuffer<RaycastHit> layerTwo;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), 1000.0f, layerTwo, HitFlag::kDefault, filtered, &filter));
    EXPECT_NEAR(layerTwo.block.position.x, 2.95f, 1e-4f) << "the first plate on layer 2 is the third";

    filter.layerMask = 0xFFFFFFFF;
    HitBuffer<RaycastHit> any;
    // An any-hit query may stop at whichever plate it finds, so only the presence of a block is
    // checked, not its distance.
    const QueryFilterData anyHit(filtered.flags | QueryFlag::kAnyHit);
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), 1000.0f, any, 0, anyHit, &filter));
    EXPECT_TRUE(any.hasBlock);

    // As touches the hits no longer stop the ray, so every plate is reported and no block is set.
    // The raycast still returns true on touches alone.
    filter.hitType = HitType::kTouch;
    CollectAll all;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), 1000.0f, all, HitFlag::kDefault, filtered, &filter));
    EXPECT_FALSE(all.hasBlock);
    EXPECT_EQ(all.batches, 1) << "128 touches filled the buffer once";
    ASSERT_EQ(all.all.size(), 200u);
    // The count of 200 alone could hide one plate reported twice and another lost around the
    // buffer's flush. Distinct shapes rule that out.
    std::set<Shape*> distinct;
    for (const RaycastHit& h : all.all)
        distinct.insert(h.shape);
    EXPECT_EQ(distinct.size(), 200u);

    // A ray starting inside the first plate: the post-filter drops that plate.
    filter.hitType = HitType::kBlock;
    // The ray starts at x 1, the centre of plate 0. With that plate dropped, the next one is
    // centred at x 2 and its near face is at 1.95.
    HitBuffer<RaycastHit> inside;
    ASSERT_TRUE(w.scene->raycast(Vec3(1, 0, 0), Vec3(1, 0, 0), 1000.0f, inside, HitFlag::kDefault, filtered, &filter));
    EXPECT_NEAR(inside.block.position.x, 1.95f, 1e-4f);
    EXPECT_GT(filter.postCalls, 0);

    HitBuffer<RaycastHit> maskNone;
    // With no bit set, preFilter answers kNone for every plate, so the ray ends without a hit and
    // the call returns false.
    filter.layerMask = 0;
    EXPECT_FALSE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), 1000.0f, maskNone, HitFlag::kDefault, filtered, &filter));
    // An infinite ray length is accepted, and here neither filter data nor a callback is given.
    HitBuffer<RaycastHit> infinite;
    EXPECT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(1, 0, 0), INFINITY, infinite));
}

TEST(KitQuery, RaycastHitsSpheresCapsulesAndRespectsStaticDynamicFlags)
{
    KitTestWorld w;
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 0, 5), 1.0f);
    ball->setActorFlag(ActorFlag::kDisableGravity, true);
    // The quaternion is a quarter turn about z, which stands the capsule's x axis up along y. The
    // pole then reaches y 2 + 0.5 = 2.5 at its top, and its side faces the ray at z 10 - 0.5 =
    // 9.5.
    RigidStatic* pole = w.physics->createRigidStatic(Transform(Vec3(0, 0, 10), Quat(0, 0, 0.70710677f, 0.70710677f)));
    pole->createShape(CapsuleGeometry(0.5f, 2.0f), *w.material);
    w.scene->addActor(*pole);
    // The pole is made through the physics object and not by a helper of the world, so it is added
    // to the scene and to the world's list by hand.
    w.actors.push_back(pole);
    HitBuffer<RaycastHit> hit;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(hit.block.distance, 4.0f, 1e-4f);
    EXPECT_EQ(hit.block.actor, ball);
    HitBuffer<RaycastHit> staticOnly;
    // The dynamic ball's near side is at z 5 - 1 = 4, in front of the pole. Asking for static
    // actors alone makes the ray pass through it.
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 100.0f, staticOnly, HitFlag::kDefault,
                                 QueryFilterData(QueryFlag::kStatic)));
    EXPECT_NEAR(staticOnly.block.distance, 9.5f, 1e-4f) << "the capsule stands along y; its side is hit";
    HitBuffer<RaycastHit> fromTop;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 10, 10), Vec3(0, -1, 0), 100.0f, fromTop));
    EXPECT_NEAR(fromTop.block.position.y, 2.5f, 1e-4f) << "cap at half height 2 plus radius 0.5";
    Shape* ballShape = firstShape(ball);
    // The ball stays in the scene and only its shape leaves the queries, so the same ray as the
    // first one now reaches the pole behind it.
    ballShape->setFlag(ShapeFlag::kSceneQueryShape, false);
    HitBuffer<RaycastHit> skip;
    ASSERT_TRUE(w.scene->raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 100.0f, skip));
    EXPECT_EQ(skip.block.actor, pole) << "shapes without the scene-query flag are not hit";
}

TEST(KitQuery, BoxOverlapVisitsEachShapeOnce)
{
    KitTestWorld w;
    RigidDynamic* body = w.physics->createRigidDynamic(Transform(Vec3(0, 5, 0)));
    // The boxes sit at x -1, 0 and 1 with half size 0.2, clear of each other. They belong to one
    // body, so the overlap has to report shapes and not just actors.
    for (int i = 0; i < 3; ++i)
        body->createShape(BoxGeometry(0.2f, 0.2f, 0.2f), *w.material)->setLocalPose(Transform(Vec3(float(i) - 1.0f, 0, 0)));
    // The sensor lies around the middle box, so two shapes of one body share the same spot and
    // both must be reported. It carries the scene-query flag beside the trigger flag to be visible
    // to the overlap.
    Shape* sensor = body->createShape(SphereGeometry(0.3f), *w.material, ShapeFlag::kTriggerShape | ShapeFlag::kSceneQueryShape);
    body->setActorFlag(ActorFlag::kDisableGravity, true);
    RigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    w.scene->addActor(*body);
    w.actors.push_back(body);
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    RigidStatic* far = w.addStaticBox(Vec3(20, 0, 0), Vec3(1, 1, 1));
    ASSERT_TRUE(w.step());

    // Five hits are expected and the buffer holds two, so they have to come in several batches,
    // the last of them through finalizeQuery. As in CollectAll, both methods append.
    struct Collector : OverlapCallback
    {
        Collector() : OverlapCallback(buffer, 2) {}
        bool processTouches(const OverlapHit* hits, uint32_t count) override
        {
            for (uint32_t i = 0; i < count; ++i)
                seen.push_back(hits[i].shape);
            return true;
        }
        void finalizeQuery() override
        {
            for (uint32_t i = 0; i < nbTouches; ++i)
                seen.push_back(touches[i].shape);
        }
        OverlapHit buffer[2];
        std::vector<Shape*> seen;
    } collector;
    // kNoBlock turns the hits into touches, so they go to the collector's buffer and none ends the
    // query as a block.
    const QueryFilterData touchAll(QueryFlag::kStatic | QueryFlag::kDynamic | QueryFlag::kNoBlock);
    // The box spans y -3 to 9 and x -3 to 3. That takes in the body at y 5 and the floor below it,
    // while the far box begins at x 19.
    w.scene->overlap(BoxGeometry(3, 6, 3), Transform(Vec3(0, 3, 0)), collector, touchAll);
    // A multiset keeps repeats, so a shape visited twice raises the size and its own count. A
    // plain set would hide it.
    std::multiset<Shape*> seen(collector.seen.begin(), collector.seen.end());
    EXPECT_EQ(seen.size(), 5u) << "three boxes, the sensor and the floor";
    for (Shape* s : seen)
        EXPECT_EQ(seen.count(s), 1u);
    EXPECT_EQ(seen.count(sensor), 1u);
    EXPECT_EQ(seen.count(firstShape(far)), 0u);
    HitBuffer<OverlapHit> nothing;
    EXPECT_FALSE(w.scene->overlap(BoxGeometry(0.1f, 0.1f, 0.1f), Transform(Vec3(10, 10, 10)), nothing));
    // A thin box rotated 45° about z: its bounds meet the far box in both poses, the box itself in one.
    const Quat diagonal(0, 0, 0.38268343f, 0.92387953f);
    HitBuffer<OverlapHit> touching, clear;
    // The quaternion holds the sine and cosine of half of 45°. The box runs along a diagonal from
    // its centre, and at x 19, the far box's near side, it is at y -0.2 + 0.8 = 0.6, inside the
    // far box's range of -1 to 1.
    EXPECT_TRUE(w.scene->overlap(BoxGeometry(2.0f, 0.05f, 0.05f), Transform(Vec3(18.2f, -0.2f, 0), diagonal), touching));
    // The ends are 2 × 0.707 = 1.41 from the centre on each axis, so the bounds reach x 19.4 and
    // down to y 0.8 and meet the far box. The box itself is at y 3.2 when it gets to x 19, well
    // above the top at 1, so a test of bounds alone would answer wrongly here.
    EXPECT_FALSE(w.scene->overlap(BoxGeometry(2.0f, 0.05f, 0.05f), Transform(Vec3(18.0f, 2.2f, 0), diagonal), clear));
}

TEST(KitQuery, SphereSweepStopsAtTheFirstShapeAlongTheWay)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    HitBuffer<SweepHit> hit;
    ASSERT_TRUE(w.scene->sweep(SphereGeometry(0.25f), Transform(Vec3(0.3f, 4, 0)), Vec3(0, -1, 0), 10.0f, hit));
    // The centre travels from y 4 to 0.75, where the sphere's lowest point meets the floor's top
    // at 0.5: 4 - 0.5 - 0.25 = 3.25. The hit's position is the contact point at y 0.5, not the
    // sphere's centre.
    EXPECT_NEAR(hit.block.distance, 3.25f, 2e-3f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.block.position.y, 0.5f, 2e-3f);
    HitBuffer<SweepHit> tooShort;
    // A sweep of 3.0 ends 0.25 short of the contact at 3.25.
    EXPECT_FALSE(w.scene->sweep(SphereGeometry(0.25f), Transform(Vec3(0, 4, 0)), Vec3(0, -1, 0), 3.0f, tooShort));
    HitBuffer<SweepHit> overlapping;
    // The sphere's lowest point starts at y 0.35, already inside the floor. Such a hit has
    // distance 0 and a normal opposite to the sweep direction, here -x, and not the floor's upward
    // normal.
    ASSERT_TRUE(w.scene->sweep(SphereGeometry(0.25f), Transform(Vec3(0, 0.6f, 0)), Vec3(1, 0, 0), 1.0f, overlapping));
    EXPECT_EQ(overlapping.block.distance, 0.0f);
    EXPECT_NEAR(overlapping.block.normal.x, -1.0f, 1e-6f);
}

TEST(KitQuery, CapsuleAndBoxSweepsAndRoundOverlapsMeetTheFloor)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    // Each shape starts 4 above the floor's centre; the sweep stops where its lowest point reaches y 0.5.
    const Quat upright(0, 0, 0.70710677f, 0.70710677f); // the capsule's x axis turned to y
    struct Case
    {
        const char* name;
        GeometryHolder geometry;
        Quat rotation;
        // How far the turned shape reaches below its centre: the radius 0.25 for the lying
        // capsule, half height plus radius 1 + 0.25 for the upright one, and the y half extent
        // 0.75 for the box.
        float lowestBelowCentre;
    };
    const Case kCases[] = {
        {"capsule lying", GeometryHolder(CapsuleGeometry(0.25f, 1.0f)), Quat(), 0.25f},
        {"capsule upright", GeometryHolder(CapsuleGeometry(0.25f, 1.0f)), upright, 1.25f},
        {"box", GeometryHolder(BoxGeometry(0.5f, 0.75f, 0.5f)), Quat(), 0.75f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        HitBuffer<SweepHit> hit;
        ASSERT_TRUE(w.scene->sweep(c.geometry.any(), Transform(Vec3(0.3f, 4, 0), c.rotation), Vec3(0, -1, 0), 10.0f, hit));
        // Gives 3.25 for the lying capsule, 2.25 for the upright one and 2.75 for the box.
        EXPECT_NEAR(hit.block.distance, 4.0f - 0.5f - c.lowestBelowCentre, 5e-3f);
        EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f);
        HitBuffer<SweepHit> tooShort;
        // This length is 0.1 less than the distance to the floor, for example 3.15 against 3.25,
        // so the shape stops 0.1 above it.
        EXPECT_FALSE(w.scene->sweep(c.geometry.any(), Transform(Vec3(0.3f, 4, 0), c.rotation), Vec3(0, -1, 0),
                                    3.4f - c.lowestBelowCentre, tooShort));
    }
    // Spheres and capsules overlap the floor only when they reach into it.
    HitBuffer<OverlapHit> sphereIn, sphereOut, capsuleIn, capsuleOut;
    // The lowest points are at y 0.75 - 0.3 = 0.45, inside the floor, and 0.75 - 0.2 = 0.55, just
    // above it.
    EXPECT_TRUE(w.scene->overlap(SphereGeometry(0.3f), Transform(Vec3(0, 0.75f, 0)), sphereIn));
    EXPECT_FALSE(w.scene->overlap(SphereGeometry(0.2f), Transform(Vec3(0, 0.75f, 0)), sphereOut));
    // Upright, the capsule reaches 1.0 + 0.1 = 1.1 below its centre: down to y 0.4 in the first
    // pose and 0.6 in the second.
    EXPECT_TRUE(w.scene->overlap(CapsuleGeometry(0.1f, 1.0f), Transform(Vec3(0, 1.5f, 0), upright), capsuleIn));
    EXPECT_FALSE(w.scene->overlap(CapsuleGeometry(0.1f, 1.0f), Transform(Vec3(0, 1.7f, 0), upright), capsuleOut));
}

TEST(KitQuery, BoxesOfOneSizeAnswerAsTheirOwnShapesAlsoOnceOneTurnsIntoATrigger)
{
    // Dynamic boxes of the same size share one Bullet box; each hit still names its own kit shape.
    KitTestWorld w;
    RigidDynamic* left = w.addDynamicBox(Vec3(-2, 0, 5), Vec3(0.5f, 0.5f, 0.5f));
    RigidDynamic* right = w.addDynamicBox(Vec3(2, 0, 5), Vec3(0.5f, 0.5f, 0.5f));
    struct RayCase
    {
        float x;
        RigidDynamic* actor;
    };
    // Run before and after each flag change with the same expectations, so a change of how the
    // shape is kept inside must not show in the answers.
    const auto expectHits = [&](const char* when)
    {
        for (const RayCase& c : {RayCase{-2.0f, left}, RayCase{2.0f, right}})
        {
            SCOPED_TRACE(testing::Message() << when << ", ray at x " << c.x);
            HitBuffer<RaycastHit> hit;
            ASSERT_TRUE(w.scene->raycast(Vec3(c.x, 0, 0), Vec3(0, 0, 1), 50.0f, hit));
            // Both the actor and the shape are compared. If a hit were traced only to the shared
            // box, both rays could name the same body.
            EXPECT_EQ(hit.block.actor, c.actor);
            EXPECT_EQ(hit.block.shape, firstShape(c.actor));
            EXPECT_NEAR(hit.block.distance, 4.5f, 1e-4f);
        }
    };
    expectHits("both simulated");
    // The right box's shape stops simulating and becomes a trigger: it moves to an object of its own.
    Shape* shape = firstShape(right);
    // The simulation flag goes off before the trigger flag comes on, because a shape may not have
    // both at once. The way back below keeps the same order of clearing first.
    shape->setFlag(ShapeFlag::kSimulationShape, false);
    shape->setFlag(ShapeFlag::kTriggerShape, true);
    // A refused flag change would leave an error code here. No step runs before the next rays, so
    // the queries must see the change at once.
    ASSERT_TRUE(w.errors.codes.empty());
    expectHits("the right one a trigger");
    // And back: a simulation shape of the body again.
    shape->setFlag(ShapeFlag::kTriggerShape, false);
    shape->setFlag(ShapeFlag::kSimulationShape, true);
    ASSERT_TRUE(w.errors.codes.empty());
    expectHits("both simulated again");
}

TEST(KitQuery, TriggersAreHitOnlyWhenTheFilterLetsThem)
{
    KitTestWorld w;
    RigidStatic* zone = w.physics->createRigidStatic(Transform(Vec3(0, 0, 3)));
    // The zone's front is at z 2, ahead of the solid box whose front is at z 7. Which of the two
    // distances comes back shows whether the trigger was hit.
    zone->createShape(BoxGeometry(1, 1, 1), *w.material, ShapeFlag::kTriggerShape | ShapeFlag::kSceneQueryShape);
    w.scene->addActor(*zone);
    w.actors.push_back(zone);
    w.addStaticBox(Vec3(0, 0, 8), Vec3(1, 1, 1));
    class NoTriggers : public QueryFilterCallback
    {
        HitType preFilter(const FilterData&, const Shape* shape, const RigidActor*, uint32_t&) override
        {
            return (shape->getFlags() & ShapeFlag::kTriggerShape) ? HitType::kNone : HitType::kBlock;
        }
        HitType postFilter(const FilterData&, const QueryHit&) override { return HitType::kBlock; }
    } noTriggers;
    HitBuffer<RaycastHit> withTriggers, withoutTriggers;
    ASSERT_TRUE(w.scene->raycast(Vec3(), Vec3(0, 0, 1), 50.0f, withTriggers));
    EXPECT_NEAR(withTriggers.block.distance, 2.0f, 1e-4f);
    // The callback is passed together with kPreFilter. Both actors are static, so kStatic is
    // enough to reach the box behind the zone.
    ASSERT_TRUE(w.scene->raycast(Vec3(), Vec3(0, 0, 1), 50.0f, withoutTriggers, HitFlag::kDefault,
                                 QueryFilterData(QueryFlag::kStatic | QueryFlag::kPreFilter), &noTriggers));
    EXPECT_NEAR(withoutTriggers.block.distance, 7.0f, 1e-4f);
}
} // namespace physkit_test

namespace physkit_test
{
TEST(KitQuery, HeightFieldCreatesAnswersRaysAndCarriesBodies)
{
    KitTestWorld w;
    // 3 × 3 samples, 2 m apart, all at height 5 × 0.1 m except a 10 × 0.1 m bump in the middle.
    HeightFieldSample samples[9];
    for (HeightFieldSample& s : samples)
        s.height = 5;
    // Index 4 is row 1, column 1 of the 3 × 3 grid, the same sample whichever way the rows are
    // laid out.
    samples[4].height = 10;
    HeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = samples;
    HeightField* field = w.physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(w.physics->getNbHeightFields(), 1u);
    // getHeight gives the sample as stored, 10, without the geometry's height scale of 0.1.
    EXPECT_FLOAT_EQ(field->getHeight(1, 1), 10.0f);
    RigidStatic* ground = w.physics->createRigidStatic(Transform());
    ground->createShape(HeightFieldGeometry(field, 0.1f, 2.0f, 2.0f), *w.material);
    // This gives up the test's own reference, so it comes only after the shape has been created
    // from the field.
    field->release(); // the shape keeps it
    w.scene->addActor(*ground);
    w.actors.push_back(ground);
    // Heights run from 5 × 0.1 = 0.5 to 10 × 0.1 = 1.0, and the three samples span two intervals
    // of 2 m, so x ends at 4.
    const Bounds3 bounds = ground->getWorldBounds();
    EXPECT_NEAR(bounds.minimum.y, 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.maximum.y, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.maximum.x, 4.0f, 1e-5f);
    HitBuffer<RaycastHit> corner, middle;
    ASSERT_TRUE(w.scene->raycast(Vec3(1.8f, 5, 1.8f), Vec3(0, -1, 0), 10.0f, corner));
    // A cell is split into two triangles. At 0.2 m from the middle on both axes the surface is at
    // 0.95 or 0.90, depending on the diagonal that splits it, and the two limits accept either.
    EXPECT_GT(corner.block.position.y, 0.85f) << "the surface rises towards the middle sample";
    EXPECT_LT(corner.block.position.y, 0.96f);
    ASSERT_TRUE(w.scene->raycast(Vec3(2, 5, 2), Vec3(0, -1, 0), 10.0f, middle));
    EXPECT_NEAR(middle.block.position.y, 1.0f, 1e-3f);
    RigidDynamic* ball = w.addDynamicSphere(Vec3(2, 3, 2), 0.25f);
    ASSERT_TRUE(w.step(120));
    // A ball that rolls off the bump rests at 0.5 + 0.25 = 0.75 on the flat part, so 0.7 holds
    // there as well as on the peak.
    EXPECT_GT(ball->getGlobalPose().p.y, 0.7f) << "the field carries the ball";
}
} // namespace physkit_test
