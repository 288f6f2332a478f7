// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A tree's wind simulation: the wind that reaches the tree (direction and strength) eased in over response times,
// random gusts, ten oscillators whose speeds follow the strength, and fifteen four-component vectors for the tree
// shaders sampled from strength curves. The owner fills the parameter block from the tree's wind data, then each
// frame calls SetWind and Advance (or Touch for a tree that needs no wind this frame). Gusts draw from one
// generator shared by every simulation. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Misc/WindZones/TreeWindManager.h"

class TreeWindSimulation : public TreeWind
{
public:
    /// Parameter indices the simulation reads (a curve is 10 floats, the values at strengths 0, 1/9, ..., 1).
    static constexpr int kParameterCount = 337;
    static constexpr int kOptionCount = 12;
    static constexpr int kOutputCount = 15;
    static constexpr int kStrengthResponse = 0;
    static constexpr int kDirectionResponse = 1;
    static constexpr int kAnchorHeightOffset = 2;
    static constexpr int kAnchorDistanceScale = 3;
    static constexpr int kOscillatorCurves = 4;
    static constexpr int kDisplacementScale = 320;
    static constexpr int kGustFrequency = 326;
    static constexpr int kGustStrengthMin = 327;
    static constexpr int kGustStrengthMax = 328;
    static constexpr int kGustHoldMin = 329;
    static constexpr int kGustHoldMax = 330;
    static constexpr int kGustRise = 331;
    static constexpr int kGustFall = 332;
    static constexpr int kAnchorBase = 333;
    static constexpr int kGlobalScale = 336;

    float* GetParameters() { return m_Parameters; }
    uint8_t* GetOptions() { return m_Options; }
    void SetGustingEnabled(bool enabled) { m_Gusting = enabled; }

    Vector3f GetDirection() const override { return m_Direction; }
    /// Retargets the direction (over the direction response time: a reversal takes all of it, no change half) and
    /// the strength (over the strength response time scaled by the change).
    void SetWind(const Vector3f& direction, float strength) override;
    /// Advances to `time` (seconds); the first Advance after creation has no elapsed time. `reset` starts afresh:
    /// the wind just set applies at once and no time elapses.
    void Advance(double time, bool reset) override;
    /// Records `time` as the last time without advancing.
    void Touch(double time) { m_LastTime = time; }

    const float (&GetOutputs() const)[kOutputCount][4] { return m_Outputs; }
    float GetStrength() const { return m_Strength; }
    float GetGust() const { return m_Gust; }
    float GetPhase(int oscillator) const { return m_Phases[oscillator]; }
    float GetDisplacementX() const { return m_Displacement[0]; }
    float GetDisplacementY() const { return m_Displacement[1]; }
    double GetLastTime() const { return m_LastTime; }

private:
    void UpdateGust(double now, double dt);
    float SampleCurve(int index) const;

    float m_Parameters[kParameterCount] = {};
    uint8_t m_Options[kOptionCount] = {};
    // Simulation state.
    float m_Strength = 0.0f;
    Vector3f m_Direction = Vector3f(0, 0, 0);
    double m_LastTime = -1.0;
    bool m_Gusting = false;
    float m_Gust = 0.0f;
    double m_GustTarget = 0.0, m_GustRiseEnd = 0.0, m_GustFallEnd = 0.0, m_GustStart = 0.0, m_GustStartValue = 0.0,
           m_GustHoldEnd = 0.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthChangeStart = 0.0, m_StrengthChangeEnd = 0.0;
    float m_StrengthAtChangeStart = 0.0f;
    Vector3f m_TargetDirection = Vector3f(0, 0, 0);
    Vector3f m_MiddleDirection = Vector3f(0, 0, 0);
    double m_DirectionChangeStart = 0.0, m_DirectionChangeEnd = 0.0;
    Vector3f m_DirectionAtChangeStart = Vector3f(0, 0, 0);
    float m_Displacement[2] = {0.0f, 0.0f};
    float m_Steps[10] = {};
    float m_Phases[10] = {};
    // Where the strength samples the curves.
    int m_SampleLow = 0, m_SampleHigh = 0;
    float m_SampleFraction = 0.0f;
    float m_Outputs[kOutputCount][4] = {};
};

/// Resets the gust generator shared by every simulation to its starting state (tests).
void ResetTreeWindRandom();
