// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Testing/LogCapture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's switch for its fake stack (set from ASAN_OPTIONS at start-up).
extern "C" int __asan_option_detect_stack_use_after_return;
#endif

namespace VelmirTests
{
namespace
{
// The collector scans thread stacks conservatively; frames the address sanitizer moves to its heap-allocated
// fake stack are not scanned, and objects held only there were collected. Every sanitized run pins it off.
TEST(VelmirGCSanitizedRun, TheFakeStackIsOff)
{
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__asan_option_detect_stack_use_after_return, 0)
        << "run with ASAN_OPTIONS=detect_stack_use_after_return=0 (see cmake/KorvaTesting.cmake)";
#else
    GTEST_SKIP() << "not an address-sanitized build";
#endif
}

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

// A slot goes through its 256 generations once: a freed number never resolves to a later object.
TEST_F(VelmirGC, AFreedHandleStaysStaleThroughEveryReuseOfItsSlot)
{
    VelmirObject* first = VelmirObjectNew(C().shape);
    const uint32_t stale = VelmirGCHandleNew(first);
    ASSERT_NE(stale, 0u);
    VelmirGCHandleFree(stale);
    VelmirObject* later = VelmirObjectNew(C().shape);
    for (int reuse = 0; reuse < 600; ++reuse)
    {
        const uint32_t handle = VelmirGCHandleNew(later);
        ASSERT_NE(handle, 0u);
        EXPECT_NE(handle, stale) << reuse;
        EXPECT_EQ(VelmirGCHandleGetTarget(stale), nullptr) << reuse;
        EXPECT_EQ(VelmirGCHandleGetTarget(handle), later);
        VelmirGCHandleFree(handle);
    }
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
