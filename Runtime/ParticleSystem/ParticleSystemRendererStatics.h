// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The static rendering data particle drawing names, declared before `main` by the particle renderer's unit.
#pragma once

#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/StaticVertexFormat.h"

// Construction order is the order of declaration: the two vertex formats, then the three property names.
struct ParticleSystemRendererStatics
{
    static constexpr uint32_t kSimpleChannels = 0x19; // position, colour, first texture coordinate
    static constexpr uint32_t kLitChannels = 0x1F;    // position, normal, tangent, colour, first texture coordinate

    ParticleSystemRendererStatics();

    StaticVertexFormat simpleVertexFormat{kSimpleChannels};
    StaticVertexFormat litVertexFormat{kLitChannels};
    FastPropertyName uvShiftData;
    FastPropertyName useMeshColors;
    FastPropertyName instanceData;
};

/// The unit's statics, set up before `main`; read-only afterwards; any thread.
const ParticleSystemRendererStatics& GetParticleSystemRendererStatics();
