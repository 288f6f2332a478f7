// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks the GUI event record and the queue that holds such records. MakeEvent builds the records
// for most tests, with an optional command name, because that name is the one member with
// ownership to get wrong. The queue tests then push such records and read them back by order, by
// display and by index.
GUIEventData MakeEvent(int32_t type, int32_t display, const char* command = nullptr)
{
    GUIEventData event(display);
    event.type = type;
    event.SetCommandName(command);
    return event;
}
} // namespace

TEST(GUIEventData, NewRecordIsAnIgnoredEventOfItsDisplay)
{
    const GUIEventData event(2);
    EXPECT_EQ(event.type, kGUIEventIgnore);
    EXPECT_EQ(event.displayIndex, 2);
    EXPECT_EQ(event.commandName, nullptr);
    EXPECT_EQ(event.clickCount, 0);
    EXPECT_EQ(event.extra, 0u);
}

TEST(GUIEventData, CopyOwnsAnIndependentCommandName)
{
    GUIEventData source = MakeEvent(kGUIEventKeyDown, 0, "Copy");
    source.extra = 77;
    {
        GUIEventData copy(source);
        // Compares the pointers, not the text. The write below would otherwise change the source
        // as well.
        ASSERT_NE(copy.commandName, source.commandName);
        EXPECT_STREQ(copy.commandName, "Copy");
        EXPECT_EQ(copy.extra, 77u);
        copy.commandName[0] = 'X';
    }
    // The copy has been changed and destroyed by now, so the source shows that neither step
    // reached its own name.
    EXPECT_STREQ(source.commandName, "Copy");
}

TEST(GUIEventData, AssigningARecordWithoutNameFreesTheOldName)
{
    GUIEventData target = MakeEvent(kGUIEventKeyDown, 0, "Paste");
    const GUIEventData plain = MakeEvent(kGUIEventMouseDown, 1);
    target = plain;
    EXPECT_EQ(target.commandName, nullptr);
    EXPECT_EQ(target.type, kGUIEventMouseDown);
    EXPECT_EQ(target.displayIndex, 1);
}

TEST(GUIEventManager, QueueIsFirstInFirstOut)
{
    GUIEventManager queue;
    queue.Push(MakeEvent(kGUIEventMouseDown, 0, "first"));
    queue.Push(MakeEvent(kGUIEventMouseUp, 0));
    ASSERT_EQ(queue.GetCount(), 2u);

    GUIEventData out;
    ASSERT_TRUE(queue.PopFront(&out));
    EXPECT_EQ(out.type, kGUIEventMouseDown);
    EXPECT_STREQ(out.commandName, "first");
    ASSERT_TRUE(queue.PopFront(&out));
    EXPECT_EQ(out.type, kGUIEventMouseUp);
    EXPECT_EQ(out.commandName, nullptr);
    // Popping an empty queue returns false and leaves the output alone, so it still holds the
    // mouse-up record.
    EXPECT_FALSE(queue.PopFront(&out));
    EXPECT_EQ(out.type, kGUIEventMouseUp);
}

TEST(GUIEventManager, FindsTheNewestRecordOfADisplayAndErasesByIndex)
{
    GUIEventManager queue;
    queue.Push(MakeEvent(kGUIEventMouseDown, 0));
    queue.Push(MakeEvent(kGUIEventMouseDrag, 1));
    queue.Push(MakeEvent(kGUIEventMouseUp, 0));
    ASSERT_NE(queue.FindLastForDisplay(0), nullptr);
    // Display 0 has records at index 0 and 2; the later one is found.
    EXPECT_EQ(queue.FindLastForDisplay(0)->type, kGUIEventMouseUp);
    EXPECT_EQ(queue.FindLastForDisplay(3), nullptr);

    queue.EraseAt(1);
    // Two records are left after the first erase, so index 5 is past the end and changes nothing.
    queue.EraseAt(5);
    ASSERT_EQ(queue.GetCount(), 2u);
    // The mouse-up record moved from index 2 to 1 when the drag before it was erased.
    EXPECT_EQ(queue.GetAt(1).type, kGUIEventMouseUp);
    EXPECT_EQ(queue.FindLastForDisplay(1), nullptr);
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(GUIEventManager, TheSharedQueueIsCreatedOnce)
{
    EXPECT_EQ(&GetGUIEventManager(), &GetGUIEventManager());
}
