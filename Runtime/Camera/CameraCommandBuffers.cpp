// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's command buffers: attaching them to rendering events and running an event's buffers.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

// Attaches command buffers to a camera's rendering events, detaches and counts them, and runs
// those of one event. Each method forwards to m_RenderEvents, which must exist before the first
// call; InvokeRenderEvent passes it, with the caller's shader context, to ExecuteCommandBuffers.
void Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_RenderEvents->AddCommandBuffer(event, buffer, -1);
}

void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_RenderEvents->RemoveCommandBuffer(event, buffer);
}

void Camera::RemoveCommandBuffers(int event)
{
    m_RenderEvents->ClearEvent(event);
}

void Camera::RemoveAllCommandBuffers()
{
    m_RenderEvents->ClearAll();
}

int Camera::GetCommandBufferCount() const
{
    return m_RenderEvents->CountCommandBuffers();
}

void Camera::InvokeRenderEvent(int event, ShaderGlobalContext& context)
{
    ExecuteCommandBuffers(*m_RenderEvents, event, -1, context);
}
