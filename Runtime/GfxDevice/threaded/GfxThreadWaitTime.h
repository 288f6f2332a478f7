// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Time each side of threaded rendering spends blocked on the command ring: the worker waiting for commands and the
// main thread waiting for ring space. Frame statistics subtract it, so they show work done rather than waiting.
#pragma once

#include <cstdint>

/// Reader-wait notification of the main command ring (worker thread): a start remembers the time, an end adds the
/// time since to the render-thread wait total. An end with no start before it adds nothing.
void AccumulateRenderThreadWaitTime(bool isStart);
/// Writer-wait notification of the main command ring (main thread); the same for the main-thread wait total.
void AccumulateMainThreadWaitTime(bool isStart);

/// Render-thread wait total in ticks since the last reset (worker thread).
uint64_t GetRenderThreadWaitTicks();
void ResetRenderThreadWaitTicks();
/// Main-thread wait total in ticks since the last reset (main thread).
uint64_t GetMainThreadWaitTicks();
void ResetMainThreadWaitTicks();
