// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ParticleSystem/ParticleSystemRendererStatics.h"

namespace
{
ParticleSystemRendererStatics s_ParticleSystemRendererStatics;
}

ParticleSystemRendererStatics::ParticleSystemRendererStatics()
{
    // Each identifier reads -1 until its name is resolved.
    uvShiftData.index = -1;
    // The -1 has to be in place before Init, because Init resolves at once when a name registry is
    // already installed, and writing -1 afterwards would wipe the identifier it had just stored.
    uvShiftData.Init("korva_ParticleUVShiftData");
    useMeshColors.index = -1;
    useMeshColors.Init("korva_ParticleUseMeshColors");
    instanceData.index = -1;
    instanceData.Init("korva_ParticleInstanceData");
}

const ParticleSystemRendererStatics& GetParticleSystemRendererStatics()
{
    return s_ParticleSystemRendererStatics;
}
