// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pieces the effect shader sources are made of (EffectShaders.h): a shader's properties and GLSL passes, the
// quad every blit draws and the head of every fragment stage. Internal to the data builder; plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"

struct EffectShaderProperty
{
    const char* name;
    int32_t type;
    float value[4];
    bool volume = false; // a 3D texture
};

struct EffectShaderDefinition
{
    std::vector<EffectShaderProperty> properties;
    std::vector<std::string> passes; // the GLSL of each pass, in pass order
    bool alphaBlended = false;       // every pass blends its output over the target by its alpha
    std::vector<int> blendedPasses;  // passes that blend by their alpha when the others do not
};

// The vertex stage of a blit's full-target quad (its coordinates in vs_TexCoord) and the start of a fragment stage
// reading "_MainTex" at vs_TexCoord into fragColor, with TexelSize() the size of one source texel.
extern const char kEffectBlitVertex[];
extern const char kEffectFragmentHead[];

inline const EffectShaderProperty kEffectMainTexture{"_MainTex", kSerializedPropTexture, {}};

/// A whole blit pass from the body of its fragment stage (uniforms and main after the head).
std::string EffectBlitPass(const std::string& fragmentMain);

/// The definitions of the colour, contrast and stylising effects' shaders (StylisingEffectShaders.cpp); false for
/// a name that is none of them. `out` arrives holding "_MainTex" only.
bool FindStylisingEffectShader(const std::string& name, EffectShaderDefinition& out);

/// The definitions of the depth-reading effects' shaders (DepthEffectShaders.cpp); false for a name that is none
/// of them. `out` arrives holding "_MainTex" only.
bool FindDepthEffectShader(const std::string& name, EffectShaderDefinition& out);

/// The definitions of the high-dynamic-range and camera-motion effects' shaders (HdrEffectShaders.cpp); false for
/// a name that is none of them. `out` arrives holding "_MainTex" only.
bool FindHdrEffectShader(const std::string& name, EffectShaderDefinition& out);
