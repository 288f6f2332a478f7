// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/RenderSettings.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Reads each fog value anew from the native engine on every call, so a change shows at the next
// read. Each getter has its own function-local static binding, which is constructed on the first
// call and reused afterwards.
int32_t RenderSettings::get_fogMode()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.RenderSettings::get_fogMode()");
    return s_Binding();
}

float RenderSettings::get_fogDensity()
{
    static Binding<float()> s_Binding("KorvaEngine.RenderSettings::get_fogDensity()");
    return s_Binding();
}

float RenderSettings::get_fogStartDistance()
{
    static Binding<float()> s_Binding("KorvaEngine.RenderSettings::get_fogStartDistance()");
    return s_Binding();
}

float RenderSettings::get_fogEndDistance()
{
    static Binding<float()> s_Binding("KorvaEngine.RenderSettings::get_fogEndDistance()");
    return s_Binding();
}
} // namespace KorvaEngine
