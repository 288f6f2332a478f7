// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightAttenuation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// The fade starts just above x = 0.64 and ends at 1; both constants are the float values the curve was tuned with.
constexpr float kAttenuationFadeStart = std::bit_cast<float>(0x3F23D70Bu);   // 0.64000005
// Negative, so the fade term in LightAttenuateNormalized falls as x grows: x = 0.82 gives 0.18 /
// -0.36 + 1 = 0.5.
constexpr float kAttenuationFadeDivisor = std::bit_cast<float>(0xBEB851EAu); // -0.35999995

// The GI kit's sample distances (fractions of the range) of table entries 2..14.
constexpr float kFalloffSampleDistances[] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f, 0.25f,
                                             0.21821789f, 0.18898223f, 0.1611646f,  0.13363062f, 0.10482848f, 0.07142857f};
// Entries 0, 1 and 15 take no sample, which leaves 13 distances for a table of 16.
static_assert(std::size(kFalloffSampleDistances) == kLightFalloffTableSize - 3);

// A plain pointer without locking, so it is set and called on the main thread; null means no
// provider is installed.
LightFalloffTableProvider s_FalloffTableProvider = nullptr;

Matrix4x4f AttenuationScale(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(x, y, z));
    return matrix;
}

// Returns a x b, so on a column vector b acts first; the matrix chains below read right to left
// from worldToLocal.
Matrix4x4f AttenuationMultiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result.MultiplyBy(b);
    return result;
}
} // namespace

// The fade factor is 1 at the start and 0 at x = 1, so the curve has no jump at either end. At x =
// 0.82 the result is 1 / 21.5 x 0.5, about 0.023.
float LightAttenuateNormalized(float x)
{
    const float attenuation = 1.0f / (1.0f + 25.0f * x);
    if (x < kAttenuationFadeStart)
        return attenuation;
    if (x > 1.0f)
        return 0.0f;
    return attenuation * ((x - kAttenuationFadeStart) / kAttenuationFadeDivisor + 1.0f);
}

// A squared distance of 4 with a squared range of 100 gives 1 / (1 + 1) = 0.5. The squared ranges
// are divisors and must not be 0.
void LightAttenuateSquared4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (1.0f + 25.0f * squaredDistances[i] / squaredRanges[i]);
}

void FillLightFalloffTable(float table[kLightFalloffTableSize])
{
    table[0] = 0.0f;
    table[1] = 0.0f;
    for (size_t i = 0; i < std::size(kFalloffSampleDistances); ++i)
    {
        const float d = kFalloffSampleDistances[i];
        // The curve takes squared distances, hence d * d: d = 0.25 gives 1 / (1 + 25 x 0.0625),
        // about 0.39, in entry 8. The largest d squared is about 0.46, so no sample reaches the
        // fade.
        table[i + 2] = LightAttenuateNormalized(d * d);
    }
}

SharedLightData::KorvaInputLightFalloffTable::KorvaInputLightFalloffTable(MemLabelId label)
    : ThreadSharedObject<KorvaInputLightFalloffTable>(label)
{
    // Fills all 16 entries first because FillLightFalloffTable does not write entry 15, which
    // therefore stays 1.
    std::fill(std::begin(m_Table), std::end(m_Table), 1.0f);
    FillLightFalloffTable(m_Table);
}

void SetLightFalloffTableProvider(LightFalloffTableProvider provider)
{
    s_FalloffTableProvider = provider;
}

void RefreshLightFalloffReference(SharedLightData& light)
{
    if (s_FalloffTableProvider == nullptr)
        return;
    // The provider's reference is already counted for the caller, so it moves into the record
    // without another AddRef. It is taken before the old one is released, so a table that is both
    // old and new cannot drop to zero in between.
    SharedLightData::KorvaInputLightFalloffTable* table = s_FalloffTableProvider();
    if (light.falloffTable != nullptr)
        light.falloffTable->Release();
    light.falloffTable = table;
}

// Intensity 1 on a 2 x 1 light gives sqrt(199) x 2 x 0.5, about 14.1.
float ComputeAreaLightRange(float intensity, const Vector2f& size)
{
    const float squared = intensity / 0.005f - 1.0f;
    return squared > 0.0f ? std::sqrt(squared) * std::max(size.x, size.y) * 0.5f : 0.0f;
}

bool IsLightGeometryValid(const SharedLightData& light)
{
    const LightSettings& s = light.settings;
    if (s.m_Type == kLightPoint)
        return s.m_Range >= 1e-8f;
    if (s.m_Type == kLightSpot)
        return s.m_Range >= 0.001f && s.m_SpotAngle >= 0.001f;
    return true;
}

// Area lights count as baked whatever their bake mode says. A mixed light in a mixed mode other
// than 1 stays in category 0 and is culled like a realtime light.
int GetLightBakeCategory(const SharedLightData& light)
{
    if (light.settings.m_Type == kLightArea)
        return 2;
    const LightmapBakeMode mode = light.GetLightmapBakeMode();
    if (mode.lightmapBakeType == kLightBakeBaked)
        return 2;
    if (mode.lightmapBakeType == kLightBakeMixed && mode.mixedLightingMode == 1)
        return 1;
    return 0;
}

// Reads finalColor, areaRange and the matrices, so these must be current before the call. The
// colour is written for every type, even an unknown one.
void ComputeVertexLightRecord(SharedLightData& light, int colorSpace)
{
    VertexLightRecord& record = light.vertexLight;
    const LightSettings& s = light.settings;
    record.color = Vector4f(light.finalColor.r, light.finalColor.g, light.finalColor.b, light.finalColor.a);
    if (colorSpace == 0)
    {
        record.color.x = LightLinearToGamma(record.color.x);
        record.color.y = LightLinearToGamma(record.color.y);
        record.color.z = LightLinearToGamma(record.color.z);
    }
    const Vector3f position = light.localToWorld.GetPosition();
    const Vector3f forward = light.localToWorld.GetAxisZ();
    const float rangeAttenuation = s.m_Range > 0.0f ? 25.0f / (s.m_Range * s.m_Range) : 0.0f;
    switch (s.m_Type)
    {
    case kLightSpot:
        record.position = Vector4f(position, 1.0f);
        record.spotDirection = Vector4f(forward, 0.0f);
        record.range = s.m_Range;
        record.quadraticAttenuation = rangeAttenuation;
        record.spotAngle = s.m_SpotAngle;
        break;
    case kLightDirectional:
        // With w = 0 the position holds a direction, here the light's forward axis; point and spot
        // lights store a real position with w = 1.
        record.position = Vector4f(forward, 0.0f);
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.range = s.m_Range;
        record.quadraticAttenuation = 0.0f;
        record.spotAngle = -1.0f;
        break;
    case kLightPoint:
        record.position = Vector4f(position, 1.0f);
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.range = s.m_Range;
        record.quadraticAttenuation = rangeAttenuation;
        record.spotAngle = -1.0f;
        break;
    case kLightArea:
        // Area lights update only the range, colour and type; position, direction and attenuation
        // keep their earlier values.
        record.range = light.areaRange;
        break;
    default:
        KORVA_ERROR_OBJECT(light.ownerID, "Unsupported light type");
        // Returns before the type is stored, so the record keeps its previous type along with its
        // previous geometry.
        return;
    }
    record.type = s.m_Type;
}

// Point and spot lights divide by the range, which must not be 0; IsLightGeometryValid accepts no
// such range for these two types.
bool CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f* out)
{
    const LightSettings& s = light.settings;
    switch (s.m_Type)
    {
    case kLightPoint:
    {
        const float inverseRange = 1.0f / s.m_Range;
        *out = AttenuationMultiply(AttenuationScale(inverseRange, inverseRange, inverseRange), light.worldToLocal);
        return true;
    }
    case kLightSpot:
    {
        const float inverseRange = 1.0f / s.m_Range;
        Matrix4x4f projection = Matrix4x4f::identity;
        // Makes w = 2 z tan(half angle), so after the divide the cone's edge lies at 0.5 from the
        // axis. For a 90 degree spot the cotangent is 1, and a point with x = z gives x / 2z =
        // 0.5.
        projection.Get(3, 2) = 2.0f / light.cotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        *out = AttenuationMultiply(
            projection, AttenuationMultiply(AttenuationScale(inverseRange, inverseRange, inverseRange), light.worldToLocal));
        return true;
    }
    case kLightDirectional:
    {
        if (!light.hasCookie)
            return false;
        const float inverseSize = 1.0f / s.m_CookieSize;
        Matrix4x4f translate;
        // Moves the light's axis to the middle of the cookie: with size 10, x = -5..5 becomes
        // 0..1. The zero z scale drops the depth, as the cookie repeats unchanged along the
        // light's direction.
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        *out = AttenuationMultiply(translate,
                                   AttenuationMultiply(AttenuationScale(inverseSize, inverseSize, 0.0f), light.worldToLocal));
        return true;
    }
    default:
        return false;
    }
}
