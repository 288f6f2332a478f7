// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/TimeBindings.h"

#include <cstdint>

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Forwards the script-side time properties to the engine's time manager. Every function here looks
// the manager up again through GetTimeManager, makes one call on it and passes the result on, so
// no time state is kept at this level. Scripts reach the functions through the table at the end,
// which pairs a script method name with a function address and is handed over by
// RegisterTimeBindings.
float GetTime()
{
    // A float has 24 significant bits, so its steps grow with the clock: from 131072 seconds on,
    // neighbouring values are 1/64 s apart.
    return static_cast<float>(GetTimeManager().GetCurTime());
}

float GetDeltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float GetUnscaledTime()
{
    return static_cast<float>(GetTimeManager().GetUnscaledTime());
}

float GetUnscaledDeltaTime()
{
    return GetTimeManager().GetUnscaledDeltaTime();
}

void SetTimeScale(float scale)
{
    GetTimeManager().SetTimeScale(scale);
}

int32_t GetFrameCount()
{
    return GetTimeManager().GetFrameCount();
}

float GetRealtimeSinceStartup()
{
    return static_cast<float>(GetTimeManager().GetRealtime());
}

float GetFixedTime()
{
    return static_cast<float>(GetTimeManager().GetFixedTime());
}

bool GetInFixedTimeStep()
{
    return GetTimeManager().IsInFixedStep();
}

// The casts drop the signatures, so the compiler cannot compare them with the script declarations;
// a changed parameter or return type must be changed on both sides.
const ScriptingBinding kTimeBindings[] = {
    {"KorvaEngine.Time::get_time", reinterpret_cast<const void*>(&GetTime)},
    {"KorvaEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&GetDeltaTime)},
    {"KorvaEngine.Time::get_unscaledTime", reinterpret_cast<const void*>(&GetUnscaledTime)},
    {"KorvaEngine.Time::get_unscaledDeltaTime", reinterpret_cast<const void*>(&GetUnscaledDeltaTime)},
    {"KorvaEngine.Time::set_timeScale", reinterpret_cast<const void*>(&SetTimeScale)},
    {"KorvaEngine.Time::get_frameCount", reinterpret_cast<const void*>(&GetFrameCount)},
    {"KorvaEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&GetRealtimeSinceStartup)},
    {"KorvaEngine.Time::get_fixedTime", reinterpret_cast<const void*>(&GetFixedTime)},
    {"KorvaEngine.Time::get_inFixedTimeStep", reinterpret_cast<const void*>(&GetInFixedTimeStep)},
};
} // namespace

void RegisterTimeBindings()
{
    RegisterBindings(kTimeBindings);
}
