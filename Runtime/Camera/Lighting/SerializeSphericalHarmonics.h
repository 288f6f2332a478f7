// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored form of a spherical-harmonics probe: "SphericalHarmonicsL2" with its 27 floats "sh[ 0]" .. "sh[26]",
// the same under every transfer kind (the render settings' ambient probe, the light probes' baked coefficients).
#pragma once

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

template <> struct SerializeTraits<SphericalHarmonicsL2>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("SphericalHarmonicsL2");
        return name;
    }
    template <class TransferFunction> static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], SphericalHarmonicsL2::kFieldNames[i]);
    }
};
