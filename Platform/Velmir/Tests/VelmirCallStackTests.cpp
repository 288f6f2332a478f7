// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirConfig.h"
#include "Platform/Velmir/VelmirInvoke.h"

namespace VelmirTests
{
namespace
{
// Checks how the runtime's call stack grows and shrinks as methods are invoked, called directly or
// entered through a VelmirCallStackScope. A scope pushes its frame when constructed and gives it
// up when destroyed, so the C++ block structure decides what is on the stack at each check. Depth
// and frame listing are read separately, since the depth may exceed what is recorded.
class VelmirCallStack : public VelmirRuntimeTest
{
};

TEST_F(VelmirCallStack, InvokedMethodSharesTheInvokeFrame)
{
    EXPECT_EQ(VelmirCallStackGetDepth(), 0);
    Shape* shape = static_cast<Shape*>(VelmirObjectNew(C().shape));
    // The result comes back as a boxed integer and has to be unboxed before it is read. The value
    // 1 means that CountFrames added nothing to the frame the invoke had pushed for it.
    VelmirObject* depth = VelmirRuntimeInvoke(FindMethod(C().shape, "CountFrames"), shape, nullptr, nullptr);
    int32_t value;
    std::memcpy(&value, VelmirObjectUnbox(depth), sizeof(value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(VelmirCallStackGetDepth(), 0);
}

TEST_F(VelmirCallStack, DirectCallsPushTheirOwnFrames)
{
    Shape* shape = static_cast<Shape*>(VelmirObjectNew(C().shape));
    // Called from native code without an invoke, CountFrames pushes its own frame; a call from inside a frame
    // of another method pushes one more.
    EXPECT_EQ(shape->CountFrames(), 1);
    // This scope lives to the end of the test. CountFrames therefore sees Area plus itself, 2
    // frames, and after it returns only Area is left to list.
    VelmirCallStackScope outer(FindMethod(C().shape, "Area"));
    EXPECT_EQ(shape->CountFrames(), 2);

    const VelmirMethod* frames[4] = {};
    EXPECT_EQ(VelmirCallStackGetFrames(frames, 4, 0), 1);
    EXPECT_EQ(frames[0], FindMethod(C().shape, "Area"));
    // Skipping 1 frame of 1 leaves nothing to write, so the count is 0.
    EXPECT_EQ(VelmirCallStackGetFrames(frames, 4, 1), 0);
}

TEST_F(VelmirCallStack, FramesAreListedInnermostFirst)
{
    VelmirCallStackScope first(FindMethod(C().shape, "Add"));
    VelmirCallStackScope second(FindMethod(C().shape, "Mix"), VelmirCallStackScope::FromInvoke{});
    VelmirCallStackScope third(FindMethod(C().shape, "Create"));
    const VelmirMethod* frames[3] = {};
    ASSERT_EQ(VelmirCallStackGetFrames(frames, 3, 0), 3);
    EXPECT_EQ(frames[0], FindMethod(C().shape, "Create"));
    EXPECT_EQ(frames[1], FindMethod(C().shape, "Mix"));
    EXPECT_EQ(frames[2], FindMethod(C().shape, "Add"));
    // With room for one frame and one skipped, Create is passed over and Mix is returned.
    ASSERT_EQ(VelmirCallStackGetFrames(frames, 1, 1), 1);
    EXPECT_EQ(frames[0], FindMethod(C().shape, "Mix"));
}

// Every level keeps its scope alive while the deeper ones run, so the depth has to be read at the
// innermost level, before anything unwinds.
void Recurse(const VelmirMethod* method, int levels, int* deepest)
{
    VelmirCallStackScope frame(method, VelmirCallStackScope::FromInvoke{});
    if (levels > 1)
        Recurse(method, levels - 1, deepest);
    else
        *deepest = VelmirCallStackGetDepth();
}

TEST_F(VelmirCallStack, FramesDeeperThanTheLimitAreCountedNotRecorded)
{
    int deepest = 0;
    Recurse(FindMethod(C().shape, "Add"), kVelmirMaxCallStackDepth + 10, &deepest);
    // The ten levels past the limit still count, and they must be popped as well or the depth
    // would not return to 0.
    EXPECT_EQ(deepest, kVelmirMaxCallStackDepth + 10);
    EXPECT_EQ(VelmirCallStackGetDepth(), 0);
}

TEST_F(VelmirCallStack, UnregisteredFunctionsPushNothing)
{
    // A null method pushes no frame, so destroying this scope must not pop one either.
    VelmirCallStackScope frame(nullptr);
    EXPECT_EQ(VelmirCallStackGetDepth(), 0);
}
} // namespace
} // namespace VelmirTests
