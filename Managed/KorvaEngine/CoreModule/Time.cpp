// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Time.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Forwards each clock query, and the one setter, to the engine through a Binding named by the
// managed signature. Each Binding is a function-local static, built on the first call of its
// method and reused afterwards. No value is cached here, so two reads are two separate calls into
// the engine.
float Time::get_time()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_time()");
    return s_Binding();
}

float Time::get_deltaTime()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_deltaTime()");
    return s_Binding();
}

float Time::get_unscaledTime()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_unscaledTime()");
    return s_Binding();
}

float Time::get_unscaledDeltaTime()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_unscaledDeltaTime()");
    return s_Binding();
}

// The value goes on unchecked and nothing comes back, so a caller cannot tell from this call
// whether the scale was accepted.
void Time::set_timeScale(float value)
{
    static Binding<void(float)> s_Binding("KorvaEngine.Time::set_timeScale(System.Single)");
    s_Binding(value);
}

int32_t Time::get_frameCount()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Time::get_frameCount()");
    return s_Binding();
}

float Time::get_fixedTime()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_fixedTime()");
    return s_Binding();
}

bool Time::get_inFixedTimeStep()
{
    static Binding<bool()> s_Binding("KorvaEngine.Time::get_inFixedTimeStep()");
    return s_Binding();
}

float Time::get_realtimeSinceStartup()
{
    static Binding<float()> s_Binding("KorvaEngine.Time::get_realtimeSinceStartup()");
    return s_Binding();
}
} // namespace KorvaEngine
