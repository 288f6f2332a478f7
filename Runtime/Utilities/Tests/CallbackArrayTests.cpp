// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Exercises CallbackArray with callbacks that append a tag and the invoked value to one shared
// string, so order and skipped entries show in a single comparison such as "A1U1B1". Callbacks
// that change the array during a walk reach it through a static pointer, which the fixture sets to
// its own member before each test. The final test uses the EngineCallbacks singleton instead and
// clears the string itself.
std::string s_Calls;

using IntCallbacks = CallbackArray<int>;
// Points into the running fixture, so callbacks that use it may only run inside a
// CallbackArrayTest.
IntCallbacks* s_Array = nullptr;

void A(int value)
{
    s_Calls += "A" + std::to_string(value);
}
void B(int value)
{
    s_Calls += "B" + std::to_string(value);
}
void C(int value)
{
    s_Calls += "C" + std::to_string(value);
}
void WithUserData(void* userData, int value)
{
    s_Calls += static_cast<const char*>(userData) + std::to_string(value);
}
void RemovesItself(int value)
{
    s_Calls += "R" + std::to_string(value);
    s_Array->Unregister(RemovesItself);
}
void RemovesC(int value)
{
    s_Calls += "X" + std::to_string(value);
    s_Array->Unregister(C);
}
void AddsB(int value)
{
    s_Calls += "+" + std::to_string(value);
    s_Array->Unregister(AddsB);
    s_Array->Register(B);
}

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The string outlives each fixture, so text left by an earlier test would spoil the next
        // comparison.
        s_Calls.clear();
        s_Array = &m_Array;
    }
    IntCallbacks m_Array;
};
} // namespace

TEST_F(CallbackArrayTest, CallsEntriesInRegistrationOrderWithTheirUserData)
{
    m_Array.Register(A);
    // The cast is needed because user data is a plain void*; WithUserData only reads it, as a
    // zero-terminated string.
    m_Array.Register(nullptr, WithUserData, const_cast<char*>("U"));
    m_Array.Register(B);
    m_Array.Invoke(1);
    EXPECT_EQ(s_Calls, "A1U1B1");
    m_Array.Unregister(A);
    s_Calls.clear();
    m_Array.Invoke(2);
    EXPECT_EQ(s_Calls, "U2B2");
    EXPECT_EQ(m_Array.GetNumRegistered(), 2u);
}

TEST_F(CallbackArrayTest, SelfUnregisterDuringInvokeIsDeferred)
{
    m_Array.Register(A);
    m_Array.Register(RemovesItself);
    m_Array.Register(RemovesC);
    m_Array.Register(C);
    m_Array.Register(B);
    m_Array.Invoke(1);
    // C was cleared before its turn; compaction waits until the walk has ended.
    EXPECT_EQ(s_Calls, "A1R1X1B1");
    // Five entries less RemovesItself and C leaves A, RemovesC and B.
    EXPECT_EQ(m_Array.GetNumRegistered(), 3u);
    s_Calls.clear();
    m_Array.Invoke(2);
    EXPECT_EQ(s_Calls, "A2X2B2");
}

TEST_F(CallbackArrayTest, RegistrationDuringInvokeIsReachedByThatInvoke)
{
    m_Array.Register(AddsB);
    m_Array.Invoke(3);
    // B is appended while the walk is at AddsB, yet it still runs in the same Invoke. AddsB has
    // removed itself, so one entry remains.
    EXPECT_EQ(s_Calls, "+3B3");
    EXPECT_EQ(m_Array.GetNumRegistered(), 1u);
    EXPECT_TRUE(m_Array.IsRegistered(B));
}

TEST_F(CallbackArrayTest, UnregisterNeedsMatchingUserData)
{
    m_Array.Register(nullptr, WithUserData, const_cast<char*>("U"));
    // The function matches but the user data does not, so the entry must stay.
    m_Array.Unregister(WithUserData, nullptr);
    EXPECT_EQ(m_Array.GetNumRegistered(), 1u);
    EXPECT_FALSE(m_Array.IsRegistered(WithUserData, nullptr));
    m_Array.Unregister(A);
    EXPECT_EQ(m_Array.GetNumRegistered(), 1u);
}

TEST_F(CallbackArrayTest, The129thRegistrationFailsWithItsMessage)
{
    static char slots[kMaxCallback];
    // Every slot has its own address, which gives the one function a distinct user data per entry
    // and lets the last entry be looked up alone.
    for (uint32_t i = 0; i < kMaxCallback; ++i)
        m_Array.Register(nullptr, WithUserData, &slots[i]);
    LogCapture log;
    m_Array.Register(A);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(m_Array.GetNumRegistered(), kMaxCallback);
    EXPECT_FALSE(m_Array.IsRegistered(A));
    EXPECT_TRUE(m_Array.IsRegistered(WithUserData, &slots[kMaxCallback - 1]));
}

TEST(EngineCallbacks, NamedMembersAreIndependentArrays)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    s_Calls.clear();
    callbacks.gfxDeviceEvent.Register(A);
    callbacks.gfxDeviceEvent.Invoke(7);
    callbacks.lightProbesChanged.Invoke();
    // The singleton outlives this test, so A has to be removed or it would stay registered for
    // later ones.
    callbacks.gfxDeviceEvent.Unregister(A);
    EXPECT_EQ(s_Calls, "A7");
    EXPECT_EQ(callbacks.gfxDeviceEvent.GetNumRegistered(), 0u);
}
