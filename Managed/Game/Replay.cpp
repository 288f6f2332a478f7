// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/Replay.h"

#include <cstring>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/Jumper.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaGame
{
ReplayRecorder* ReplayRecorder::instance = nullptr;

namespace
{
VelmirClass* s_ReplayRecorder = nullptr;

// How much earlier than its recorded time a replay step is due: the delayed calls of a frame come due at the
// frame's fixed-step time, so a step due exactly then could slip a frame on the rounding of the float times, and
// the frame's update, one fixed step earlier plus the time the clocks lag, must not see it.
constexpr float kReplayStepLead = 0.001f;

bool IsEvent(const ReplayFrame& frame, const char* name)
{
    return frame.eventName != nullptr && std::strcmp(frame.eventName, name) == 0;
}

// The time of a recorded frame: the fixed-step clock, which the delayed calls of the replay count from, so the
// same frame of the replay finds the step due whether the event came from a physics contact or a touch.
float ReplayClock()
{
    return KorvaEngine::Time::get_fixedTime();
}
} // namespace

void ReplayRecorder::Construct()
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    sampleDelay = 0.25f;
    savedBonePositions = VelmirArrayNew(core.vector3, kBoneCount);
    savedBoneRotations = VelmirArrayNew(core.quaternion, kBoneCount);
}

KorvaEngine::Vector3* ReplayRecorder::SavedBonePositions()
{
    return &ArrayValue<KorvaEngine::Vector3>(savedBonePositions, 0);
}

KorvaEngine::Quaternion* ReplayRecorder::SavedBoneRotations()
{
    return &ArrayValue<KorvaEngine::Quaternion>(savedBoneRotations, 0);
}

void ReplayRecorder::OnEnable()
{
    instance = this;
}

void ReplayRecorder::OnDisable()
{
    instance = nullptr;
}

void ReplayRecorder::StartRecording(ReplayInitialState state, PlayerController* jumper)
{
    recording = false;
    cursor = 0;
    frameCount = 0;
    initialState = state;
    player = jumper;
}

void ReplayRecorder::RecordFrame(const ReplayFrame& frame)
{
    const float now = ReplayClock();
    if (!recording)
    {
        recording = true;
        startTime = now;
        Invoke(NewText("SampleStep"), sampleDelay);
    }
    // A recording cannot outgrow the capacity (one frame per phase change, one sample, the end); a frame beyond
    // it is dropped rather than written past the table.
    if (frameCount < kFrameCapacity)
    {
        frames[frameCount] = frame;
        frameTimes[frameCount] = now - startTime;
        ++frameCount;
    }
    ++cursor;
}

void ReplayRecorder::SampleStep()
{
    if (frameCount > 0 && (IsEvent(frames[frameCount - 1], kDeathEvent) || IsEvent(frames[frameCount - 1], kLandingEvent)))
    {
        recording = false;
        return;
    }
    ReplayFrame sample = Need(player)->CaptureReplayFrame();
    sample.eventName = nullptr;
    if (frameCount < kFrameCapacity)
    {
        frames[frameCount] = sample;
        frameTimes[frameCount] = ReplayClock() - startTime;
        ++frameCount;
    }
    ++cursor;
}

void ReplayRecorder::StartReplay(PlayerController* jumper)
{
    if (frameCount == 0)
        return;
    player = jumper;
    // The landing sensor on the jumper's body: in a replay the death and the landing come from the recording.
    KorvaEngine::Transform* bone = Need(ArrayItem<KorvaEngine::Transform>(Need(jumper)->poseBones, 1));
    KorvaEngine::Component* sensor = ComponentOf(bone->get_gameObject(), LandingSensorClass());
    if (KorvaEngine::Object::op_Implicit(sensor))
        KorvaEngine::Object::Destroy(sensor);
    cursor = 0;
    Invoke(NewText("ReplayStep"), frameTimes[0] - kReplayStepLead);
}

void ReplayRecorder::ReplayStep()
{
    if (cursor < 0 || cursor >= frameCount)
        return;
    PlayerController* jumper = Need(player);
    const ReplayFrame& frame = frames[cursor];
    // A tap comes in the update like a touch: one due in the fixed step waits for this frame's update.
    if (IsEvent(frame, kTapEvent) && KorvaEngine::Time::get_inFixedTimeStep())
    {
        Invoke(NewText("ReplayStep"), 0.0f);
        return;
    }
    if (IsEvent(frame, kTapEvent))
        jumper->OnTap();
    else if (IsEvent(frame, kDeathEvent))
    {
        jumper->lastVelocity = savedDeathVelocity;
        jumper->Die();
    }
    else if (IsEvent(frame, kLandingEvent))
    {
        jumper->landHeight = savedLandHeight;
        jumper->Land();
    }
    else
        jumper->ApplyReplayFrame(frame);
    ++cursor;
    if (cursor >= frameCount)
        return;
    Invoke(NewText("ReplayStep"), frameTimes[cursor] - frameTimes[cursor - 1] - kReplayStepLead);
}

void RegisterReplayClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* vector3Type = VelmirClassGetType(core.vector3);
    constexpr uint32_t kRun = kVelmirFieldAttributePrivate;
    using R = ReplayRecorder;
    s_ReplayRecorder = VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.Game", .name = "ReplayRecorder", .parent = core.scriptBehaviour, .size = sizeof(ReplayRecorder)});
    VelmirClassBuilder(s_ReplayRecorder)
        .Field("sampleDelay", floatType, &R::sampleDelay)
        .Field("recording", boolType, &R::recording, kRun)
        .Field("startTime", floatType, &R::startTime, kRun)
        .Field("cursor", intType, &R::cursor, kRun)
        // The two strings of the initial state, for the collector.
        .Field("initialFirstTrick", stringType, offsetof(R, initialState) + offsetof(ReplayInitialState, firstTrick), kRun)
        .Field("initialSecondTrick", stringType, offsetof(R, initialState) + offsetof(ReplayInitialState, secondTrick), kRun)
        .Field("player", VelmirClassGetType(PlayerControllerClass()), &R::player, kRun)
        .Field("savedDeathVelocity", vector3Type, &R::savedDeathVelocity, kRun)
        .Field("savedLandHeight", floatType, &R::savedLandHeight, kRun)
        .Field("savedBonePositions", VelmirClassGetType(VelmirArrayClassGet(core.vector3, 1)), &R::savedBonePositions, kRun)
        .Field("savedBoneRotations", VelmirClassGetType(VelmirArrayClassGet(core.quaternion, 1)), &R::savedBoneRotations, kRun)
        .StaticField("instance", VelmirClassGetType(s_ReplayRecorder), &R::instance)
        .Method<&R::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&R::OnEnable>("OnEnable", voidType, {})
        .Method<&R::OnDisable>("OnDisable", voidType, {})
        .Method<&R::SampleStep>("SampleStep", voidType, {})
        .Method<&R::ReplayStep>("ReplayStep", voidType, {});
}
} // namespace KorvaGame
