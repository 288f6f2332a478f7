// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process clock every time measurement reads: seconds since the first reading, which the player takes at
// process entry. Built on the platform's monotonic clock, so it never jumps when the wall clock is set.
#pragma once

/// Seconds of the platform's monotonic clock (on Linux CLOCK_MONOTONIC: time since boot, without suspend), or
/// of the source installed by SetPlatformTimeSource. Any thread.
double GetPlatformTime();

/// Seconds of the platform's monotonic clock, whatever source is installed: for waits that must follow the
/// machine's own time (frame pacing) while the engine runs on a virtual clock. Any thread.
double GetPlatformMonotonicTime();

/// Seconds since the first call, which fixes the base and answers 0. Never decreases while the platform clock
/// does not. Any thread; the first call is the player's start-time record on the main thread.
double GetRealtimeSinceStartup();

/// A replacement for the platform clock: non-negative seconds that never decrease.
using PlatformTimeSource = double (*)();

/// Installs `source` in place of the platform clock (null restores the platform clock) and forgets the base,
/// so the next GetRealtimeSinceStartup answers 0 again. Returns the previous source. Lets tests fix the clock and
/// the player run on a virtual frame clock ("--fixed-dt"). Main thread, while no other thread reads the clock.
PlatformTimeSource SetPlatformTimeSource(PlatformTimeSource source);

/// Whether a replacement for the platform clock is installed (the player's virtual frame clock). Any thread.
bool HasPlatformTimeSource();
