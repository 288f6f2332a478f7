// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The output texture adapters the GI kit writes a system's solved lighting through: an updater that describes the
// system's rectangle inside an atlas texture's CPU pixels (format code, row pitch, destination, size, colour
// space, output type) and the texture that owns it. Both are allocated through the kit's allocator; the system
// object that holds the texture releases it, which releases the updater. Created and released on the main
// thread; the fields never change, so any kit thread may read them.
#pragma once

#include "Platform/GIKit/KitTypes.h"

class KorvaGPUTextureUpdater final : public gikit::IGpuTextureUpdater
{
public:
    /// Null only when the kit's allocator fails. Main thread.
    static KorvaGPUTextureUpdater* Create(int32_t formatCode, int32_t rowPitch, void* destination, int32_t width, int32_t height,
                                          int32_t colorSpace, int32_t outputType);

    void Release() override;
    void* GetTextureData() override { return m_Destination; }
    int32_t GetRowPitch() override { return m_RowPitch; }
    int32_t GetDepthPitch() override { return 0; }
    bool Lock() override { return true; }
    void Unlock() override {}
    void BeginCommit() override {}
    void EndCommit() override {}
    void Invalidate() override {}
    bool IsFormatCompatible(int32_t formatCode) override { return formatCode == m_FormatCode; }

    int32_t GetFormatCode() const { return m_FormatCode; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputType() const { return m_OutputType; }

private:
    KorvaGPUTextureUpdater() = default;
    ~KorvaGPUTextureUpdater() override = default;

    int32_t m_FormatCode = 0; // 11 RGB9E5 irradiance, 3 RGBA8
    int32_t m_RowPitch = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Destination = nullptr; // first texel of the system's rectangle; not owned
    int32_t m_ColorSpace = -1;
    int32_t m_OutputType = 0; // 0 irradiance, 1 directionality
};

class KorvaGPUTexture final : public gikit::IGpuTexture
{
public:
    /// Takes ownership of `updater`; null for a null updater, or when the allocator fails (the caller then still
    /// owns the updater). Main thread.
    static KorvaGPUTexture* Create(KorvaGPUTextureUpdater* updater);

    /// Releases the updater, then frees itself.
    void Release() override;
    gikit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    KorvaGPUTexture() = default;
    ~KorvaGPUTexture() override = default;

    KorvaGPUTextureUpdater* m_Updater = nullptr; // owned
};
