// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes KorvaEngine.GL and KorvaEngine.Graphics: immediate geometry, the matrix
// stacks, clears, render-target selection, DrawMeshNow and the instancing limit. Argument errors become managed
// ArgumentExceptions; device misuse is logged. Mesh and camera services reach these functions through hooks their
// libraries install; render-target activation goes to the texture library below (RenderTextureBindings.h). Main
// thread (script calls).
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class ComputeBuffer;
class GfxDevice;
class Material;
class Texture;
struct ScriptingRenderBuffer;
struct Vector2f;

// The material pass of the last SetPass as immediate drawing reads it: whether its material still exists and the
// vertex channels of the pass (-1 when the last SetPass failed). RegisterGraphicsBindings installs the query that
// reads Material::SetPass's record (GetCurrentSetPassState); tests may install their own.
struct ImmediatePassState
{
    bool hasMaterial = false;
    int32_t channels = -1;
};
using ImmediatePassStateQuery = ImmediatePassState (*)();
void SetImmediatePassStateQuery(ImmediatePassStateQuery query);

/// The mesh library's immediate draw of a submesh (every submesh for -1) with the given channels, at the device's
/// current world matrix. `mesh` is the native Mesh object.
using DrawMeshNowFunction = void (*)(void* mesh, int submesh, int32_t channels);
void SetDrawMeshNowFunction(DrawMeshNowFunction function);
/// The camera code: the world-to-camera matrix of the camera being rendered; false when none is.
using CurrentCameraViewQuery = bool (*)(Matrix4x4f* outWorldToCamera);
void SetCurrentCameraViewQuery(CurrentCameraViewQuery query);

// The render loops' blits, installed by the camera code. `destination` is a render texture or null for the back
// buffer; `slice` -1 blits every slice of a 2D array source. Without them the script blits draw nothing.
struct ScriptBlitFunctions
{
    /// The default blit material (the depth variant for depth sources), all passes; nothing when source and
    /// destination are the same texture.
    void (*blit)(Texture* source, Texture* destination, int slice, const Vector2f& scale, const Vector2f& offset);
    /// A material pass (-1: every pass); `source` may be null.
    void (*blitWithMaterial)(Texture* source, Texture* destination, int slice, Material& material, int pass, bool setRenderTarget,
                             const Vector2f& scale, const Vector2f& offset);
    /// One pass per tap offset with the material.
    void (*blitMultiTap)(Texture* source, Texture* destination, int slice, Material& material, const Vector2f* offsets,
                         int offsetCount);
};
/// The record is kept by address and must outlive its installation; null removes it. Main thread, at start-up.
void SetScriptBlitFunctions(const ScriptBlitFunctions* functions);

/// The GfxPrimitiveType of a GL.Begin mode (1 lines, 2 line strip, 4 triangles, 5 strip, 7 quads); -1 otherwise.
int GLModeToPrimitive(int mode);
/// The message of the first render-target rule `colors` and `depth` break, or null when they are valid.
const char* ValidateScriptRenderTargets(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth);
/// Takes the surfaces' pending load and store actions into `setup` and resets them on the surfaces. False, with
/// the memoryless message formatted into `message`, when a memoryless surface would be loaded or stored.
bool TakeScriptRenderTargetActions(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth,
                                   RenderTargetSetup& setup, char* message, int messageSize);

// The native functions, callable directly from engine code and tests.
void GLPushMatrix();
void GLPopMatrix();
void GLLoadOrtho();
void GLLoadIdentity();
void GLLoadProjectionMatrix(const Matrix4x4f& matrix);
void GLGetGPUProjectionMatrix(const Matrix4x4f& matrix, bool renderIntoTexture, Matrix4x4f* out);
void GLClear(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth);
/// False (logged) when no usable pass was set.
bool GraphicsDrawMeshNow(void* mesh, int submesh, const Matrix4x4f& matrix);
int GraphicsGetMaxDrawMeshInstanceCount();
/// The slice the script blits pass for a source: -1 (every slice) for a 2D array texture, else 0.
int ScriptBlitSlice(const Texture* source);
void GraphicsBlit(Texture* source, Texture* destination);
void GraphicsBlitMaterial(Texture* source, Texture* destination, Material& material, int pass, bool setRenderTarget);
void GraphicsBlitMultiTap(Texture* source, Texture* destination, Material& material, const Vector2f* offsets, int offsetCount);
/// Draws the active pass with vertex and instance counts read by the GPU from `arguments` at `argumentsOffset`;
/// false (logged) when the device cannot, the buffer has no GPU buffer or quads would need emulation.
bool GraphicsDrawProceduralIndirect(int topology, const ComputeBuffer* arguments, uint32_t argumentsOffset);
/// Unless `preserveCounterValue`, an append or counter buffer's counter is set to 0; then the buffer (its
/// ComputeBufferID, 0 without a GPU buffer) becomes random-write target `index` (the device refuses indices
/// past its slots).
void GraphicsSetRandomWriteTargetBuffer(int index, ComputeBuffer& buffer, bool preserveCounterValue);

/// Registers the KorvaEngine.GL and KorvaEngine.Graphics bindings (a binding family of RegisterAllBindings) and
/// installs the immediate pass-state query over Material::SetPass. Main thread, at start-up.
void RegisterGraphicsBindings();
