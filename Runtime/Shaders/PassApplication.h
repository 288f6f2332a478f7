// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Applying a pass to the graphics device: variant choice with retries and the error-shader fallback, program
// binding, device states resolved from property values (cached per state key), grab passes, the multisample
// binding check, the built-in time values and the two hashes materials keep. Pass application runs on the
// thread that records rendering; grab textures and SetShaderTimeValues are main-thread only.
// A threadable device receives, per stage (six), the GPU program, its GpuProgramParameters and the packed values
// of GpuProgramParameters::PrepareValuesForBinding (local sheet: the material's, global: the context's); null
// for absent stages. Other devices (the device client) get SetShadersMainThread with the programs, their
// parameters and both sheets.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
class ShaderPropertySheet;
class Texture;
struct ShaderGlobalContext;
struct TexEnvValue;

namespace Glimstack
{
class Pass;
class SubProgram;
struct ShaderState;
} // namespace Glimstack

// Replaces device states chosen by the pass (render loops): mask bit 0 blend, 1 raster, 2 depth, 3 stencil and
// its reference.
struct RenderStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = 0;
    uint32_t mask = 0;
};

inline constexpr int kMaxVariantRetries = 10;

/// Makes sure the state has device states for `stateKey`; false when they existed already.
bool ResolveDeviceStates(Glimstack::ShaderState& state, int32_t stateKey, const ShaderPropertySheet* materialSheet,
                         const ShaderPropertySheet* globalSheet);
/// Builds the four device state descriptions from the property values (no device calls).
void BuildDeviceStateDescriptions(const Glimstack::ShaderState& state, const ShaderPropertySheet* materialSheet,
                                  const ShaderPropertySheet* globalSheet, GfxBlendState* blend, GfxDepthState* depth,
                                  GfxRasterState* raster, GfxStencilState* stencil);
/// Hash of the float values of `ids` (material, global, built-in, else 0); 0 for no ids.
int32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* materialSheet,
                        const ShaderPropertySheet* globalSheet);
/// Hash of the pass, the keyword set and the parameter values its variants read from the material sheet.
int32_t ComputePassVariantHash(Glimstack::Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* materialSheet);
/// The six stage variants for the context's keywords; after ten failed retries or an unsupported state the
/// error shader's first pass variants, and the shader is scheduled for repair. True without fallback.
bool ChooseSubPrograms(Glimstack::Pass& pass, Shader* shader, Glimstack::SubProgram* outVariants[6],
                       const ShaderKeywordSet& requested);

/// The binding of a texture to a sampler; a multisample mismatch logs its error and binds the default texture.
void CheckMultisampleBinding(const TexEnvValue& texture, int index, int sampler, bool samplerMultisampled,
                             GfxTextureBinding* out);

/// The built-in time vectors for time `t` (t < 0: the time manager's current time); marks the built-ins changed.
void SetShaderTimeValues(float t);

// What grab passes need from the render-texture pool and the camera; installed by the camera code.
struct GrabTextureRequest
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t volumeDepth = 1;
    int32_t dimension = 2;
    GraphicsFormat format = 0;
    bool sRGB = false;
    uint32_t flags = 0; // filled by the shader code: 130, 1154 (sRGB), 134 / 1158 (other than the default format)
};

class GrabPassServices
{
public:
    virtual ~GrabPassServices() = default;
    virtual bool HasCurrentCamera() = 0;
    /// Size, format and sRGB flag of the active render texture, or of the camera's pixel rectangle on screen.
    virtual GrabTextureRequest DescribeGrabTexture() = 0;
    /// A temporary render texture ("GrabPass Temp", bilinear, not flipped), or null.
    virtual Texture* GetTemporaryTexture(const GrabTextureRequest& request) = 0;
    virtual void ReleaseTemporaryTexture(Texture* texture) = 0;
    /// Copies the grab rectangle of the active target into the texture.
    virtual void GrabPixels(Texture* texture) = 0;
};
void SetGrabPassServices(GrabPassServices* services);
/// 130, with bit 10 (1154) for sRGB and bit 2 (134, 1158) when the format is not the device's default.
uint32_t ComputeGrabTextureFlags(bool sRGB, bool nonDefaultFormat);
/// Grabs for the pass now (immediate form) and sets the texture in the global sheet.
void GrabForPass(const Glimstack::Pass& pass, ShaderPropertySheet& globalSheet);
/// End of a camera: every grab texture goes back to the pool.
void ReleaseGrabTextures();
/// Render-buffer shut-down: forgets the grab textures without releasing them.
void ForgetGrabTextures();

// A render loop's grab textures prepared ahead of drawing.
class GrabPassCache
{
public:
    struct Record
    {
        Texture* texture = nullptr;
        uint8_t state = 0; // bit 0 unnamed, bit 1 grabbed or reused
    };
    /// Gets the texture for the pass's grab name without copying; false without services, camera or texture.
    bool PrepareGrabTexture(const Glimstack::Pass& pass, ShaderPropertySheet& mainGlobalSheet);
    /// The cached form of pass application: grabs unless the record is named and grabbed, then sets the texture.
    void Apply(const Glimstack::Pass& pass, ShaderPropertySheet& globalSheet);
    const Record* Find(int32_t name) const;

private:
    std::map<int32_t, Record> m_Records;
};
