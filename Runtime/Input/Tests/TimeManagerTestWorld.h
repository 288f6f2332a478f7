// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A time manager in its manager-table slot, driven by a platform clock the test advances by hand, and frames
// run the way the player loop runs them: Update, then every fixed step owed.
#pragma once

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

class TimeManagerTestWorld
{
public:
    static constexpr double kClockStart = 100.0;

    TimeManagerTestWorld()
        : m_Clock(kClockStart), m_Manager(static_cast<TimeManager*>(Object::CreateByType(
                                    TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        SetManagerInTable(kManagerTime, m_Manager);
    }
    ~TimeManagerTestWorld() { DeleteObjectInstance(m_Manager); }
    TimeManagerTestWorld(const TimeManagerTestWorld&) = delete;
    TimeManagerTestWorld& operator=(const TimeManagerTestWorld&) = delete;

    TimeManager& Time() { return *m_Manager; }
    ManualPlatformClock& Clock() { return m_Clock; }

    /// Advances the clock by `realSeconds` and runs one frame; returns the number of fixed steps it ran.
    int RunFrame(double realSeconds)
    {
        m_Clock.Advance(realSeconds);
        m_Manager->Update();
        int steps = 0;
        while (m_Manager->StepFixedTime())
            ++steps;
        return steps;
    }

private:
    ManualPlatformClock m_Clock;
    TimeManager* m_Manager;
};
