// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
class VelmirGC : public VelmirRuntimeTest
{
protected:
    // Runs `work` on an attached thread that exits afterwards. Objects it makes and only refers to from its
    // own stack are then unreachable: the exited thread's stack is no longer scanned, and the main thread's
    // stack and registers never held them.
    static void OnWorkerThread(const std::function<void()>& work)
    {
        std::thread worker(
            [&work]
            {
                VelmirThreadAttach(VelmirDomainGet());
                work();
            });
        worker.join();
    }
};

TEST_F(VelmirGC, WeakHandleClearsAfterCollectionWhileStrongHandleKeepsItsObject)
{
    uint32_t weak = 0;
    uint32_t strong = 0;
    OnWorkerThread(
        [&]
        {
            Shape* dropped = static_cast<Shape*>(VelmirObjectNew(C().shape));
            Shape* kept = static_cast<Shape*>(VelmirObjectNew(C().shape));
            kept->m_Name = VelmirStringNew("kept");
            weak = VelmirGCHandleNewWeak(dropped);
            strong = VelmirGCHandleNew(kept);
            EXPECT_EQ(VelmirGCHandleGetTarget(weak), dropped);
            EXPECT_EQ(VelmirGCHandleGetTarget(strong), kept);
        });
    VelmirGCCollect();
    EXPECT_EQ(VelmirGCHandleGetTarget(weak), nullptr);
    Shape* kept = static_cast<Shape*>(VelmirGCHandleGetTarget(strong));
    ASSERT_NE(kept, nullptr);
    // The object was scanned: what it references survived with it.
    EXPECT_EQ(VelmirStringToUTF8(kept->m_Name), "kept");
    VelmirGCHandleFree(weak);
    VelmirGCHandleFree(strong);
}

TEST_F(VelmirGC, StaticFieldsKeepTheirObjectsAlive)
{
    uint32_t weak = 0;
    OnWorkerThread(
        [&]
        {
            Shape::s_Registry = VelmirObjectNew(C().shape);
            weak = VelmirGCHandleNewWeak(Shape::s_Registry);
        });
    VelmirGCCollect();
    EXPECT_EQ(VelmirGCHandleGetTarget(weak), Shape::s_Registry);
    VelmirGCHandleFree(weak);
}

TEST_F(VelmirGC, FinalizersRunOnTheMainThreadPass)
{
    constexpr int kCircles = 4;
    OnWorkerThread(
        [&]
        {
            for (int i = 0; i < kCircles; ++i)
            {
                VelmirObject* circle = VelmirObjectNew(C().circle);
                if (i == 0)
                    VelmirGCSuppressFinalize(circle);
            }
            // Plain shapes have no finalizer.
            VelmirObjectNew(C().shape);
        });
    VelmirGCCollect();
    EXPECT_EQ(GetFinalizerLog().count, 0); // collections only queue them
    VelmirGCRunFinalizers();
    EXPECT_EQ(GetFinalizerLog().count, kCircles - 1);
    EXPECT_EQ(GetFinalizerLog().offMainThread, 0);
    EXPECT_EQ(VelmirGCRunFinalizers(), 0);
}

TEST_F(VelmirGC, FreedHandleNumbersGoStale)
{
    VelmirObject* object = VelmirObjectNew(C().shape);
    uint32_t first = VelmirGCHandleNew(object);
    ASSERT_NE(first, 0u);
    VelmirGCHandleFree(first);
    EXPECT_EQ(VelmirGCHandleGetTarget(first), nullptr);
    uint32_t second = VelmirGCHandleNewWeak(object);
    EXPECT_NE(second, first); // same slot, next generation
    EXPECT_EQ(VelmirGCHandleGetTarget(second), object);
    {
        LogCapture log;
        VelmirGCHandleFree(first);
        EXPECT_TRUE(log.Contains("which is not in use"));
    }
    EXPECT_EQ(VelmirGCHandleGetTarget(second), object);
    VelmirGCHandleFree(second);
}

TEST_F(VelmirGC, NullObjectsGetNoHandle)
{
    EXPECT_EQ(VelmirGCHandleNew(nullptr), 0u);
    EXPECT_EQ(VelmirGCHandleNewWeak(nullptr), 0u);
    EXPECT_EQ(VelmirGCHandleGetTarget(0), nullptr);
    VelmirGCHandleFree(0);
}

TEST_F(VelmirGC, ShutdownFreesEveryHandle)
{
    uint32_t handle = VelmirGCHandleNew(VelmirObjectNew(C().shape));
    VelmirRuntimeShutdown();
    EXPECT_EQ(VelmirGCHandleGetTarget(handle), nullptr);
    SetUp();
}
} // namespace
} // namespace VelmirTests
