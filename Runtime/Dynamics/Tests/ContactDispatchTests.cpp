// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collision and trigger messages reaching test components: order, sides, collision records, trigger fan-out
// and the stay bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/CharacterControllerCallbacks.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The handlers are free functions called through the dispatch table and have no fixture to write
// to, so their results go into these file-level variables. SetUp resets the log and the two flags
// before each test.
std::vector<std::string> s_Received;
// The collision record of the first OnCollisionEnter received.
bool s_SawEnter = false;
// This and the three variables below mean something only while s_SawEnter is true: SetUp resets
// the flag but leaves the values of an earlier test in place.
size_t s_EnterContactCount = 0;
Vector3f s_EnterRelativeVelocity;
Vector3f s_EnterNormal;
const Rigidbody* s_EnterBodies[2] = {nullptr, nullptr};
// Cleared when a contact, trigger or joint-break message arrives while immediate destruction is still allowed.
bool s_ImmediateDestructionRefused = true;

// Only ever clears the flag, so a single message sent without the restriction is enough to fail a
// test. The flag also stays true when no message arrives, which is why the tests that check it
// count messages as well.
void NoteDestructionRule()
{
    if ((GetCallbackRestrictions() & kCallbackRestrictImmediateDestruction) == 0)
        s_ImmediateDestructionRefused = false;
}

/// Logs "<game object>:<message>:<other game object>[:<side>]" for every contact or trigger message.
class ContactListener : public Component
{
public:
    explicit ContactListener(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<ContactListener>(); }
};

/// As ContactListener, but without a stay handler.
class EnterExitListener : public Component
{
public:
    explicit EnterExitListener(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<EnterExitListener>(); }
};

/// Logs "<game object>:OnDidVelocityChange:<rounded x velocity>".
class VelocityListener : public Component
{
public:
    explicit VelocityListener(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<VelocityListener>(); }
};

// A null object gives "?", so a log entry can still be built and shows up as a mismatch instead of
// a crash.
std::string NameOf(const GameObject* gameObject)
{
    return gameObject ? gameObject->GetName() : "?";
}

// One handler serves enter, exit and stay; messageIndex tells them apart.
void LogTrigger(Component* receiver, int messageIndex, MessageData& data)
{
    NoteDestructionRule();
    // The message carries the collider of the other side as a plain Object pointer. The downcast
    // relies on the handler being registered with Collider as its parameter type.
    const Collider* other = static_cast<const Collider*>(reinterpret_cast<Object*>(data.GetData<Object*>()));
    std::string name = "?";
    // Turns the index back into a name by comparing it with the three descriptors; an index that
    // matches none leaves "?".
    for (const MessageDescriptor* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        if (message->messageIndex == messageIndex)
            name = message->name;
    // With the receiver on Zone and the collider on Limb, an enter becomes
    // "Zone:OnTriggerEnter:Limb". There is no side suffix, unlike for collisions.
    s_Received.push_back(NameOf(receiver->GetGameObjectPtr()) + ":" + name + ":" + NameOf(other->GetGameObjectPtr()));
}

// Counterpart of LogTrigger for collisions. Both receivers are handed a record with fixed sides 0
// and 1, and flipped says which of them the receiver is on.
void LogCollision(Component* receiver, int messageIndex, MessageData& data)
{
    NoteDestructionRule();
    const CollisionRecord* record = static_cast<const CollisionRecord*>(data.GetData<void*>());
    std::string name = "?";
    for (const MessageDescriptor* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
        if (message->messageIndex == messageIndex)
            name = message->name;
    // flipped 0 puts the receiver on side 0, so the other collider is colliders[1]; flipped 1
    // selects colliders[0].
    const Collider* other = record->colliders[1 - record->flipped];
    // Keeps the first enter only, in the record's own side order and not turned towards the
    // receiver. The values are copied out so that the test can read them after the dispatch has
    // ended.
    if (messageIndex == kOnCollisionEnter.messageIndex && !s_SawEnter)
    {
        s_SawEnter = true;
        s_EnterContactCount = record->contacts.size();
        s_EnterRelativeVelocity = record->relativeVelocity;
        // A record may have no contacts, as the hand-made one in
        // EnterAndExitInOneStepGoFirstSideThenSecond; the normal is then zero instead of a read
        // past the end.
        s_EnterNormal = record->contacts.empty() ? Vector3f(0, 0, 0) : record->contacts[0].normal;
        s_EnterBodies[0] = record->bodies[0];
        s_EnterBodies[1] = record->bodies[1];
    }
    s_Received.push_back(NameOf(receiver->GetGameObjectPtr()) + ":" + name + ":" + NameOf(other->GetGameObjectPtr()) + ":" +
                         std::to_string(record->flipped));
}

// The message carries the breaking force as a float. Its exact size depends on the solver, so it
// is reduced to "strong" above 1 and "weak" otherwise, which a test can compare as text.
void LogJointBreak(Component* receiver, int, MessageData& data)
{
    NoteDestructionRule();
    s_Received.push_back(NameOf(receiver->GetGameObjectPtr()) +
                         ":OnJointBreak:" + (data.GetData<float>() > 1.0f ? "strong" : "weak"));
}

void LogVelocity(Component* receiver, int, MessageData& data)
{
    const Vector3f* velocity = data.GetData<const Vector3f*>();
    // Rounding to the nearest integer hides small solver errors: 2.9998 and 3.0001 are both logged
    // as "3".
    s_Received.push_back(NameOf(receiver->GetGameObjectPtr()) +
                         ":OnDidVelocityChange:" + std::to_string(std::lround(velocity->x)));
}

// Does nothing on purpose: being registered is what makes ContactListener count as a handler of
// controller hits. The test for them reads the hit report directly.
void IgnoreControllerHit(Component*, int, MessageData&) {}

// Runs as the class initializer of ContactListener but fills the table for EnterExitListener too,
// which has no initializer of its own.
void InitializeListeners()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    // The messages both types share. The stay handlers are added below for ContactListener alone,
    // and that difference is what the stay and report-bit tests depend on.
    for (const Type* type : {TypeOf<ContactListener>(), TypeOf<EnterExitListener>()})
    {
        // The last argument names the parameter type the handler expects; it must agree with the
        // cast in the handler, here LogTrigger reading a Collider.
        table.RegisterCallback(type, kOnTriggerEnter, &LogTrigger, TypeOf<Collider>());
        table.RegisterCallback(type, kOnTriggerExit, &LogTrigger, TypeOf<Collider>());
        table.RegisterCallback(type, kOnCollisionEnter, &LogCollision, TypeOf<NonObjectType::Collision>());
        table.RegisterCallback(type, kOnCollisionExit, &LogCollision, TypeOf<NonObjectType::Collision>());
    }
    table.RegisterCallback(TypeOf<ContactListener>(), kOnJointBreak, &LogJointBreak, TypeOf<NonObjectType::Float>());
    table.RegisterCallback(TypeOf<ContactListener>(), kOnTriggerStay, &LogTrigger, TypeOf<Collider>());
    table.RegisterCallback(TypeOf<ContactListener>(), kOnCollisionStay, &LogCollision, TypeOf<NonObjectType::Collision>());
    table.RegisterCallback(TypeOf<ContactListener>(), kOnControllerColliderHit, &IgnoreControllerHit, nullptr);
}

void InitializeVelocityListener()
{
    GetMessageDispatchTable().RegisterCallback(TypeOf<VelocityListener>(), kOnDidVelocityChange, &LogVelocity,
                                               TypeOf<NonObjectType::Vector3f>());
}

class ContactDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The job system comes up before the manager and is taken down after it in TearDown, so it
        // exists for the manager's whole life.
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // The manager is entered in the table before a test makes its first object, so code that
        // looks it up there while components are created finds this one.
        SetManagerInTable(kManagerPhysics, m_Manager);
        m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
        // These are file-level variables and outlive the fixture; without the reset a test would
        // see messages of the one before it.
        s_Received.clear();
        s_SawEnter = false;
        s_ImmediateDestructionRefused = true;
    }
    void TearDown() override
    {
        // Goes from the newest object to the oldest, so a limb made after its body is destroyed
        // before it. Objects are looked up by id because a test may have destroyed some already;
        // those lookups give null and are skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        // Drops what is still recorded once the objects are gone, since records hold plain
        // pointers to their bodies and colliders.
        ClearContactRecords();
        // The table entry is cleared before the manager is deleted, so that no lookup can return a
        // dead pointer.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }
    // Components are added in the order given, after the Transform has its position, so colliders
    // and bodies are created in their final place. Tests use the order on purpose, for instance to
    // put a listener before or after a collider.
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        object->SetName(name);
        // Registers the object for TearDown; a test need not destroy what it makes here.
        m_Objects.push_back(object->GetInstanceID());
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        for (const char* component : components)
            AddComponentsByName(*object, component, nullptr);
        return object;
    }
    // Advances by fixed steps of 0.02, so Steps(60) is 1.2 simulated seconds.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }
    // Compares whole entries. A collision entry ends in its side, so a test that does not care
    // which side it was adds up the counts for ":0" and ":1".
    static size_t Count(const std::string& entry)
    {
        size_t n = 0;
        for (const std::string& received : s_Received)
            n += received == entry;
        return n;
    }

    PhysicsManager* m_Manager = nullptr;
    // Ids in creation order; the last one belongs to the object made most recently.
    std::vector<InstanceID> m_Objects;
    std::optional<TestJobSystemScope> m_JobSystem;
};

TEST_F(ContactDispatchTest, ABallLandingGetsEnterThenStayOnBothSidesFirstSideFirst)
{
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), {"BoxCollider", "ContactListener"});
    static_cast<BoxCollider*>(ground->FindComponentOfType(TypeOf<BoxCollider>()))->SetSize(Vector3f(20, 1, 20));
    Make("Ball", Vector3f(0, 1.5f, 0), {"ContactListener", "Rigidbody", "SphereCollider"});
    Steps(60);
    ASSERT_FALSE(s_Received.empty());
    // The first messages are the enter, to each side once, the first side before the second.
    ASSERT_GE(s_Received.size(), 2u);
    // Which collider becomes side 0 is left to the simulation, so either order is accepted. Once
    // the first entry has settled it, the second must be the other object with side 1.
    const bool ballFirst = s_Received[0] == "Ball:OnCollisionEnter:Ground:0";
    EXPECT_EQ(s_Received[0], ballFirst ? "Ball:OnCollisionEnter:Ground:0" : "Ground:OnCollisionEnter:Ball:0");
    EXPECT_EQ(s_Received[1], ballFirst ? "Ground:OnCollisionEnter:Ball:1" : "Ball:OnCollisionEnter:Ground:1");
    EXPECT_EQ(Count("Ball:OnCollisionEnter:Ground:0") + Count("Ball:OnCollisionEnter:Ground:1"), 1u);
    // The bound is loose because part of the 60 steps is spent falling, before there is any
    // contact to stay in.
    EXPECT_GT(Count(ballFirst ? "Ball:OnCollisionStay:Ground:0" : "Ball:OnCollisionStay:Ground:1"), 10u);
    // The record: the ball's body on its side, none for the static ground, contact points with a vertical
    // normal, and the relative velocity of a straight fall.
    ASSERT_TRUE(s_SawEnter);
    EXPECT_GT(s_EnterContactCount, 0u);
    // The absolute value is taken because the normal points up or down depending on which collider
    // is side 0.
    EXPECT_NEAR(std::fabs(s_EnterNormal.y), 1.0f, 0.01f);
    // Finds the ball's side by its body pointer; the ground has only a collider, so the opposite
    // entry has to be null.
    const int ballSide = s_EnterBodies[0] != nullptr ? 0 : 1;
    EXPECT_EQ(s_EnterBodies[1 - ballSide], nullptr);
    // Straight down: the relative velocity has no horizontal part.
    EXPECT_NEAR(s_EnterRelativeVelocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s_EnterRelativeVelocity.z, 0.0f, 1e-3f);
    // Handlers may only destroy deferred; the rule ends with the dispatch.
    EXPECT_TRUE(s_ImmediateDestructionRefused);
    EXPECT_EQ(GetCallbackRestrictions() & kCallbackRestrictImmediateDestruction, 0u);
}

TEST_F(ContactDispatchTest, TriggersFanOutToTheBodyAndKeepNoStayPairWithoutAStayHandler)
{
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0), {"BoxCollider", "EnterExitListener"});
    BoxCollider* box = static_cast<BoxCollider*>(zone->FindComponentOfType(TypeOf<BoxCollider>()));
    // The zone is 1 unit thick, from y = -0.5 to 0.5. At 10 units per second a step moves the body
    // 0.2 units, so it cannot jump across without being seen inside.
    box->SetSize(Vector3f(4, 1, 4));
    box->SetIsTrigger(true);
    // Without gravity the speed stays as set below: 60 steps cover about 12 units, from y = 3 to
    // far under the zone.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* body = Make("Body", Vector3f(0, 3, 0), {"EnterExitListener", "Rigidbody"});
    GameObject* limb = Make("Limb", Vector3f(0, 3, 0), {"EnterExitListener"});
    static_cast<Transform*>(limb->FindComponentOfType(TypeOf<Transform>()))
        ->SetParent(static_cast<Transform*>(body->FindComponentOfType(TypeOf<Transform>())), true);
    // The sphere is added after the limb has its parent, so it is created as part of the body
    // above it.
    AddComponentsByName(*limb, "SphereCollider", nullptr);
    Rigidbody* rigidbody = static_cast<Rigidbody*>(body->FindComponentOfType(TypeOf<Rigidbody>()));
    rigidbody->SetVelocity(Vector3f(0, -10, 0));
    Steps(60); // through the zone and out below it
    // The trigger's object hears of the limb; the limb's body object hears of the trigger; the limb itself is no
    // trigger and not the body's object, so it hears nothing.
    EXPECT_EQ(Count("Zone:OnTriggerEnter:Limb"), 1u);
    EXPECT_EQ(Count("Body:OnTriggerEnter:Zone"), 1u);
    EXPECT_EQ(Count("Zone:OnTriggerExit:Limb"), 1u);
    EXPECT_EQ(Count("Body:OnTriggerExit:Zone"), 1u);
    EXPECT_EQ(Count("Limb:OnTriggerEnter:Zone"), 0u);
    for (const std::string& entry : s_Received)
        EXPECT_EQ(entry.find("Stay"), std::string::npos) << entry;
}

TEST_F(ContactDispatchTest, ABodyWithAStayHandlerGetsTriggerStayEachStepWhileInside)
{
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0), {"BoxCollider"});
    BoxCollider* box = static_cast<BoxCollider*>(zone->FindComponentOfType(TypeOf<BoxCollider>()));
    box->SetSize(Vector3f(4, 4, 4));
    box->SetIsTrigger(true);
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"ContactListener", "Rigidbody", "SphereCollider"});
    Steps(5);
    EXPECT_EQ(Count("Ball:OnTriggerEnter:Zone"), 1u);
    // The step that sends the enter sends a stay as well, hence five stays in five steps and not
    // four.
    EXPECT_EQ(Count("Ball:OnTriggerStay:Zone"), 5u);
    EXPECT_TRUE(s_ImmediateDestructionRefused);
    // Disabling the collider ends the pair without an exit message.
    static_cast<SphereCollider*>(ball->FindComponentOfType(TypeOf<SphereCollider>()))->SetEnabled(false);
    Steps(3);
    // Both counts are unchanged after three more steps: the pair was dropped silently, and no stay
    // is sent for the disabled collider.
    EXPECT_EQ(Count("Ball:OnTriggerExit:Zone"), 0u);
    EXPECT_EQ(Count("Ball:OnTriggerStay:Zone"), 5u);
}
// Without a dynamic body the scene is not stepped: a trigger overlapping a static collider reports nothing.
TEST_F(ContactDispatchTest, WithoutADynamicBodyATriggerOverStaticCollidersHearsNothing)
{
    // Both objects have a full listener, so the empty log cannot be explained by a lack of
    // handlers.
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0), {"BoxCollider", "ContactListener"});
    static_cast<BoxCollider*>(zone->FindComponentOfType(TypeOf<BoxCollider>()))->SetIsTrigger(true);
    Make("Post", Vector3f(0, 0, 0), {"SphereCollider", "ContactListener"});
    Steps(3);
    EXPECT_TRUE(s_Received.empty());
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), 0.0f) << "no step was taken";
}

// The pairs of a destroyed trigger stay marked until the next step; a body destroyed before that step (the
// player's shutdown destroys every object at once) must not read the dead trigger through them.
TEST_F(ContactDispatchTest, ABodyDestroyedRightAfterItsTriggerLeavesTheDeadTriggerAlone)
{
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0), {"BoxCollider"});
    BoxCollider* box = static_cast<BoxCollider*>(zone->FindComponentOfType(TypeOf<BoxCollider>()));
    box->SetSize(Vector3f(4, 4, 4));
    box->SetIsTrigger(true);
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"ContactListener", "Rigidbody", "SphereCollider"});
    Steps(3);
    // Makes sure the pair is live before anything is destroyed; otherwise the rest would have no
    // stale pair to deal with.
    ASSERT_EQ(Count("Ball:OnTriggerStay:Zone"), 3u);
    // The trigger goes first and no step is taken before the body follows. That order leaves the
    // body's destruction to meet the pair of a trigger that no longer exists.
    DestroyObjectWithRules(zone, true);
    DestroyObjectWithRules(ball, true);
    // The ball was made last, so the back of m_Objects is its id.
    EXPECT_EQ(FindObjectInInstanceIDMap(m_Objects.back()), nullptr);
    Steps(1);
    EXPECT_EQ(Count("Ball:OnTriggerStay:Zone"), 3u);
    EXPECT_EQ(Count("Ball:OnTriggerExit:Zone"), 0u);
}

TEST_F(ContactDispatchTest, ABreakingJointTellsItsObjectTheForceAndIsDestroyed)
{
    GameObject* anchor = Make("Anchor", Vector3f(0, 5, 0), {"Rigidbody", "SphereCollider"});
    static_cast<Rigidbody*>(anchor->FindComponentOfType(TypeOf<Rigidbody>()))->SetIsKinematic(true);
    GameObject* weight = Make("Weight", Vector3f(0, 3, 0), {"ContactListener", "Rigidbody", "SphereCollider", "CharacterJoint"});
    static_cast<Rigidbody*>(weight->FindComponentOfType(TypeOf<Rigidbody>()))->SetMass(10.0f);
    CharacterJoint* joint = static_cast<CharacterJoint*>(weight->FindComponentOfType(TypeOf<CharacterJoint>()));
    joint->SetConnectedBody(static_cast<Rigidbody*>(anchor->FindComponentOfType(TypeOf<Rigidbody>())));
    // Holding 10 mass units against a gravity of 9.81 takes a force of about 98, far above the
    // limit of 5, so the joint gives way within the few steps below.
    joint->SetBreakForce(5.0f);
    // Taken while the joint exists; after the break the pointer is dead and only the id can be
    // used to ask whether it is gone.
    const InstanceID id = joint->GetInstanceID();
    Steps(10);
    EXPECT_EQ(Count("Weight:OnJointBreak:strong"), 1u) << "once, with the constraint force above the limit";
    EXPECT_TRUE(s_ImmediateDestructionRefused);
    EXPECT_EQ(GetCallbackRestrictions() & kCallbackRestrictImmediateDestruction, 0u);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
}

TEST_F(ContactDispatchTest, EnterAndExitInOneStepGoFirstSideThenSecond)
{
    GameObject* first = Make("First", Vector3f(0, 0, 0), {"BoxCollider", "ContactListener"});
    // Placed 5 units away and never simulated, so the hand-made record is the only source of
    // messages.
    GameObject* second = Make("Second", Vector3f(5, 0, 0), {"Rigidbody", "SphereCollider", "ContactListener"});
    CollisionRecord record;
    // With these two bits set, the one record has to produce both an enter and an exit, as the
    // expected list shows.
    record.events = 0x4 | 0x10;
    record.bodies[1] = static_cast<Rigidbody*>(second->FindComponentOfType(TypeOf<Rigidbody>()));
    record.colliders[0] = static_cast<Collider*>(first->FindComponentOfType(TypeOf<BoxCollider>()));
    record.colliders[1] = static_cast<Collider*>(second->FindComponentOfType(TypeOf<SphereCollider>()));
    // The record is moved into the pending list and must not be used here afterwards.
    RecordCollision(std::move(record));
    ProcessContactsAndTriggers();
    // Both sides get the enter before either gets the exit. Comparing the whole list also catches
    // missing and surplus messages.
    const std::vector<std::string> expected = {"First:OnCollisionEnter:Second:0", "Second:OnCollisionEnter:First:1",
                                               "First:OnCollisionExit:Second:0", "Second:OnCollisionExit:First:1"};
    EXPECT_EQ(s_Received, expected);
    s_Received.clear();
    ProcessContactsAndTriggers();
    EXPECT_TRUE(s_Received.empty()) << "records are sent once";
}

TEST_F(ContactDispatchTest, AJointBrokenOnAnInactiveObjectIsDestroyedWithoutAMessage)
{
    GameObject* weight = Make("Weight", Vector3f(0, 3, 0), {"ContactListener", "Rigidbody", "SphereCollider", "CharacterJoint"});
    const InstanceID id = weight->FindComponentOfType(TypeOf<CharacterJoint>())->GetInstanceID();
    // The break is recorded by id while the object is active, and the object is switched off
    // before the dispatch. That is the gap in which the message must be dropped but the joint
    // still destroyed.
    RecordBrokenJoint(id);
    weight->SetActive(false);
    ProcessContactsAndTriggers();
    EXPECT_EQ(Count("Weight:OnJointBreak:weak") + Count("Weight:OnJointBreak:strong"), 0u);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
}

TEST_F(ContactDispatchTest, MovingBodiesTellTheirVelocityAfterEachStep)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"VelocityListener", "Rigidbody", "SphereCollider"});
    GameObject* still = Make("Still", Vector3f(0, 5, 0), {"VelocityListener", "Rigidbody", "SphereCollider"});
    static_cast<Rigidbody*>(ball->FindComponentOfType(TypeOf<Rigidbody>()))->SetVelocity(Vector3f(3, 0, 0));
    static_cast<Rigidbody*>(still->FindComponentOfType(TypeOf<Rigidbody>()))->SetIsKinematic(true);
    Steps(2);
    // One message per step for two steps, each with the x velocity of 3 that nothing slows down
    // without gravity.
    EXPECT_EQ(Count("Ball:OnDidVelocityChange:3"), 2u);
    EXPECT_EQ(Count("Still:OnDidVelocityChange:0"), 0u) << "kinematic bodies are not written back";
}
/// A stand-in for a kit controller: an actor (whose first shape the filter reads) and an owner component.
class TestController : public physkit::Controller
{
public:
    // Holds both pointers without owning them; the objects behind them have to outlive the
    // controller.
    TestController(physkit::RigidActor* actor, Component* owner) : m_Actor(actor), m_Owner(owner) {}
    physkit::RigidActor* getActor() const override { return m_Actor; }
    // The component travels as a void pointer, so whoever reads it back has to cast to Component
    // first and not straight to a derived type.
    void* getUserData() const override { return m_Owner; }

private:
    physkit::RigidActor* m_Actor;
    Component* m_Owner;
};

TEST_F(ContactDispatchTest, ControllerHitsAreRecordedOnlyForObjectsThatHandleThem)
{
    GameObject* listener = Make("Listener", Vector3f(0, 0, 0), {"ContactListener", "Rigidbody", "CapsuleCollider"});
    GameObject* deaf = Make("Deaf", Vector3f(5, 0, 0), {"Rigidbody", "CapsuleCollider"});
    GameObject* wall = Make("Wall", Vector3f(0, 0, 3), {"BoxCollider"});
    Collider* wallCollider = static_cast<Collider*>(wall->FindComponentOfType(TypeOf<BoxCollider>()));
    // The Rigidbody stands as the owner; from it the report can reach the game object and see
    // whether that object handles hits.
    auto owner = [](GameObject* object) { return object->FindComponentOfType(TypeOf<Rigidbody>()); };
    // A null actor will do here, because these controllers are passed to the hit report and not to
    // the filter.
    TestController hearing(nullptr, owner(listener));
    TestController notHearing(nullptr, owner(deaf));

    ControllerHitReport& report = GetControllerHitReport();
    // The report is shared and outlives the test. It is cleared before use, and again at the end
    // because its hits point to objects TearDown destroys.
    report.ClearHits();
    physkit::ControllerShapeHit hit;
    hit.shape = wallCollider->GetShape();
    hit.worldPos = physkit::ExtendedVec3{1.0, 2.0, 3.0};
    hit.worldNormal = physkit::Vec3(0, 0, -1);
    hit.dir = physkit::Vec3(0, 0, 1);
    hit.length = 0.5f;
    // The same hit is sent twice with nothing but the controller changed, so only the missing
    // handler can explain why the first is not recorded.
    hit.controller = &notHearing;
    report.onShapeHit(hit);
    EXPECT_TRUE(report.GetHits().empty()) << "no handler, nothing recorded";
    hit.controller = &hearing;
    report.onShapeHit(hit);
    physkit::ControllersHit other;
    other.controller = &hearing;
    // Only the moving controller's object needs a handler: Deaf has none and is still recorded as
    // the object that was hit.
    other.other = &notHearing;
    report.onControllerHit(other);
    // Has to hold before the hits are indexed: the shape hit comes first, the controller hit
    // second.
    ASSERT_EQ(report.GetHits().size(), 2u);
    EXPECT_EQ(report.GetHits()[0].hitObject, wallCollider);
    // The position arrives in doubles; 1, 2 and 3 are exact in float as well, so plain equality is
    // enough.
    EXPECT_EQ(report.GetHits()[0].point, Vector3f(1, 2, 3));
    EXPECT_EQ(report.GetHits()[0].normal, Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(report.GetHits()[0].moveLength, 0.5f);
    EXPECT_EQ(report.GetHits()[1].hitObject, owner(deaf));
    report.ClearHits();
}

TEST_F(ContactDispatchTest, ControllersCollideUnlessTheirLayersOrCollidersSayOtherwise)
{
    GameObject* first = Make("First", Vector3f(0, 0, 0), {"Rigidbody", "CapsuleCollider"});
    GameObject* second = Make("Second", Vector3f(5, 0, 0), {"Rigidbody", "CapsuleCollider"});
    Rigidbody* firstBody = static_cast<Rigidbody*>(first->FindComponentOfType(TypeOf<Rigidbody>()));
    Rigidbody* secondBody = static_cast<Rigidbody*>(second->FindComponentOfType(TypeOf<Rigidbody>()));
    // Unlike in the hit test, real actors are needed, since the filter reads their first shape.
    TestController a(firstBody->GetActor(), firstBody);
    TestController b(secondBody->GetActor(), secondBody);
    ControllerFilterCallback& filter = GetControllerFilterCallback();
    EXPECT_TRUE(filter.filter(a, b));

    Collider* firstCapsule = static_cast<Collider*>(first->FindComponentOfType(TypeOf<CapsuleCollider>()));
    Collider* secondCapsule = static_cast<Collider*>(second->FindComponentOfType(TypeOf<CapsuleCollider>()));
    // Each veto is switched on and off again, and the filter must return to true in between. The
    // layer check below therefore starts from a pair that does collide.
    firstCapsule->IgnoreCollision(*secondCapsule, true);
    EXPECT_FALSE(filter.filter(a, b));
    firstCapsule->IgnoreCollision(*secondCapsule, false);
    EXPECT_TRUE(filter.filter(a, b));

    first->SetLayer(3);
    second->SetLayer(5);
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    // One row of 32 bits per layer, with every bit set so that all layers collide.
    matrix.resize_initialized(32, 0xFFFFFFFFu);
    // Clears bit 5 in row 3 and bit 3 in row 5, keeping the matrix symmetric: the rows become
    // 0xFFFFFFDF and 0xFFFFFFF7.
    matrix[3] &= ~(1u << 5);
    matrix[5] &= ~(1u << 3);
    m_Manager->SetLayerCollisionMatrix(matrix);
    EXPECT_FALSE(filter.filter(a, b));
    matrix[3] = matrix[5] = 0xFFFFFFFFu;
    m_Manager->SetLayerCollisionMatrix(matrix);
    EXPECT_TRUE(filter.filter(a, b));
}

TEST_F(ContactDispatchTest, NativeHandlersAddedAfterTheCollidersGetTheirMessagesAndRemovedOnesStopThem)
{
    // Native components change no message mask: the colliders and the body must notice them joining and leaving.
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), {"BoxCollider"});
    BoxCollider& groundBox = *static_cast<BoxCollider*>(ground->FindComponentOfType(TypeOf<BoxCollider>()));
    groundBox.SetSize(Vector3f(20, 1, 20));
    GameObject* ball = Make("Ball", Vector3f(0, 3, 0), {"Rigidbody"});
    GameObject* limb = Make("Limb", Vector3f(0, 3, 0), {});
    static_cast<Transform*>(limb->FindComponentOfType(TypeOf<Transform>()))
        ->SetParent(static_cast<Transform*>(ball->FindComponentOfType(TypeOf<Transform>())), true);
    AddComponentsByName(*limb, "SphereCollider", nullptr);
    const SphereCollider& limbSphere = *static_cast<SphereCollider*>(limb->FindComponentOfType(TypeOf<SphereCollider>()));
    ASSERT_NE(limbSphere.GetShape(), nullptr);
    ASSERT_NE(groundBox.GetShape(), nullptr);
    // Masks off the low eight bits of the shape's first filter word, leaving the bits that change
    // as handlers come and go.
    auto reportBits = [](const Collider& collider) { return collider.GetShape()->getSimulationFilterData().word0 & ~0xFFu; };
    EXPECT_EQ(reportBits(groundBox), 0u);
    EXPECT_EQ(reportBits(limbSphere), 0u);

    AddComponentsByName(*ground, "EnterExitListener", nullptr);
    AddComponentsByName(*ball, "EnterExitListener", nullptr); // on the body, its collider below on the limb
    EXPECT_EQ(reportBits(groundBox), 0x21400u);
    // The limb has no handler of its own; its sphere takes the bits from the listener on the ball,
    // the object of its body.
    EXPECT_EQ(reportBits(limbSphere), 0x21400u);
    Steps(100);
    // The ground hears of Limb, where the sphere sits, while the receiver on the other side is
    // Ball, where the body and the handler are.
    EXPECT_EQ(Count("Ground:OnCollisionEnter:Limb:0") + Count("Ground:OnCollisionEnter:Limb:1"), 1u);
    EXPECT_EQ(Count("Ball:OnCollisionEnter:Ground:0") + Count("Ball:OnCollisionEnter:Ground:1"), 1u);

    // Upgrading the ground's handler to one with a stay handler, then taking every handler away.
    AddComponentsByName(*ground, "ContactListener", nullptr);
    // Compared with 0x21400 one bit is new, 0x800, which came with ContactListener and its stay
    // handler.
    EXPECT_EQ(reportBits(groundBox), 0x21C00u);
    // The ground is listed twice because it has two listeners. The first round removes its
    // EnterExitListener, the second no longer finds one and falls back to the ContactListener.
    for (GameObject* object : {ground, ground, ball})
    {
        Component* listener = object->FindComponentOfType(TypeOf<EnterExitListener>());
        if (listener == nullptr)
            listener = object->FindComponentOfType(TypeOf<ContactListener>());
        ASSERT_NE(listener, nullptr);
        DestroyObjectWithRules(listener, true);
    }
    EXPECT_EQ(reportBits(groundBox), 0u);
    EXPECT_EQ(reportBits(limbSphere), 0u);
    s_Received.clear();
    // Lifts the ball for a second landing, after the log was cleared. The colliders still meet,
    // but with no handlers left nothing may be logged.
    static_cast<Rigidbody*>(ball->FindComponentOfType(TypeOf<Rigidbody>()))->SetPosition(Vector3f(0, 3, 0));
    Steps(100);
    // The streamed text is evaluated only when the check fails, and then the log has a first
    // entry, so front() is not called on an empty vector.
    EXPECT_TRUE(s_Received.empty()) << s_Received.front();
}
} // namespace

// Has to run before a test adds these components by name. It sits outside the unnamed namespace so
// that it can be called from elsewhere.
void RegisterContactTestClasses()
{
    TypeRegistrationRecord listener =
        MakeTypeRegistrationRecord<ContactListener, Component>(9501, "ContactListener", "", "PhysicsTests", kTypeConcrete);
    // The initializer is set before the record is handed to the registry. It covers
    // EnterExitListener too, which is why that type is registered below without one.
    listener.initializeClass = &InitializeListeners;
    GetTypeRegistry().RegisterType(listener);
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<EnterExitListener, Component>(9502, "EnterExitListener", "", "PhysicsTests", kTypeConcrete));
    TypeRegistrationRecord velocity =
        MakeTypeRegistrationRecord<VelocityListener, Component>(9503, "VelocityListener", "", "PhysicsTests", kTypeConcrete);
    velocity.initializeClass = &InitializeVelocityListener;
    GetTypeRegistry().RegisterType(velocity);
}
