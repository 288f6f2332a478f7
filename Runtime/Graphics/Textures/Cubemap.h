// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The cube map asset (class ID 89): a Texture2D whose CPU data holds six square faces of equal size, each with
// its mip chain, in face order 0 to 5, plus the six source textures it was built from (references only, kept for
// the editor side of the data). Faces are square; non-power-of-two faces need full NPOT support, or restricted
// support without mips. Main thread, like every texture.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;

inline constexpr int kCubemapClassID = 89;
inline constexpr int kCubemapFaceCount = 6;

class Cubemap : public Texture2D
{
public:
    explicit Cubemap(MemLabelId label);
    const Type* GetType() const override { return TypeOf<Cubemap>(); }

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return kTexDimCUBE; }
    int GetElementCount() const { return kCubemapFaceCount; }

    /// Square faces only ("Cubemap faces must be square"), NPOT only where the device allows it ("NPOT Cubemaps
    /// are not supported"); always six images whatever `imageCount` says.
    bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                     void* nativeTexture = nullptr, int nativeDimension = 2) override;
    /// Uploads the six faces; logs "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6" without six square
    /// faces.
    void UploadTexture(bool ignored = false) override;
    /// The cube's part of a streamed upload: all six complete chains are read; a mip skip is applied after the
    /// read by dropping each face's top levels, for which room is read behind the data. Wraps become clamp.
    void FillUploadRequest(TextureStreamedUpload& request, int skipMips) override;
    /// Regenerates every face's mips; compressed data is refused with a message and left as it is.
    void RebuildMipMap() override;

    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

/// The six faces to the device; crunched data (upload flag 4) is decoded first and uploaded without flag 1.
/// False when decoding failed.
bool UploadCubemapFaces(TextureID texture, const uint8_t* pixels, int size, int faceSize, int width, int height, int mipCount,
                        TextureFormat format, int sRGB, uint32_t uploadFlags, GfxDevice& device);

void RegisterCubemapClass();
