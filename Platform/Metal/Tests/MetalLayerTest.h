// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of the layer's tests: the process's device, a command queue of it and, for tests that draw or
// dispatch, the library of the test file's shading source. Completions held by a test are let go after it.
#pragma once

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalRenderPipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace metal
{
class MetalLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = Device::CreateSystemDefaultDevice();
        ASSERT_TRUE(m_Device) << "no Vulkan device: see the log for what is missing";
        m_Queue = m_Device->NewCommandQueue();
    }
    void TearDown() override { SetCompletionsHeld(false); }

    /// Compiles `source` into m_Library; a compile error fails the test (call it through ASSERT_NO_FATAL_FAILURE).
    void CompileLibrary(const char* source)
    {
        std::string error;
        m_Library = NewLibraryWithSource(*m_Device, source, CompileOptions(), &error);
        ASSERT_TRUE(m_Library) << error;
    }

    /// A pipeline descriptor of the library's functions `vertex` and `fragment` drawing into one RGBA8 target.
    RenderPipelineDescriptor PipelineDescriptor(const char* vertex, const char* fragment) const
    {
        RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = m_Library->NewFunctionWithName(vertex);
        descriptor.fragmentFunction = m_Library->NewFunctionWithName(fragment);
        descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
        return descriptor;
    }

    /// Copies level 0 of `texture` (texels of T) into a buffer at the end of `buffer`, commits it, waits and
    /// returns the texels, rows top first.
    template <typename T> std::vector<T> ReadBack(CommandBuffer& buffer, Texture* texture)
    {
        const TextureDescriptor& descriptor = texture->Descriptor();
        const size_t count = static_cast<size_t>(descriptor.width) * descriptor.height;
        Ref<Buffer> readback = m_Device->NewBuffer(count * sizeof(T), StorageMode::Shared);
        Ref<BlitCommandEncoder> blit = buffer.MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture, 0, 0, readback.Get(), 0, descriptor.width * sizeof(T));
        blit->EndEncoding();
        buffer.Commit();
        buffer.WaitUntilCompleted();
        std::vector<T> texels(count);
        std::memcpy(texels.data(), readback->Contents(), count * sizeof(T));
        return texels;
    }

    Ref<Device> m_Device;
    Ref<CommandQueue> m_Queue;
    Ref<Library> m_Library;
};
} // namespace metal
