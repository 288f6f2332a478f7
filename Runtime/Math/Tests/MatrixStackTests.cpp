// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Math/MatrixStack.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the push, pop and reset rules of a fixed-depth matrix stack. Each pushed matrix is an
// identity with a number in element 12, so a later GetTop shows which push it came from.
Matrix4x4f Tagged(float value)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = value;
    return m;
}
} // namespace

TEST(MatrixStack, ResetTopIsIdentity)
{
    MatrixStack stack;
    stack.Push(Tagged(3));
    stack.Reset();
    EXPECT_EQ(stack.GetTop().m_Data[12], 0.0f);
    EXPECT_EQ(stack.GetTop().m_Data[0], 1.0f);
}

TEST(MatrixStack, PopReturnsTheMatchingPush)
{
    MatrixStack stack;
    stack.Push(Tagged(1));
    stack.Push(Tagged(2));
    // Pop brings back the matrix given to the latest unmatched Push, here 2 and not 1.
    stack.Pop();
    EXPECT_EQ(stack.GetTop().m_Data[12], 2.0f);
    stack.Pop();
    EXPECT_EQ(stack.GetTop().m_Data[12], 1.0f);
}

TEST(MatrixStack, SixteenthPushIsRefusedAndKeepsTheSavedMatrices)
{
    MatrixStack stack;
    for (int i = 1; i <= 15; ++i)
        stack.Push(Tagged(static_cast<float>(i)));
    {
        LogCapture log;
        stack.Push(Tagged(99));
        EXPECT_TRUE(log.Contains("Matrix stack full depth reached"));
    }
    // An empty stack has depth 1, so fifteen pushes reach 16. The refused push must leave the
    // depth alone and must not write 99 over a saved entry, which the pops from 15 down to 1
    // confirm.
    EXPECT_EQ(stack.GetDepth(), 16);
    for (int i = 15; i >= 1; --i)
    {
        stack.Pop();
        EXPECT_EQ(stack.GetTop().m_Data[12], static_cast<float>(i));
    }
}

TEST(MatrixStack, PopOnEmptyStackLogsAndKeepsEntryZero)
{
    MatrixStack stack;
    stack.Push(Tagged(5));
    stack.Pop();
    LogCapture log;
    // Depth is already 1, so this Pop has nothing to undo. It logs and leaves entry zero, still
    // holding 5, as the top.
    stack.Pop();
    EXPECT_TRUE(log.Contains("Matrix stack empty"));
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetTop().m_Data[12], 5.0f);
}
