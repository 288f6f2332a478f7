// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Both halves of every link point at each other.
void ExpectConsistent(const UserList& list)
{
    // An index of -1 marks a peer that is a UserListNode; other values mean the peer is a UserList
    // and give the slot there that points back. The index therefore decides which cast is valid.
    for (size_t i = 0; i < list.GetSize(); ++i)
    {
        const UserList::Link& link = list.GetLink(i);
        SCOPED_TRACE(i);
        if (link.index == -1)
        {
            const UserListNode* node = static_cast<const UserListNode*>(link.peer);
            EXPECT_EQ(node->GetTarget(), &list);
            EXPECT_EQ(node->GetIndex(), static_cast<int32_t>(i));
        }
        else
        {
            const UserList* peer = static_cast<const UserList*>(link.peer);
            // GetLink must not be called with an index past the peer's end, so this is an ASSERT.
            // It leaves only this helper; the calling test goes on.
            ASSERT_LT(static_cast<size_t>(link.index), peer->GetSize());
            EXPECT_EQ(peer->GetLink(link.index).peer, &list);
            EXPECT_EQ(peer->GetLink(link.index).index, static_cast<int32_t>(i));
        }
    }
}

bool HoldsLinkTo(const UserList& list, const void* peer)
{
    // Peers are compared by address alone, so the same search finds a list or a node.
    for (size_t i = 0; i < list.GetSize(); ++i)
    {
        if (list.GetLink(i).peer == peer)
            return true;
    }
    return false;
}

// What a ping receiver does to the lists: the lists to clear, set by the test.
std::vector<UserList*> s_ListsToClearOnPing;

void ClearListsOnPing(TestComponent&)
{
    // Runs inside SendMessage, so these lists lose their links while the sender is still walking
    // its own.
    for (UserList* list : s_ListsToClearOnPing)
        list->Clear();
}

class UserListTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        // Both containers outlive a fixture. Without the reset, an earlier test's events would be
        // compared here, and its pointers would refer to lists that no longer exist.
        TestEvents().clear();
        s_ListsToClearOnPing.clear();
    }

    // A user list owned by a new test component labelled `label`.
    UserList& MakeUser(const char* label)
    {
        TestComponent* owner = CreateOwned<TestComponent>();
        owner->m_Label = label;
        m_Owners.push_back(owner);
        // Lists sit behind unique_ptr because callers keep the returned references: growing the
        // vector moves the pointers, not the lists. Owners are pushed in the same order, so
        // Owner(3) belongs to the fourth MakeUser call.
        m_Lists.push_back(std::make_unique<UserList>(owner));
        return *m_Lists.back();
    }
    TestComponent* Owner(size_t index) { return m_Owners[index]; }

private:
    std::vector<TestComponent*> m_Owners;
    std::vector<std::unique_ptr<UserList>> m_Lists;
};
} // namespace

TEST_F(UserListTest, AddUserRecordsTheCounterpartPositionOnBothSides)
{
    UserList& a = MakeUser("a");
    UserList& b = MakeUser("b");
    UserList& c = MakeUser("c");

    // b receives a in slot 0 and c in slot 1. The third call lands in slot 1 of both a and c,
    // because each already holds its link to b.
    a.AddUser(b);
    c.AddUser(b);
    a.AddUser(c);

    ASSERT_EQ(b.GetSize(), 2u);
    EXPECT_EQ(a.GetLink(0).peer, &b);
    EXPECT_EQ(a.GetLink(0).index, 0);
    EXPECT_EQ(c.GetLink(0).peer, &b);
    EXPECT_EQ(c.GetLink(0).index, 1);
    EXPECT_EQ(a.GetLink(1).peer, &c);
    EXPECT_EQ(a.GetLink(1).index, 1);
    for (const UserList* list : {&a, &b, &c})
        ExpectConsistent(*list);
}

TEST_F(UserListTest, AListCannotUseItself)
{
    UserList& a = MakeUser("a");
    LogCapture log;

    a.AddUser(a);

    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_TRUE(log.Contains("A user list cannot use itself"));
}

TEST_F(UserListTest, ClearingAListRemovesItFromItsPeersAndKeepsTheirOtherLinksValid)
{
    UserList& a = MakeUser("a");
    UserList& b = MakeUser("b");
    UserList& c = MakeUser("c");
    UserList& d = MakeUser("d");
    UserListNode node(Owner(3));
    c.AddUser(b);
    a.AddUser(b);
    a.AddUser(b); // used twice
    d.AddUser(b);
    node.SetTarget(b);
    a.AddUser(c);

    // b holds five links here: c, a, a, d and node. Both links to a must go, which leaves three,
    // and the survivors' stored positions must still match.
    a.Clear();

    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_FALSE(HoldsLinkTo(b, &a));
    EXPECT_FALSE(HoldsLinkTo(c, &a));
    EXPECT_EQ(b.GetSize(), 3u);
    EXPECT_TRUE(HoldsLinkTo(b, &c));
    EXPECT_TRUE(HoldsLinkTo(b, &d));
    EXPECT_TRUE(HoldsLinkTo(b, &node));
    for (const UserList* list : {&b, &c, &d})
        ExpectConsistent(*list);
}

TEST_F(UserListTest, NodeOfAClearedListReadsUnlinkedAndRetargetingLeavesTheOldList)
{
    UserList& first = MakeUser("first");
    UserList& second = MakeUser("second");
    UserList& other = MakeUser("other");
    UserListNode node(Owner(0));
    UserListNode sibling(Owner(1));

    node.SetTarget(first);
    first.Clear();
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(node.GetIndex(), -1);

    node.SetTarget(first);
    sibling.SetTarget(first);
    first.AddUser(other);
    // node sits in slot 0 of first, ahead of sibling and other. Taking it out leaves slots 0 and
    // 1, so a remaining link has to move and its peer's index has to follow.
    node.SetTarget(second);

    EXPECT_EQ(node.GetTarget(), &second);
    EXPECT_FALSE(HoldsLinkTo(first, &node));
    EXPECT_EQ(first.GetSize(), 2u);
    ExpectConsistent(first);
    ExpectConsistent(second);
    ExpectConsistent(other);

    node.Clear();
    EXPECT_EQ(second.GetSize(), 0u);
    node.Clear(); // unlinked: nothing
    EXPECT_FALSE(node.IsLinked());
}

TEST_F(UserListTest, SendMessageReachesEveryUserLastLinkFirst)
{
    UserList& motion = MakeUser("motion");
    UserList& u1 = MakeUser("u1");
    UserList& u2 = MakeUser("u2");
    UserList& u3 = MakeUser("u3");
    motion.AddUser(u1);
    motion.AddUser(u2);
    motion.AddUser(u3);
    // This gives u1 a second link, the last one in motion. The walk from the end then pings u1
    // through the node, then u3, u2 and u1 again.
    UserListNode nodeOfU1(Owner(1));
    nodeOfU1.SetTarget(motion);

    MessageData data;
    motion.SendMessage(kTestPingMessage, data);

    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"u1.ping", "u3.ping", "u2.ping", "u1.ping"}));
}

TEST_F(UserListTest, ReceiversRemovingLinksNeverMakeTheWalkReadPastTheEnd)
{
    struct Case
    {
        const char* name;
        size_t receiver;                  // index of the user whose ping changes the list
        std::vector<size_t> usersToClear; // users whose lists that receiver clears
        std::vector<std::string> expected;
    };
    // In the third case u0 leaves slot 0 while slot 3 is being visited. The expected order fits
    // u3, the last link, filling that gap: slots 2, 1 and 0 then give u2, u1 and u3 again.
    const Case cases[] = {
        {"last receiver clears every user", 3, {0, 1, 2, 3}, {"u3.ping"}},
        {"receiver clears itself and the one after it", 2, {2, 3}, {"u3.ping", "u2.ping", "u1.ping", "u0.ping"}},
        {"receiver clears the first user", 3, {0}, {"u3.ping", "u2.ping", "u1.ping", "u3.ping"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestEvents().clear();
        UserList& target = MakeUser("target");
        std::vector<UserList*> users;
        for (int i = 0; i < 4; ++i)
        {
            users.push_back(&MakeUser(("u" + std::to_string(i)).c_str()));
            target.AddUser(*users.back());
        }
        // Lists from earlier cases stay alive in the fixture, so stale entries would clear the
        // wrong users rather than crash.
        s_ListsToClearOnPing.clear();
        for (size_t index : c.usersToClear)
            s_ListsToClearOnPing.push_back(users[index]);
        // The components are new in each case, so a callback set for an earlier case cannot fire
        // on this target.
        static_cast<TestComponent*>(users[c.receiver]->GetOwner())->m_OnPing = &ClearListsOnPing;

        MessageData data;
        target.SendMessage(kTestPingMessage, data);

        EXPECT_EQ(TestEvents(), c.expected);
        EXPECT_LE(TestEvents().size(), 4u);
        ExpectConsistent(target);
    }
}
