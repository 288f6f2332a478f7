// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records one graph evaluation hands down the tree: the frame values of one output's walk and the context
// of the playable being visited.
#pragma once

#include <cstdint>

class Playable;
class PlayableOutput;

enum PlayableEvaluationType : int32_t
{
    kPlayableEvaluationRegular = 0,
    kPlayableEvaluationGraphStart = 1,
    kPlayableEvaluationGraphStop = 2,
    kPlayableEvaluationImmediate = 3,
    kPlayableEvaluationGraphDestroy = 4,
};

enum PlayablePlayState : int32_t
{
    kPlayablePlayStatePaused = 0,
    kPlayablePlayStatePlaying = 1,
    kPlayablePlayStateDelayed = 2,
};

// The frame values of one output's walk. The walk writes the per-child fields (weights, delay, speeds, states)
// before visiting each child, so a playable reads the values of the path that led to it.
struct PlayableFrameData
{
    uint64_t m_FrameID = 0;
    double m_DeltaTime = 0.0;
    double m_RootTime = 0.0; // local time of the output's source playable
    float m_Unused = 1.0f;
    uint64_t m_FrameValue = 0; // DSP sample position (DSP clock mode) or ideal sample position
    int32_t m_SampleRate = 0;
    void* m_PlayerData = nullptr;
    float m_EffectiveWeight = 1.0f;
    float m_Weight = 1.0f;
    double m_EffectiveParentDelay = 0.0;
    float m_ParentEffectiveSpeed = 1.0f;
    int32_t m_ParentPlayState = kPlayablePlayStatePlaying;
    float m_EffectiveSpeed = 1.0f;
    int32_t m_EffectivePlayState = kPlayablePlayStatePlaying;
    int32_t m_EvaluationType = kPlayableEvaluationRegular;
    int32_t m_WorkerEvaluation = 0;
    PlayableOutput* m_Output = nullptr;
};

struct PlayableTraversalContext
{
    PlayableFrameData* m_FrameData;
    Playable* m_Playable;
    Playable* m_Parent;  // null at the output's root
    int32_t m_PortIndex; // root: the output's index; below: the source output port that led here
    uint64_t m_Reserved[2];
    double m_RemainingDeltaTime; // the frame's delta left for this playable after delays
    float m_Weight;              // the input weight that led here
    uint8_t m_Changed;           // a visited playable had its connections changed
};
