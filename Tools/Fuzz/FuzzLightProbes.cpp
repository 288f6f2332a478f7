// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a light probes asset's stored arrays (probe mesh, hull rays, probe sets, positions, the probe-set
// map, baked SH, baked occlusion with their four-slot lists) read through the binary read as loading reads them,
// then the load check. Data the check keeps is sampled as renderers sample it: points taken from the input walked
// from input hints (also out of range), SH of every mode, the occlusion mask and single-light occlusion, and
// single-probe samples. Nothing may read outside the arrays, whatever the indices say.
//
// Input: 16 bytes of sampling (four floats: a point's x, y, z and a hint), then the record.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/SerializeSphericalHarmonics.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr uint64_t kLightProbesFuzzBlockSize = 64;

// The asset's fields after its name, in stored order.
struct FuzzLightProbesRecord
{
    LightProbeData data;
    dynamic_array<SphericalHarmonicsL2> baked;
    dynamic_array<LightProbeOcclusion> occlusion;

    static const char* GetTypeString() { return "LightProbes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(baked, "m_BakedCoefficients");
        transfer.Transfer(occlusion, "m_BakedLightOcclusion");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size > (1 << 20))
        return 0;
    FuzzInput input(data, size);
    const float x = input.Take<float>(), y = input.Take<float>(), z = input.Take<float>();
    const int32_t hint = input.Take<int32_t>();
    std::vector<uint8_t> bytes(input.Rest(), input.Rest() + input.RestSize());
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kLightProbesFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kLightProbesFuzzBlockSize);
    FuzzLightProbesRecord record;
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(record, "Base");
    reader.GetStream().End();
    if (CheckLightProbeData(record.data, record.baked, record.occlusion) != nullptr || record.data.GetNumProbes() == 0)
        return 0;

    SceneLightingSnapshot snapshot;
    snapshot.probeData = &record.data;
    snapshot.bakedCoefficients = &record.baked;
    snapshot.bakedOcclusion = &record.occlusion;
    snapshot.realtimeCoefficients = record.baked.empty() ? nullptr : record.baked.data();
    snapshot.probeFlags = record.data.GetNumTetrahedra() > 0 ? 3 : 1;
    const Vector3f points[3] = {{x, y, z}, record.data.m_Positions[0], {-x, z, y}};
    for (const Vector3f& point : points)
    {
        LightProbeSample sample;
        if (!LightProbes::GetInterpolationWeights(snapshot, point, hint, sample))
            LightProbes::InitSingleProbeSample(hint, sample);
        for (int mode = kLightProbeModeBaked; mode <= kLightProbeModeBakedRealtime; ++mode)
        {
            SphericalHarmonicsL2 sh;
            LightProbes::InterpolateSH(snapshot, sample, static_cast<LightProbeMode>(mode), sh);
        }
        float mask[4];
        LightProbes::InterpolateOcclusionMask(snapshot, sample, mask);
        LightProbes::InterpolateLightOcclusion(snapshot, sample, hint & 7);
    }
    return 0;
}
