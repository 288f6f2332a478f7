// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/PlayerLoopCallbacks.h"

#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"

// The slots and the step types share one order; the first step of each phase sits where its phase begins.
static_assert(kPlayerLoopStepCount == kDefaultPlayerLoopStepTypeCount);
static_assert(kInitializationPlayerUpdateTime == 0);
static_assert(kEarlyUpdatePollPlayerConnection == 5);
static_assert(kFixedUpdateClearLines == 38);
static_assert(kPreUpdatePhysicsUpdate == 50);
static_assert(kUpdateScriptRunBehaviourUpdate == 59);
static_assert(kPreLateUpdateAIUpdatePostScript == 63);
static_assert(kPostLateUpdatePlayerSendFrameStarted == 73);
static_assert(kPostLateUpdateProfilerEndFrame == 111);

namespace
{
constinit PlayerLoopCallbacks s_PlayerLoopCallbacks = {};
}

PlayerLoopCallbacks& PlayerLoopCallbacks::Get()
{
    return s_PlayerLoopCallbacks;
}
