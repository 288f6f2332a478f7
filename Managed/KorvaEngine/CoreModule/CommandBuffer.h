// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Rendering.CommandBuffer: a reference class holding one native rendering command buffer through
// `m_Ptr`. Script code records commands (temporary render textures, global values, clears, render targets, blits)
// and attaches the buffer to a camera's rendering event (KorvaEngine.Rendering.CameraEvent). Dispose, or the
// finalizer of a buffer never disposed, drops the script's reference; cameras keep their own. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct CoreModuleClasses;
struct Material;
struct Mesh;
struct Renderer;

/// KorvaEngine.Rendering.RenderTargetIdentifier: a render texture named by a built-in type (1 the active target,
/// 2 the camera's target, 3 its depth texture ...) or by the property id of a temporary of the buffer.
struct RenderTargetIdentifier
{
    int32_t m_Type;   // BuiltinRenderTextureType; 0 with a name id: a temporary
    int32_t m_NameID; // property id of a temporary, -1 otherwise

    void ConstructBuiltin(int32_t type) { m_Type = type, m_NameID = -1; }
    void ConstructNameID(int32_t nameID) { m_Type = 0, m_NameID = nameID; }
};
static_assert(sizeof(RenderTargetIdentifier) == 8);

struct CommandBuffer : VelmirObject
{
    void* m_Ptr; // the native buffer; zero once disposed

    /// The constructor's body: a new, empty native buffer.
    void Construct();
    /// Drops the native buffer; nothing when already disposed.
    void Dispose();
    static void Finalize(VelmirObject* object);

    VelmirString* get_name();
    void set_name(VelmirString* value);
    int32_t get_sizeInBytes();
    void Clear();
    /// A temporary render texture named by the property id until ReleaseTemporaryRT or the end of the execution;
    /// -1 for a size takes the camera's. `depthBuffer` 0, 16 or 24.
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, Vector4 value);
    void SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    void SetRenderTarget(RenderTargetIdentifier target);
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination);
    /// Draws the renderer with the material when the buffer runs: `submeshIndex` relative to the renderer's first,
    /// `shaderPass` -1 for every pass. A null renderer or material raises ArgumentNullException.
    void DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex, int32_t shaderPass);
    /// Draws the mesh's submesh with the matrix and material when the buffer runs; `shaderPass` -1 for every pass.
    /// A null mesh or material raises ArgumentNullException.
    void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass);
};
VELMIR_ASSERT_OFFSET(CommandBuffer, m_Ptr, 16)

/// Registers KorvaEngine.Rendering.CommandBuffer, RenderTargetIdentifier, CameraEvent and
/// BuiltinRenderTextureType, and the camera's command-buffer members; after the camera and rendering classes.
void RegisterCommandBufferClasses(VelmirImage* image, CoreModuleClasses& c);
} // namespace KorvaEngine
