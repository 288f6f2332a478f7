// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/TimeManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// The frame after a reset, a scene load or a pause change advances by this much game time per unit of time
// scale, whatever the clock says.
constexpr float kNominalDeltaTime = 0.02f;
// Frames closer together than this still advance game time by this much per unit of time scale.
constexpr float kMinimumDeltaTime = 0.00001f;
// Time scales this close to 1 count as exactly 1 in Update and take the path without rounding.
constexpr float kTimeScaleOneTolerance = 0.000001f;
// Decay and gain add up to 1, which is what makes the smoothing weight settle at 1.
constexpr float kSmoothingDecay = 0.8f;
constexpr float kSmoothingGain = 0.2f;

// A delta of 0.02 gives 50. Deltas at or below the minimum, zero included, give 1, so there is no
// division by zero and no huge value.
float InverseDeltaTime(float deltaTime)
{
    return deltaTime > kMinimumDeltaTime ? 1.0f / deltaTime : 1.0f;
}
} // namespace

TimeManager::TimeManager(MemLabelId label)
    : GlobalGameManager(label), m_FixedTime(), m_DynamicTime(), m_ActiveTime(), m_FirstFrameAfterReset(true),
      m_NominalDeltaNext(true), m_FirstFixedStepPending(true), m_FrameCount(0), m_RenderFrameCount(0), m_GameZeroTime(0.0),
      m_RealtimeZero(0.0), m_LevelLoadOffset(0.0), m_InFixedStep(false), m_TimeScale(kDefaultTimeScale),
      m_MaximumTimestep(kDefaultMaximumTimestep), m_MaximumParticleTimestep(kDefaultMaximumParticleTimestep)
{
    // Has to come before ResetTime, which divides by the fixed timestep.
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    ResetTime(IsApplicationPlaying());
}

TimeManager::~TimeManager() = default;

// Recomputes the values derived from the fixed timestep: 0.02 gives an inverse of 50.
void TimeManager::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

// Forces the fixed timestep into its range first, then raises both maxima to at least that step,
// so a capped frame at time scale 1 still has room for one fixed step.
void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    const float fixedTimestep = std::clamp(m_FixedTime.m_DeltaTime, kMinFixedTimestep, kMaxFixedTimestep);
    m_FixedTime.m_DeltaTime = fixedTimestep;
    m_MaximumTimestep = std::max(m_MaximumTimestep, fixedTimestep);
    m_MaximumParticleTimestep = std::max(m_MaximumParticleTimestep, fixedTimestep);
}

// Restores the settings only. The running clocks are left alone; ResetTime deals with those.
void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = kDefaultTimeScale;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

// Starts both time lines at zero. The fixed timestep survives, because it is a setting and not a
// running value.
void TimeManager::ResetTime(bool playing)
{
    KORVA_ASSERT_MAIN_THREAD();
    for (TimeHolder* line : {&m_FixedTime, &m_DynamicTime})
    {
        line->m_CurFrameTime = 0.0;
        line->m_LastFrameTime = 0.0;
        line->m_UnscaledTime = 0.0;
    }

    if (playing)
    {
        m_DynamicTime.m_DeltaTime = kNominalDeltaTime;
        m_DynamicTime.m_UnscaledDeltaTime = kNominalDeltaTime;
        m_DynamicTime.m_InvDeltaTime = 1.0f / kNominalDeltaTime;
    }
    else
    {
        // Outside play no game time passes, so the inverse is set to 0 rather than divided out.
        m_DynamicTime.m_DeltaTime = 0.0f;
        m_DynamicTime.m_InvDeltaTime = 0.0f;
    }
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;

    m_FixedTime.m_UnscaledDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_InFixedStep = false;

    m_FirstFrameAfterReset = true;
    m_NominalDeltaNext = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    // One reading serves both zero points, so game time and real time start from the same instant.
    const double now = GetRealtimeSinceStartup();
    m_GameZeroTime = now;
    m_RealtimeZero = now;
    m_LevelLoadOffset = 0.0;

    // Comes last, so listeners see the finished reset.
    EngineCallbacks::Get().timeReset.Invoke();
}

// Moves the dynamic time line on by one frame: unscaled time straight from the clock, game time
// from the elapsed real time after limits and scale.
void TimeManager::Update()
{
    KORVA_ASSERT_MAIN_THREAD();
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = GetRealtimeSinceStartup();
    const double unscaledTime = now - m_RealtimeZero;
    m_DynamicTime.m_UnscaledDeltaTime = static_cast<float>(unscaledTime - m_DynamicTime.m_UnscaledTime);
    m_DynamicTime.m_UnscaledTime = unscaledTime;

    // The first frame after a reset or scene load updates unscaled time only. m_NominalDeltaNext
    // stays set, so the next frame takes the nominal delta.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    // Products are single precision, sums double: game time keeps its resolution over long runs.
    const double current = m_DynamicTime.m_CurFrameTime;
    double next;
    if (m_NominalDeltaNext)
        next = current + static_cast<double>(m_TimeScale * kNominalDeltaTime);
    else
    {
        // m_GameZeroTime was set so that the clock minus it equalled the current game time at the
        // last advance. The difference is therefore the real time since then.
        const double elapsed = (now - m_GameZeroTime) - current;
        // The limit applies before the scale: with a maximum of 0.1 and a scale of 0.5, a frame of
        // 0.4 seconds advances game time by 0.05.
        if (elapsed > static_cast<double>(m_MaximumTimestep))
            next = current + static_cast<double>(m_MaximumTimestep * m_TimeScale);
        else if (elapsed < static_cast<double>(kMinimumDeltaTime))
            next = current + static_cast<double>(m_TimeScale * kMinimumDeltaTime);
        else if (std::fabs(m_TimeScale - 1.0f) <= kTimeScaleOneTolerance)
            next = now - m_GameZeroTime; // exact: no single-precision error accumulates at time scale 1
        else
            next = current + static_cast<double>(static_cast<float>(elapsed) * m_TimeScale);
    }

    const float deltaTime = static_cast<float>(next - current);
    m_DynamicTime.m_InvDeltaTime = InverseDeltaTime(deltaTime);

    // The weight climbs towards 1 from 0, so the first smoothed value equals the delta and the gain settles at 0.2.
    m_DynamicTime.m_SmoothingWeight = m_DynamicTime.m_SmoothingWeight * kSmoothingDecay + kSmoothingGain;
    // From weight 0 the weights are 0.2, 0.36, 0.488, so the gains are 1, 0.56, 0.41 and on
    // towards 0.2.
    const float gain = kSmoothingGain / m_DynamicTime.m_SmoothingWeight;
    m_DynamicTime.m_SmoothDeltaTime = deltaTime * gain + m_DynamicTime.m_SmoothDeltaTime * (1.0f - gain);

    m_DynamicTime.m_LastFrameTime = current;
    m_DynamicTime.m_CurFrameTime = next;
    m_DynamicTime.m_DeltaTime = deltaTime;
    m_ActiveTime = m_DynamicTime;

    // Real time beyond the maximum timestep is dropped here for good, never caught up later.
    m_GameZeroTime = now - next;

    if (m_NominalDeltaNext)
    {
        // The weight goes back to 0, so the next measured delta has a gain of 1 and replaces the
        // nominal one in the smoothed value.
        m_NominalDeltaNext = false;
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

// Makes the same test as StepFixedTime without changing anything. A pending first step counts as
// due even at time zero.
bool TimeManager::HasFixedStepDue() const
{
    return m_FixedTime.m_CurFrameTime + static_cast<double>(m_FixedTime.m_DeltaTime) <= m_DynamicTime.m_CurFrameTime ||
           m_FirstFixedStepPending;
}

// Meant to be called until it returns false. With a step of 0.02, fixed time 0.10 and dynamic time
// 0.15, it steps to 0.12 and 0.14, then stops because 0.16 lies ahead.
bool TimeManager::StepFixedTime()
{
    KORVA_ASSERT_MAIN_THREAD();
    const bool due = m_FixedTime.m_CurFrameTime + static_cast<double>(m_FixedTime.m_DeltaTime) <= m_DynamicTime.m_CurFrameTime;
    if (!due && !m_FirstFixedStepPending)
    {
        // Once no step is left, the active time is the dynamic time again.
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }

    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    // The first step after a reset runs at the unchanged fixed time.
    if (due && !m_FirstFixedStepPending)
        m_FixedTime.m_CurFrameTime += static_cast<double>(m_FixedTime.m_DeltaTime);

    // The real time that corresponds to the step's game time; undefined while game time stands still.
    if (m_TimeScale != 0.0f)
    {
        // With scale 0.5, game time 10, unscaled time 20 and a step at 9.98, this is 20 - 0.02 /
        // 0.5 = 19.96.
        const double unscaledTime = m_DynamicTime.m_UnscaledTime + (m_FixedTime.m_CurFrameTime - m_DynamicTime.m_CurFrameTime) /
                                                                       static_cast<double>(m_TimeScale);
        m_FixedTime.m_UnscaledDeltaTime = static_cast<float>(unscaledTime - m_FixedTime.m_UnscaledTime);
        m_FixedTime.m_UnscaledTime = unscaledTime;
    }

    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedStepPending = false;
    return true;
}

// The offset cancels the current game time, so their sum starts at 0 for the new scene. The flags
// keep the loading time out of game time: one frame stands still and the next takes the nominal
// delta.
void TimeManager::NotifySceneLoaded()
{
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = true;
    m_NominalDeltaNext = true;
}

// Unlike a scene load, no frame is skipped. The next Update takes the nominal delta and sets
// m_GameZeroTime anew, so the length of the pause never enters game time.
void TimeManager::ResyncAfterPause()
{
    m_NominalDeltaNext = true;
}

// Zero is accepted and makes game time stand still.
void TimeManager::SetTimeScale(float scale)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Not a number is refused too: it would turn every later game time into not a number.
    KORVA_FAIL_COND(!(scale >= 0.0f), "Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
    m_TimeScale = scale;
}

// Reads the clock on each call, so it moves on within a frame, unlike the unscaled time stored by
// Update. The time scale has no effect on it.
double TimeManager::GetRealtime() const
{
    return GetRealtimeSinceStartup() - m_RealtimeZero;
}

TimeManager& GetTimeManager()
{
    TimeManager* manager = GetTimeManagerPtr();
    KORVA_ASSERT(manager != nullptr, "the time manager is read before the global managers are loaded");
    return *manager;
}

// Gives null while the table has no time manager. GetTimeManager asserts on that case, so code
// that may run early should use this one.
TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerFromTable(kManagerTime));
}

void TimeManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void TimeManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void TimeManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TimeManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
