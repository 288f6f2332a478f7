// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Random.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Passes each draw straight to an engine binding, keeping no generator state here and leaving the
// bounds unchecked.
float Random::Range(float min, float max)
{
    static Binding<float(float, float)> s_Range("KorvaEngine.Random::Range(System.Single,System.Single)");
    return s_Range(min, max);
}

// The argument types pick the overload: Range(0, 1) lands here and can only give 0, while
// Range(0.0f, 1.0f) draws a fraction.
int32_t Random::Range(int32_t min, int32_t max)
{
    static Binding<int32_t(int32_t, int32_t)> s_RandomRangeInt("KorvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    return s_RandomRangeInt(min, max);
}

float Random::get_value()
{
    static Binding<float()> s_Value("KorvaEngine.Random::get_value()");
    return s_Value();
}
} // namespace KorvaEngine
