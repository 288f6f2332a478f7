// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The replay of the last attempt: `ReplayRecorder` keeps the jump's configuration, the time-stamped events of the
// attempt (taps, the death, the landing) with a snapshot of the jumper's physical state, one delayed sample, and
// the values the death and the landing depend on; a replay calls the jumper's own OnTap, Die and Land at the
// recorded times. The times are those of the fixed-step clock the delayed calls count from; a replayed tap waits
// for the update when its step comes due in the fixed step, so that with one physics step a frame the replay
// repeats the attempt frame for frame. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirImage;
struct VelmirString;
struct VelmirArray;

namespace KorvaGame
{
struct PlayerController;

// The three event names of a recording (the jumper records them, the replay acts on them).
inline constexpr char kTapEvent[] = "Tap";
inline constexpr char kDeathEvent[] = "Death";
inline constexpr char kLandingEvent[] = "Landing";

/// One recorded physical state of the jumper. `eventName` is one of the three event names above (static text)
/// or null for a sample.
struct ReplayFrame
{
    const char* eventName;
    KorvaEngine::Vector3 bonePosition;
    KorvaEngine::Quaternion boneRotation;
    KorvaEngine::Vector3 bodyPosition;
    KorvaEngine::Vector3 bodyVelocity;
    KorvaEngine::Vector3 bodyAngularVelocity;
    KorvaEngine::Quaternion bodyRotation;
};

/// The jump configuration a replay restores.
struct ReplayInitialState
{
    VelmirString* firstTrick;
    VelmirString* secondTrick;
    bool mirrored;
    bool pivotStart;
    KorvaEngine::Vector3 startPosition;
    float referenceYaw;
    float facingYaw;
    int32_t spinDirection;
};

// "Korva.Game.ReplayRecorder".
struct ReplayRecorder : KorvaEngine::ScriptBehaviour
{
    // A recording holds the first tap, at most one sample, the later taps and the end: far below this.
    static constexpr int kFrameCapacity = 32;
    static constexpr int kBoneCount = 21;

    float sampleDelay;
    bool recording;
    float startTime;
    int32_t cursor;
    ReplayInitialState initialState;
    PlayerController* player;
    KorvaEngine::Vector3 savedDeathVelocity;
    float savedLandHeight;
    VelmirArray* savedBonePositions; // Vector3[21]
    VelmirArray* savedBoneRotations; // Quaternion[21]
    // The recorded frames and their times (seconds from startTime): native storage, no managed references (the
    // event names are static text).
    int32_t frameCount;
    ReplayFrame frames[kFrameCapacity];
    float frameTimes[kFrameCapacity];

    static ReplayRecorder* instance;

    void Construct();
    void OnEnable();
    void OnDisable();
    void StartRecording(ReplayInitialState state, PlayerController* jumper);
    void RecordFrame(const ReplayFrame& frame);
    void SampleStep();
    void StartReplay(PlayerController* jumper);
    void ReplayStep();

    KorvaEngine::Vector3* SavedBonePositions();
    KorvaEngine::Quaternion* SavedBoneRotations();
};

void RegisterReplayClasses(VelmirImage* image);
} // namespace KorvaGame
