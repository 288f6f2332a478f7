// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <csetjmp>
#include <vector>

#include "Runtime/Jobs/TolvarCompilerService.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Exercises the function table and the abort slots: lookup and replacement by name, the service
// created on first use, the hand-out order of slots, and an abort that logs and then resumes at a
// setjmp. The slots belong to the whole process, so a test that takes them gives them back, in an
// order that puts slot 1 first again.
void FirstFunction() {}

void SecondFunction() {}
} // namespace

TEST(TolvarCompilerService, ARegistrationFindsOrInsertsTheNameAndTheLastOneWins)
{
    TolvarCompilerService service;
    // The constructor has already entered tolvar_abort. The two registrations below share one name
    // and so raise the count only to 2.
    EXPECT_EQ(service.GetFunctionCount(), 1u);
    EXPECT_EQ(service.FindFunction("tolvar_abort"), reinterpret_cast<TolvarFunction>(&TolvarAbort));
    EXPECT_EQ(service.FindFunction("KorvaEngine.Transform::get_position"), nullptr);

    service.RegisterFunction("KorvaEngine.Transform::get_position", &FirstFunction);
    EXPECT_EQ(service.FindFunction("KorvaEngine.Transform::get_position"), &FirstFunction);
    service.RegisterFunction("KorvaEngine.Transform::get_position", &SecondFunction);
    EXPECT_EQ(service.FindFunction("KorvaEngine.Transform::get_position"), &SecondFunction);
    EXPECT_EQ(service.GetFunctionCount(), 2u);
}

TEST(TolvarCompilerService, TheProcessWideServiceIsCreatedOnceOnFirstUse)
{
    TolvarCompilerService& service = GetTolvarCompilerService();
    EXPECT_EQ(&GetTolvarCompilerService(), &service);
    EXPECT_NE(service.FindFunction("tolvar_abort"), nullptr);
}

TEST(TolvarCompilerService, AbortSlotsAreHandedOutOnceEachUntilReleased)
{
    std::vector<int> slots;
    for (int i = 0; i < kTolvarAbortSlotCount; ++i)
        slots.push_back(AcquireTolvarAbortSlot());
    EXPECT_EQ(slots.front(), 1);
    EXPECT_EQ(slots.back(), kTolvarAbortSlotCount);
    EXPECT_EQ(AcquireTolvarAbortSlot(), -1);

    // The free list is last in, first out: with all other slots taken, 17 is its only entry and
    // comes straight back.
    ReleaseTolvarAbortSlot(17);
    EXPECT_EQ(AcquireTolvarAbortSlot(), 17);
    // Released from 128 down to 1, each slot goes to the front of the list, which leaves 1 at its
    // head.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        ReleaseTolvarAbortSlot(*it);
    EXPECT_EQ(AcquireTolvarAbortSlot(), 1);
    ReleaseTolvarAbortSlot(1);

    LogCapture log;
    ReleaseTolvarAbortSlot(0);
    EXPECT_TRUE(log.Contains("Abort slot 0 does not exist"));
}

TEST(TolvarCompilerService, AbortReportsTheExceptionAndResumesAtTheSlotsJumpPoint)
{
    LogCapture log;
    int slot = AcquireTolvarAbortSlot();
    ASSERT_GT(slot, 0);
    SetCurrentThreadTolvarAbortSlot(slot);
    volatile int resumed = 0;
    // setjmp returns 0 when it records the jump point and 1 when TolvarAbort jumps back to it. The
    // buffer is valid only while this function is active, so the abort has to happen inside it.
    if (setjmp(GetTolvarAbortJumpBuffer(slot)) == 0)
        TolvarAbort("NullReferenceException", "Object reference not set to an instance of an object");
    else
        resumed = 1;
    // Cleared before the release, so that this thread no longer points at a slot another thread
    // may be given.
    SetCurrentThreadTolvarAbortSlot(0);
    ReleaseTolvarAbortSlot(slot);

    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(
        log.Contains("NullReferenceException: Object reference not set to an instance of an object\nThis Exception was thrown "
                     "from a job compiled with Tolvar, which has limited exception support. Turn off tolvar (Jobs -> Enable "
                     "Tolvar Compiler) to inspect full exceptions & stacktraces."));
}

TEST(TolvarCompilerServiceDeathTest, AbortOnAThreadWithoutASlotStopsTheProcessInsteadOfJumping)
{
    SetCurrentThreadTolvarAbortSlot(0);
    // The statement runs in a child process, so the test itself survives the abort.
    EXPECT_DEATH(TolvarAbort("InvalidOperationException", "bad state"), "TolvarAbort on a thread without an abort slot");
}
