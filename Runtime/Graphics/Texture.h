// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The abstract base of every texture asset (class ID 27): what the shader system reads of a texture when it
// binds one to a property or a compute kernel. Sampler settings, streamed data and serialization belong to the
// concrete texture classes. Main thread, like every asset.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture : public NamedObject
{
public:
    explicit Texture(MemLabelId label);
    ~Texture() override;
    const Type* GetType() const override { return TypeOf<Texture>(); }

    /// The device texture the shader system binds (render textures answer their current surface's ID).
    virtual TextureID GetTextureID() const { return m_TexID; }
    /// TextureDimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    virtual int GetDimension() const = 0;
    virtual int GetStereoUsage() const { return 0; }
    /// 1 when bound as a multisampled texture.
    virtual int IsBoundMultisampled() const { return 0; }
    /// A memoryless texture has no storage a shader can read; it binds as no texture.
    virtual bool IsMemoryless() const { return false; }
    /// True when shaders may write it (random-write targets of compute kernels).
    virtual bool IsRandomWriteEnabled() const { return m_RandomWrite; }
    virtual int GetGPUWidth() const = 0;
    virtual int GetGPUHeight() const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetMipmapCount() const { return 1; }

    /// The decode vector of this texture for the active colour space (see GetTextureDecodeValues).
    void GetDecodeValues(float out[4]) const;

    TextureID m_TexID;
    float m_TexelSizeX = 1.0f; // negative for a vertically flipped image
    float m_TexelSizeY = 1.0f;
    int m_LightmapFormat = 0; // usage mode of the decode values
    int m_ColorSpace = 0;     // 1: the texture holds sRGB colours
    bool m_RandomWrite = false;
};

/// Registers the classes of korva_shaders with the type registry: Texture (abstract, 27), Shader (48), Material
/// (21) and ScriptMapper (94).
void RegisterShaderClasses();
