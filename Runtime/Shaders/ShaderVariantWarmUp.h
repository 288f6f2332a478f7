// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Warming shader variants up: every pass that matches a listed variant is applied with the variant's keywords
// and draws one zero-area triangle, so the driver prepares its programs before the first real use. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"

class Shader;
class DynamicVBO;
class GfxDevice;
class VertexFormat;
class VertexDeclaration;
struct DynamicVBOChunkHandle;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
class SubProgram;
} // namespace Glimstack

// No persistent class ID is fixed for variant collections; this one is Korva's own, outside the ranges other
// classes use.
inline constexpr int kShaderVariantCollectionClassID = 9603;

// A collection of shader variants to warm up. An object, so that the graphics settings' references to collections
// resolve through the instance-ID map; its stored form is the named object's (how a collection is filled from
// data or scripts is not settled), so collections are filled by code.
class ShaderVariantCollection : public NamedObject
{
public:
    explicit ShaderVariantCollection(MemLabelId label = kMemShader) : NamedObject(label) {}
    const Type* GetType() const override { return TypeOf<ShaderVariantCollection>(); }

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

/// The declaration of `format` (the warm-up's vertex layout) for the vertex channels a pass reads; null when the
/// device builds none. The mesh library, which owns vertex formats, installs it at graphics start-up; without one
/// warm-up draws carry no declaration.
using WarmUpVertexDeclarationFunction = VertexDeclaration* (*)(GfxDevice& device, VertexFormat* format, uint32_t channels);
void SetWarmUpVertexDeclarationFunction(WarmUpVertexDeclarationFunction function);
/// The declaration warm-up draws carry for a pass that reads `channels`: the warm-up layout's (a single 60-byte
/// stream of the first six channels), null before graphics start-up resolved it or installed the function.
VertexDeclaration* GetWarmUpVertexDeclaration(GfxDevice& device, uint32_t channels);

/// When the graphics settings exist, registers their preloaded collections' warm-up once on the callbacks the
/// player runs just before it loads the first scene.
void RegisterPreloadedShaderWarmUp();
void UnregisterPreloadedShaderWarmUp();
/// Graphics start-up of the graphics settings, when they exist: RegisterPreloadedShaderWarmUp, then the defines
/// of the running device's shader compiler platform (GraphicsSettings::SelectPlatformShaderDefines). The shader
/// class registers it on the end of engine graphics start-up; class clean-up calls UnregisterPreloadedShaderWarmUp.
void StartGraphicsSettingsShaders();
