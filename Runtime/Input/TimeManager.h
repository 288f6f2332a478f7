// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Game time. Two time lines: the dynamic one follows the process clock scaled by the time scale, once per frame;
// the fixed one trails it in steps of the fixed timestep. Readers see the active line: a copy of the fixed line
// while a fixed step runs, of the dynamic line otherwise. The player loop advances the dynamic line at the
// start of each frame (Update) and repeats its fixed-step phase while StepFixedTime answers true.
// A global manager in its manager-table slot. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"

class TimeManager : public GlobalGameManager
{
public:
    // One time line. Game times are seconds of game time, unscaled times seconds of process time since the
    // realtime zero of the last time reset.
    struct TimeHolder
    {
        double m_CurFrameTime;     // game time at the start of the current frame (or step)
        double m_LastFrameTime;    // the previous m_CurFrameTime
        double m_UnscaledTime;     // real time at the start of the frame (fixed line: real time of the step)
        float m_DeltaTime;         // m_CurFrameTime - m_LastFrameTime; the fixed line's is the fixed timestep
        float m_UnscaledDeltaTime; // difference of the unscaled times of this and the previous frame (or step)
        float m_SmoothDeltaTime;
        float m_SmoothingWeight; // in [0, 1)
        float m_InvDeltaTime;    // 1 / m_DeltaTime, or 1 when m_DeltaTime is not above 0.00001
    };

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kDefaultTimeScale = 1.0f;
    static constexpr float kDefaultMaximumParticleTimestep = 0.03f;
    static constexpr float kMinFixedTimestep = 0.0001f;
    static constexpr float kMaxFixedTimestep = 10.0f;

    /// Fixed timestep 0.02, the other settings at their defaults, time reset for play mode.
    explicit TimeManager(MemLabelId label);
    ~TimeManager() override;

    const Type* GetType() const override { return TypeOf<TimeManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Derives the fixed line's smooth and inverse delta time from the loaded fixed timestep.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Clamps the fixed timestep to [0.0001, 10], then raises the maximum and the particle timestep to it.
    void CheckConsistency() override;
    /// The default settings: fixed timestep 0.02, maximum timestep 1/3, time scale 1, particle timestep 0.03.
    void Reset() override;

    /// Advances the dynamic line to the process clock, at most the maximum timestep of real time per frame;
    /// once per frame, before the frame's fixed steps.
    virtual void Update();

    /// The serialized settings after the manager bases' (empty) part, four "float" fields in this order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep");
        transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
        transfer.Transfer(m_TimeScale, "m_TimeScale");
        transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
    }

    /// Zeroes both lines and the frame counts and takes the process clock as the new realtime zero. With
    /// `playing`, the first frames read a delta time of 0.02 (else 0). The next frame leaves game time at 0, the
    /// one after it advances by 0.02 x time scale, and exactly one fixed step runs at fixed time 0 first.
    void ResetTime(bool playing);
    /// The fixed-step loop condition: true while a fixed step is owed (the fixed line is then advanced by one
    /// step and made active); false, with the dynamic line active again, when none is.
    bool StepFixedTime();
    /// True when StepFixedTime would run a step; changes nothing.
    bool HasFixedStepDue() const;
    /// After a scene load: time since level load restarts at the current game time, and the next two frames
    /// advance by 0 and by 0.02 x time scale.
    void NotifySceneLoaded();
    /// After a pause-state change: the next frame advances by 0.02 x time scale, so time spent paused never
    /// reaches game time.
    void ResyncAfterPause();
    /// Stores the time scale (0 stops game time); a negative value is refused with an error and changes nothing.
    void SetTimeScale(float scale);
    /// Process seconds since the realtime zero of the last time reset.
    double GetRealtime() const;

    // The active line, as scripts and most engine readers see it.
    /// Game time of the running frame or fixed step; what scripts read as the time.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    double GetUnscaledTime() const { return m_ActiveTime.m_UnscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.m_UnscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    /// Game time since the last scene load finished (shader time).
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }

    /// Game time at the current fixed step.
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    /// Game time at the start of the current frame.
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    /// Real seconds between the starts of the last two frames.
    float GetDynamicUnscaledDeltaTime() const { return m_DynamicTime.m_UnscaledDeltaTime; }

    const TimeHolder& GetActiveTimeHolder() const { return m_ActiveTime; }
    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }
    const TimeHolder& GetDynamicTimeHolder() const { return m_DynamicTime; }

    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    /// Frames since the last time reset.
    int32_t GetFrameCount() const { return m_FrameCount; }
    /// The second frame counter, read by font textures and texture copies; same rules as GetFrameCount.
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;  // the next Update leaves game time unchanged
    bool m_NominalDeltaNext;      // the next Update advances by 0.02 x time scale instead of following the clock
    bool m_FirstFixedStepPending; // the next StepFixedTime runs a step at the unchanged fixed time
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_GameZeroTime;    // process clock minus game time, as of the last Update
    double m_RealtimeZero;    // process clock at the last time reset
    double m_LevelLoadOffset; // minus the game time at the last scene load
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
};

/// The time manager of the manager table; it exists once the global managers are loaded. Main thread.
TimeManager& GetTimeManager();
/// The time manager of the manager table, or null. Main thread.
TimeManager* GetTimeManagerPtr();
