// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>

// Clears the vector and matrix arrays before setting x of vector slots 8 to 15, because the memset
// would wipe those ones.
BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    std::memset(vectors, 0, sizeof(vectors));
    std::memset(static_cast<void*>(matrices), 0, sizeof(matrices));
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i][0] = 1.0f;
    for (TexEnvValue& texEnv : texEnvs)
        texEnv = TexEnvValue();
}
