// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of cloud service tests that talk to the local HTTP server on 127.0.0.1: web requests running over the
// shell's connection, loopback only, and a way to wait while the main thread's jobs run.
#pragma once

#include <chrono>
#include <thread>

#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Platform/iOS/Network/Tests/LocalHttpServer.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

namespace CloudTestSupport
{
class CloudServerFixture : public WebRequestFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs the main thread's jobs until `done` holds; false after 20 s.
    template <class Condition> static bool WaitFor(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    LocalHttpServer m_Server;
};
} // namespace CloudTestSupport
