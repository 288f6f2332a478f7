// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Warming shader variants up: every pass that matches a listed variant is applied with the variant's keywords
// and draws one zero-area triangle, so the driver prepares its programs before the first real use. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"

class Shader;
class DynamicVBO;
struct DynamicVBOChunkHandle;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
class SubProgram;
} // namespace Glimstack

// What the warm-up reads of a collection of variants.
class ShaderVariantCollection
{
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0; // light-mode code 0..14
    };

    /// Warms the variants up once; later calls do nothing.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }

    std::map<PPtr<Shader>, std::vector<Variant>> m_Shaders;

private:
    bool m_WarmedUp = false;
};

// The draw parameters the warm-up hands to DynamicVBO::DrawChunk.
struct WarmUpDrawParams
{
    int32_t channels;      // the vertex channels the pass reads
    int32_t instanceCount; // 0: not instanced
};

using WarmUpPassFunction = void (*)(Shader& shader, Glimstack::Pass& pass, ShaderGlobalContext& context, DynamicVBO& vbo,
                                    DynamicVBOChunkHandle& chunk);
void WarmUpCollectionVariants(ShaderVariantCollection& collection, WarmUpPassFunction warmPass, DynamicVBO& vbo,
                              DynamicVBOChunkHandle& chunk);
void WarmUpPass(Shader& shader, Glimstack::Pass& pass, ShaderGlobalContext& context, DynamicVBO& vbo,
                DynamicVBOChunkHandle& chunk);
