// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Contact and trigger reports, the filter shader and re-filtering, removal reports.
#include <set>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
// The engine's scheme in small: word0 bits 8 and up are the report flags a shape asks for, word1 is the
// shape's group bit and word2 the groups it collides with.
int s_ShaderCalls = 0;

// Gives the verdict for a shape pair and, when it is kept, fills pairFlags. The call counter goes
// up before any decision, so suppressed pairs count as well.
FilterResult groupShader(uint32_t attributes0, const FilterData& d0, uint32_t attributes1, const FilterData& d1,
                         uint32_t& pairFlags, void*)
{
    ++s_ShaderCalls;
    // Both sides must accept: the group of each has to be in the mask of the other. A shape whose
    // group or mask word is 0 therefore collides with nothing, which is why each actor used with
    // this shader gets its words through setGroup or setSimulationFilterData.
    if (!(d0.word1 & d1.word2) || !(d1.word1 & d0.word2))
        return FilterResult::kSuppress;
    // Trigger pairs take fixed flags and ignore word0. For other pairs the requests of both shapes
    // are combined with OR, so one asking shape is enough: a word0 of 4 << 8 on either side adds
    // kNotifyTouchFound to the default flags.
    if (filterObjectIsTrigger(attributes0) || filterObjectIsTrigger(attributes1))
        pairFlags = PairFlag::kTriggerDefault;
    else
        pairFlags = PairFlag::kContactDefault | ((d0.word0 | d1.word0) >> 8);
    return FilterResult::kKeep;
}

// The four flags add up to 4 + 8 + 16 + 512 = 540, moved up by 8 bits to where groupShader looks
// for them.
constexpr uint32_t kReportAll =
    (PairFlag::kNotifyTouchFound | PairFlag::kNotifyTouchPersists | PairFlag::kNotifyTouchLost | PairFlag::kNotifyContactPoints)
    << 8;

// Writes the filter words of the actor's first shape, so the actor needs at least one. A body with
// several shapes has to set them shape by shape.
void setGroup(Actor* actor, uint32_t word0, uint32_t group, uint32_t mask)
{
    Shape* shape = nullptr;
    static_cast<RigidActor*>(actor)->getShapes(&shape, 1);
    shape->setSimulationFilterData(FilterData{word0, group, mask, 0});
}
} // namespace

TEST(KitEvents, ContactIsFoundThenPersistsThenLostWithPointsAndImpulses)
{
    KitTestWorld w(groupShader);
    // Centred at y = 0 with a half height of 0.5, so the floor's top is at 0.5 and a ball of
    // radius 0.5 rests with its centre at 1.0. The ball below starts 0.2 above contact.
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 1.2f, 0), 0.5f, 2.0f);
    setGroup(floor, 0, 1, 1);
    setGroup(ball, kReportAll, 1, 1);
    int step = 0;
    // Stops at the first recorded contact, whichever step brings it; the cap of 120 keeps a
    // missing report from looping forever.
    while (w.events.contacts.empty() && step++ < 120)
        ASSERT_TRUE(w.step());
    ASSERT_EQ(w.events.contacts.size(), 1u);
    const RecordedContact& found = w.events.contacts[0];
    EXPECT_EQ(found.events, PairFlag::kNotifyTouchFound);
    ASSERT_FALSE(found.points.empty());
    EXPECT_TRUE(found.pairFlags & ContactPairFlag::kHasImpulses);
    // The order of the two shapes in a report is not assumed. The normal points from the second
    // shape to the first, so its expected sign depends on which one the ball is.
    const bool ballFirst = found.shapes[0]->getActor() == ball;
    for (const ContactPairPoint& p : found.points)
    {
        EXPECT_NEAR(p.position.y, 0.5f, 0.05f);
        // A touch may be reported while a small gap is still open, hence a positive upper bound.
        EXPECT_LE(p.separation, 0.04f);
        EXPECT_NEAR(std::fabs(p.normal.y), 1.0f, 1e-3f);
        EXPECT_GT(p.normal.y * (ballFirst ? 1.0f : -1.0f), 0.0f) << "the normal pushes the first shape out of the second";
    }
    float impulse = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        // Clearing before the step leaves the reports of that step alone. It also ends the life of
        // the record that found refers to.
        w.events.clear();
        ASSERT_TRUE(w.step());
        ASSERT_EQ(w.events.contacts.size(), 1u);
        EXPECT_EQ(w.events.contacts[0].events, PairFlag::kNotifyTouchPersists);
        // Restarted for each step, so the sum checked after the loop is that of the fifth step,
        // when the landing has died down.
        impulse = 0.0f;
        for (const ContactPairPoint& p : w.events.contacts[0].points)
            impulse += std::fabs(p.impulse.y);
    }
    // Weight times step length: 2 kg × 9.81 / 60 = 0.327.
    EXPECT_NEAR(impulse, 2.0f * 9.81f / 60.0f, 0.05f) << "resting: the impulse carries the weight for one step";
    w.events.clear();
    // Lifts the ball 4 above the floor in one go. The next step reports the loss, and with no
    // touch left there are no points to deliver.
    ball->setGlobalPose(Transform(Vec3(0, 5, 0)));
    ASSERT_TRUE(w.step());
    ASSERT_EQ(w.events.contacts.size(), 1u);
    EXPECT_EQ(w.events.contacts[0].events, PairFlag::kNotifyTouchLost);
    EXPECT_TRUE(w.events.contacts[0].points.empty());
}

TEST(KitEvents, PairsReportOnlyWhatTheirFlagsAsk)
{
    KitTestWorld w(groupShader);
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 1.2f, 0), 0.5f);
    setGroup(floor, 0, 1, 1);
    // Asks for found and lost but neither persists nor points. The ball lands after about 12 of
    // the 60 steps, so a stray persists report would show up as extra records.
    setGroup(ball, (PairFlag::kNotifyTouchFound | PairFlag::kNotifyTouchLost) << 8, 1, 1);
    ASSERT_TRUE(w.step(60));
    ASSERT_EQ(w.events.contacts.size(), 1u) << "found once, no persists without flag 8";
    EXPECT_EQ(w.events.contacts[0].events, PairFlag::kNotifyTouchFound);
    EXPECT_TRUE(w.events.contacts[0].points.empty()) << "no points without flag 512";
}

TEST(KitEvents, TriggerShapeReportsFoundAndLost)
{
    KitTestWorld w;
    // The zone spans y = 1.75 to 2.25. The ball starts above it and, with no floor in this world,
    // falls out at the bottom well within the 90 steps.
    RigidStatic* zone = w.physics->createRigidStatic(Transform(Vec3(0, 2, 0)));
    Shape* zoneShape = zone->createShape(BoxGeometry(1, 0.25f, 1), *w.material, ShapeFlag::kTriggerShape);
    w.scene->addActor(*zone);
    w.actors.push_back(zone);
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 3, 0), 0.2f);
    ASSERT_TRUE(w.step(90));
    ASSERT_EQ(w.events.triggers.size(), 2u);
    EXPECT_EQ(w.events.triggers[0].status, PairFlag::kNotifyTouchFound);
    EXPECT_EQ(w.events.triggers[0].triggerShape, zoneShape);
    EXPECT_EQ(w.events.triggers[0].otherActor, ball);
    EXPECT_EQ(w.events.triggers[1].status, PairFlag::kNotifyTouchLost);
    // Zero because the overlap ended by movement; a removed shape would set a flag here, as the
    // next case shows.
    EXPECT_EQ(w.events.triggers[1].flags, 0);
    EXPECT_LT(ball->getGlobalPose().p.y, 1.0f) << "a trigger does not stop anything";
    EXPECT_TRUE(w.events.contacts.empty());
}

TEST(KitEvents, RemovingAnActorInsideATriggerReportsLostWithTheRemovedFlag)
{
    KitTestWorld w;
    RigidStatic* zone = w.physics->createRigidStatic(Transform(Vec3(0, 0, 0)));
    zone->createShape(BoxGeometry(1, 1, 1), *w.material, ShapeFlag::kTriggerShape);
    w.scene->addActor(*zone);
    w.actors.push_back(zone);
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 0, 0), 0.2f);
    // Without gravity the ball stays at the centre of the zone, so removal is the sole cause of
    // the lost report. The two steps bring one found report, not one per step.
    ball->setActorFlag(ActorFlag::kDisableGravity, true);
    ASSERT_TRUE(w.step(2));
    ASSERT_EQ(w.events.triggers.size(), 1u);
    w.events.clear();
    // The report does not arrive from within removeActor; it is read after the next step.
    w.scene->removeActor(*ball);
    ASSERT_TRUE(w.step());
    ASSERT_EQ(w.events.triggers.size(), 1u);
    EXPECT_EQ(w.events.triggers[0].status, PairFlag::kNotifyTouchLost);
    EXPECT_EQ(w.events.triggers[0].flags, TriggerPairFlag::kRemovedShapeOther);
    w.scene->addActor(*ball);
}

TEST(KitEvents, RemovedActorEndsItsContactsWithTheRemovedActorFlag)
{
    KitTestWorld w(groupShader);
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    // Starts exactly at its resting height, so ten steps are plenty to establish the contact that
    // the removal must end.
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 1.0f, 0), 0.5f);
    setGroup(floor, 0, 1, 1);
    setGroup(ball, kReportAll, 1, 1);
    ASSERT_TRUE(w.step(10));
    w.events.clear();
    w.scene->removeActor(*floor);
    // No simulation step comes between the removal and this fetch.
    ASSERT_TRUE(w.scene->fetchResults(true)) << "reports queued by a removal go out with the next fetch";
    ASSERT_EQ(w.events.contacts.size(), 1u);
    const RecordedContact& lost = w.events.contacts[0];
    EXPECT_EQ(lost.events, PairFlag::kNotifyTouchLost);
    // The report still names the removed floor's shape. Which side carries the removed flags
    // follows from the shape order, and actor and shape are flagged separately.
    const bool floorFirst = lost.shapes[0]->getActor() == floor;
    EXPECT_EQ(lost.headerFlags, floorFirst ? ContactPairHeaderFlag::kRemovedActor0 : ContactPairHeaderFlag::kRemovedActor1);
    EXPECT_EQ(lost.pairFlags, floorFirst ? ContactPairFlag::kRemovedShape0 : ContactPairFlag::kRemovedShape1);
    w.scene->addActor(*floor);
}

TEST(KitEvents, FilterShaderSuppressesByFilterWordsAndPairsAreFilteredAgainAfterAChange)
{
    KitTestWorld w(groupShader);
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    // Starts 0.1 deep in the floor, so a pair that was not suppressed would push it up at once.
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 0.9f, 0), 0.5f);
    setGroup(floor, 0, 1, 1);
    setGroup(ball, 0, 2, 2); // groups do not meet: the pair is suppressed
    ASSERT_TRUE(w.step(30));
    EXPECT_LT(ball->getGlobalPose().p.y, 0.5f) << "the ball sank into the floor";
    ball->setGlobalPose(Transform(Vec3(0, 0.95f, 0)));
    // The pose change leaves the speed gained in the fall, so it is zeroed to give the second run
    // the same start from rest.
    ball->setLinearVelocity(Vec3());
    ASSERT_TRUE(w.step(30));
    EXPECT_LT(ball->getGlobalPose().p.y, 0.5f) << "still suppressed while nothing changed";
    ball->setGlobalPose(Transform(Vec3(0, 0.95f, 0)));
    ball->setLinearVelocity(Vec3());
    // The counter is shared by all cases in this file and is not reset, so only differences mean
    // anything.
    const int callsBefore = s_ShaderCalls;
    // Group 3 contains bit 1, which the floor's mask accepts, and mask 3 contains the floor's
    // group 1, so the verdict turns from suppress to keep.
    setGroup(ball, 0, 3, 3);
    ASSERT_TRUE(w.step(60));
    EXPECT_GT(s_ShaderCalls, callsBefore) << "the pair went through the shader again";
    EXPECT_NEAR(ball->getGlobalPose().p.y, 1.0f, 0.002f) << "now it rests on the floor";
    // Setting the same data again also filters again (the shader sees the pair once more).
    const int callsSame = s_ShaderCalls;
    setGroup(ball, 0, 3, 3);
    ASSERT_TRUE(w.step());
    EXPECT_GT(s_ShaderCalls, callsSame);
}

TEST(KitEvents, BoxesOfOneSizeReportTheirOwnShapesAndCompoundChildrenAreFilteredAgainstThem)
{
    KitTestWorld w(groupShader);
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    setGroup(floor, 0, 1, 0xFF);
    // Two unit boxes, one on the other (their Bullet box is shared): the contact names both kit shapes.
    RigidDynamic* lower = w.addDynamicBox(Vec3(-2, 1.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    // Starts 0.05 above the lower box. Of these actors it alone asks for reports, so the first
    // record must be the pair of two boxes and not the lower box on the floor.
    RigidDynamic* upper = w.addDynamicBox(Vec3(-2, 2.05f, 0), Vec3(0.5f, 0.5f, 0.5f));
    setGroup(lower, 0, 2, 1 | 2 | 4);
    setGroup(upper, kReportAll, 2, 1 | 2);
    int step = 0;
    while (w.events.contacts.empty() && step++ < 120)
        ASSERT_TRUE(w.step());
    ASSERT_EQ(w.events.contacts.size(), 1u);
    const RecordedContact& found = w.events.contacts[0];
    // A set makes the comparison independent of which box is reported first.
    const std::set<Actor*> actors{found.shapes[0]->getActor(), found.shapes[1]->getActor()};
    EXPECT_EQ(actors, (std::set<Actor*>{lower, upper}));
    ASSERT_TRUE(w.step(60));
    EXPECT_NEAR(upper->getGlobalPose().p.y, 2.0f, 0.01f) << "the upper box rests on the lower one";

    // A body of two boxes falls with its left box over the lower box and its right one over the floor. The left
    // box's group does not meet the lower box's: that child pair is dropped while the right one collides, so the
    // body falls past the lower box onto the floor.
    RigidDynamic* pair = w.physics->createRigidDynamic(Transform(Vec3(0, 2.8f, 3)));
    Shape* left = pair->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material, kShapeFlagsDefault);
    Shape* right = pair->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material, kShapeFlagsDefault);
    left->setLocalPose(Transform(Vec3(-2, 0, 0)));
    right->setLocalPose(Transform(Vec3(2, 0, 0)));
    // Against the target the left box fails on one side: its group 8 is not in the target's mask 1
    // | 4. The floor's mask 0xFF takes both child boxes. The words are set before addActor, so the
    // first filtering already sees them.
    left->setSimulationFilterData(FilterData{0, 8, 1, 0});
    right->setSimulationFilterData(FilterData{0, 4, 1 | 2, 0});
    w.scene->addActor(*pair);
    w.actors.push_back(pair);
    RigidDynamic* target = w.addDynamicBox(Vec3(-2, 1.0f, 3), Vec3(0.5f, 0.5f, 0.5f));
    setGroup(target, 0, 2, 1 | 4);
    ASSERT_TRUE(w.step(120));
    // Had the left box been stopped on the target's top at 1.5, its centre would stay near 2.0
    // instead of reaching 1.0.
    EXPECT_NEAR(pair->getGlobalPose().p.y, 1.0f, 0.02f) << "the left box was held by the box it must pass";
    EXPECT_NEAR(target->getGlobalPose().p.y, 1.0f, 0.02f);
    ASSERT_TRUE(w.errors.codes.empty());
}

TEST(KitEvents, KinematicPairsReachTheReportsOnlyWithTheSceneFlags)
{
    // Scene flags to build the world with, and the kinds of kinematic pair expected to show up
    // under them.
    struct Case
    {
        uint32_t flags;
        bool kinematicKinematic, kinematicStatic;
    };
    const Case cases[] = {{SceneFlag::kEnablePCM, false, false},
                          {SceneFlag::kEnableKinematicPairs, true, false},
                          {SceneFlag::kEnableKinematicStaticPairs, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        KitTestWorld w(groupShader, c.flags);
        RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
        setGroup(floor, 0, 1, 1);
        auto kinematicBox = [&](const Vec3& p)
        {
            RigidDynamic* body = w.physics->createRigidDynamic(Transform(p));
            body->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material);
            // Set before the body enters the scene, so it is simulated as kinematic from the first
            // step and gravity does not move it.
            body->setRigidBodyFlag(RigidBodyFlag::kKinematic, true);
            w.scene->addActor(*body);
            w.actors.push_back(body);
            setGroup(body, kReportAll, 1, 1);
            return body;
        };
        // This box reaches 0.1 into the floor. The next two overlap one another by 0.2 and stay
        // clear of the floor, so the scene holds exactly one pair of each kind.
        kinematicBox(Vec3(0, 0.9f, 0));
        kinematicBox(Vec3(3, 2.0f, 0));
        kinematicBox(Vec3(3, 2.8f, 0));
        ASSERT_TRUE(w.step(2));
        bool sawKinematicKinematic = false, sawKinematicStatic = false;
        for (const RecordedContact& contact : w.events.contacts)
        {
            // The floor is the sole static actor, so a contact without it must be between two
            // kinematic boxes.
            const bool staticSide = contact.shapes[0]->getActor() == floor || contact.shapes[1]->getActor() == floor;
            (staticSide ? sawKinematicStatic : sawKinematicKinematic) = true;
        }
        EXPECT_EQ(sawKinematicKinematic, c.kinematicKinematic);
        EXPECT_EQ(sawKinematicStatic, c.kinematicStatic);
    }
}

TEST(KitEvents, SleepAndWakeAreReported)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    // Placed at its resting height, it has nothing to settle and can fall asleep once within the
    // 400 steps.
    RigidDynamic* box = w.addDynamicBox(Vec3(0, 1.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(w.step(400));
    ASSERT_EQ(w.events.sleeps.size(), 1u);
    EXPECT_EQ(w.events.sleeps[0], box);
    box->addForce(Vec3(0, 1, 0), ForceMode::kImpulse);
    ASSERT_TRUE(w.step());
    // The events were not cleared since the start, so this also shows that adding the box was not
    // reported as a wake.
    ASSERT_EQ(w.events.wakes.size(), 1u);
    EXPECT_EQ(w.events.wakes[0], box);
}
} // namespace physkit_test
