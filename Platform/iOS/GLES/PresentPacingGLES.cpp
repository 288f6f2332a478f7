// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GLES/PresentPacingGLES.h"

#include <GLES3/gl32.h>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"

void PresentPacingGLES::Presented(GLESApi& api)
{
    if (!GetGLESCaps().hasSyncObjects || api.gl.glFenceSync == nullptr || api.gl.glClientWaitSync == nullptr)
        return;
    void* fence = api.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence != nullptr)
        m_Fences.push_back(fence);
    while (static_cast<int>(m_Fences.size()) > kFramesInFlight)
    {
        // The flush bit sends the frame just fenced to the driver, so the wait cannot outlast the frames before it.
        api.gl.glClientWaitSync(m_Fences.front(), GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
        api.gl.glDeleteSync(m_Fences.front());
        m_Fences.pop_front();
    }
}
