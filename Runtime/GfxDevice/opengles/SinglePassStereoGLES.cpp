// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES device as the stereo implementation of its stereo block: the two 1088-byte stereo blocks and the
// eye-index buffers live in the device's constant-buffer list under their property names, and a buffer that shaders
// declare (the stereo globals, the eye index) binds the variant of the eye being drawn.
#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
uint64_t ConstantBufferKey(int32_t name, int size)
{
    return static_cast<uint32_t>(name) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32);
}
} // namespace

void GfxDeviceGLES::RegisterStereoConstantBlock(int slot, int32_t name, int size, const void* data)
{
    // An unresolved name (-1) would make every stereo buffer of one size the same buffer.
    if (slot < 0 || slot >= kStereoSlotCount || name < 0 || size <= 0)
        return;
    m_StereoBufferIndices[slot] = FindOrCreateConstantBuffer(ConstantBufferKey(name, size), data, static_cast<size_t>(size));
}

void GfxDeviceGLES::UploadStereoBlock(int block, const void* data)
{
    if (block >= 0 && block < kStereoSlotCount)
        WriteConstantBuffer(m_StereoBufferIndices[block], 0, data, kStereoBlockSize);
}

void GfxDeviceGLES::UploadStereoMatrix(int block, uint32_t offset, const Matrix4x4f& matrix)
{
    if (block >= 0 && block < kStereoSlotCount)
        WriteConstantBuffer(m_StereoBufferIndices[block], offset, matrix.m_Data, sizeof(matrix.m_Data));
}

void GfxDeviceGLES::UploadStereoVector(int block, uint32_t offset, const float vector[4])
{
    if (block >= 0 && block < kStereoSlotCount)
        WriteConstantBuffer(m_StereoBufferIndices[block], offset, vector, 16);
}

void GfxDeviceGLES::RegisterStereoConstantBuffer(int32_t leftName, int32_t rightName, int32_t sharedName, int size)
{
    if (leftName < 0 || rightName < 0 || sharedName < 0 || size <= 0)
        return;
    const int left = FindOrCreateConstantBuffer(ConstantBufferKey(leftName, size), nullptr, 0);
    const int right = FindOrCreateConstantBuffer(ConstantBufferKey(rightName, size), nullptr, 0);
    const int shared = FindOrCreateConstantBuffer(ConstantBufferKey(sharedName, size), nullptr, 0);
    m_ConstantBuffers[static_cast<size_t>(shared)].variants[0] = left;
    m_ConstantBuffers[static_cast<size_t>(shared)].variants[1] = right;
}

void GfxDeviceGLES::SetBothStereoScissorRects(const RectInt rects[2])
{
    // The eyes' rectangles are applied as each eye is drawn; the test itself has to be on.
    (void)rects;
    EnableScissorForStereo(true);
}

void GfxDeviceGLES::UpdateConstantBuffersForDraw(int eye, bool skipSharedVariants)
{
    const bool perEye = eye == 0 || eye == 1;
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
    {
        const ConstantBufferGLES& listed = m_ConstantBuffers[i];
        size_t used = i;
        if (perEye)
        {
            // Switching eyes within a draw only changes buffers whose variants differ (the eye indices).
            if (skipSharedVariants && listed.variants[0] == listed.variants[1])
                continue;
            if (listed.variants[eye] >= 0)
                used = static_cast<size_t>(listed.variants[eye]);
        }
        ConstantBufferGLES& buffer = m_ConstantBuffers[used];
        if (buffer.dirty)
        {
            if (buffer.buffer->IsBusy())
            {
                buffer.buffer->Release();
                buffer.buffer = BufferManagerGLES::Get().Acquire(buffer.data.size(), kDataBufferConstant, false);
            }
            buffer.buffer->Upload(0, buffer.data.size(), buffer.data.data());
            buffer.dirty = false;
        }
        const int binding = m_ConstantBuffers[i].binding;
        if (binding < 0)
            continue;
        m_Api.BindUniformBuffer(binding, buffer.buffer->GetName());
        // The draw marks the listed buffers used; a variant standing in for one is marked here.
        if (used != i)
            buffer.buffer->MarkUsed();
    }
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    const Matrix4x4f* matrices = m_BuiltinParamValues.matrices;
    m_Stereo.UploadMonoViewMatrices(matrices[kShaderMatView], matrices[kShaderMatInvView], matrices[kShaderMatViewProj]);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_Stereo.UploadMonoProjection(m_BuiltinParamValues.matrices[kShaderMatProj]);
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_Stereo.UploadMonoViewProjection(m_BuiltinParamValues.matrices[kShaderMatViewProj]);
}
