// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A platform clock that a test sets by hand, installed for the helper's lifetime. The first reading after
// installation fixes the realtime base, so GetRealtimeSinceStartup counts from the start value.
#pragma once

#include "Runtime/Utilities/PlatformClock.h"

class ManualPlatformClock
{
public:
    explicit ManualPlatformClock(double startSeconds = 0.0) : m_Previous(SetPlatformTimeSource(&Read)) { s_Now = startSeconds; }
    ~ManualPlatformClock() { SetPlatformTimeSource(m_Previous); }
    ManualPlatformClock(const ManualPlatformClock&) = delete;
    ManualPlatformClock& operator=(const ManualPlatformClock&) = delete;

    void Advance(double seconds) { s_Now += seconds; }
    double Now() const { return s_Now; }

private:
    static double Read() { return s_Now; }

    static inline double s_Now = 0.0;
    PlatformTimeSource m_Previous;
};
