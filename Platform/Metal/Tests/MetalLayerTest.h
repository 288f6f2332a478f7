// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of the layer's tests: the process's device, a command queue of it and, for tests that draw or
// dispatch, the library of the test file's shading source. Completions held by a test are let go after it.
#pragma once

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalRenderPipeline.h"

#include <gtest/gtest.h>

#include <string>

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

    Ref<Device> m_Device;
    Ref<CommandQueue> m_Queue;
    Ref<Library> m_Library;
};
} // namespace metal
