// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The clock the shell stamps its events with (touches, motion samples): the system uptime as the platform
// reports it. The headless shell runs its events on a scripted clock and sets it every frame; until it does, the
// platform clock answers. Main thread.
#pragma once

/// Seconds of the event clock now.
double GetShellSystemUptime();
/// The shell's event clock now; a negative value returns to the platform clock.
void SetShellSystemUptime(double seconds);
