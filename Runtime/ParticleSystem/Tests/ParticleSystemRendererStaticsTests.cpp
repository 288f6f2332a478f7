// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/ParticleSystem/ParticleSystemRendererStatics.h"

namespace
{
// Stands in for the shader system's name registry: sequential identifiers in order of first request.
std::vector<std::string> s_Interned;

int32_t FakeRegistry(const char* name)
{
    for (size_t i = 0; i < s_Interned.size(); ++i)
    {
        if (s_Interned[i] == name)
            return static_cast<int32_t>(i);
    }
    s_Interned.push_back(name);
    return static_cast<int32_t>(s_Interned.size() - 1);
}

int ParticleSystemRendererStaticsIndexOf(const StaticVertexFormat* declaration)
{
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
    {
        if (GetStaticVertexFormat(i) == declaration)
            return i;
    }
    return -1;
}

FastPropertyName s_LateName;
} // namespace

TEST(ParticleSystemRendererStatics, VertexFormatsAreRegisteredSimpleBeforeLit)
{
    const ParticleSystemRendererStatics& statics = GetParticleSystemRendererStatics();
    EXPECT_EQ(statics.simpleVertexFormat.GetChannelMask(), 25u);
    EXPECT_EQ(statics.litVertexFormat.GetChannelMask(), 31u);
    const int simple = ParticleSystemRendererStaticsIndexOf(&statics.simpleVertexFormat);
    const int lit = ParticleSystemRendererStaticsIndexOf(&statics.litVertexFormat);
    ASSERT_GE(simple, 0);
    EXPECT_EQ(lit, simple + 1);
}

// The only test that installs a name registry, so the unit's names are still queued when it starts.
TEST(ParticleSystemRendererStatics, PropertyIdsAreMinusOneUntilTheShaderRegistryResolvesThem)
{
    const ParticleSystemRendererStatics& statics = GetParticleSystemRendererStatics();
    EXPECT_EQ(statics.uvShiftData.index, -1);
    EXPECT_EQ(statics.useMeshColors.index, -1);
    EXPECT_EQ(statics.instanceData.index, -1);
    EXPECT_GE(GetDeferredFastPropertyNameCount(), 3);

    s_Interned = {""}; // the registry holds the empty name first
    InstallFastPropertyNameResolver(&FakeRegistry);

    EXPECT_EQ(GetDeferredFastPropertyNameCount(), 0);
    EXPECT_EQ(statics.uvShiftData.index, FakeRegistry("korva_ParticleUVShiftData"));
    EXPECT_EQ(statics.useMeshColors.index, FakeRegistry("korva_ParticleUseMeshColors"));
    EXPECT_EQ(statics.instanceData.index, FakeRegistry("korva_ParticleInstanceData"));
    // Queued in declaration order, so resolved in that order.
    EXPECT_LT(statics.uvShiftData.index, statics.useMeshColors.index);
    EXPECT_LT(statics.useMeshColors.index, statics.instanceData.index);

    // Once the registry exists a name resolves at once.
    s_LateName.Init("_TintColor");
    EXPECT_EQ(s_LateName.index, FakeRegistry("_TintColor"));

    // After shutdown names queue again until the next start.
    RemoveFastPropertyNameResolver();
    s_LateName.index = -1;
    s_LateName.Init("_Color");
    EXPECT_EQ(s_LateName.index, -1);
    EXPECT_EQ(GetDeferredFastPropertyNameCount(), 1);
    InstallFastPropertyNameResolver(&FakeRegistry);
    EXPECT_EQ(s_LateName.index, FakeRegistry("_Color"));
    RemoveFastPropertyNameResolver();
}
