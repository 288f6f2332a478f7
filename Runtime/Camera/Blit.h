// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Blits: one full-target quad drawn with a material into a render texture or the back buffer. A plain copy uses
// the built-in copy materials (created on first use from the shaders the script mapper knows, cached until
// ClearBlitMaterials); the material forms draw the passes the caller names. Every blit puts the device matrices
// and wireframe back; the active render target stays as the blit left it. No stereo device exists in this
// system, so blits always draw one eye. Main thread.
#pragma once

#include <cstdint>

class Material;
class RenderTexture;
class Texture;
struct ScriptBlitFunctions;
struct ShaderGlobalContext;
struct Vector2f;

// Blit flags.
enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1, // make the destination active (else only when the active target needs it)
    kBlitBindMainTexture = 2, // bind the source as "_MainTex" (set automatically when the material has it)
    kBlitKeepViewport = 4,    // setting the target keeps the viewport
};

// Built-in blit materials by kind.
enum BlitMaterialKind : int
{
    kBlitCopy = 0,
    kBlitTexArraySlice = 1,
    kBlitCopyDepth = 2,
    kBlitConvertTexture = 3,
    kBlitToDepth = 4,
    kBlitToDepthMSAA = 5,
    kBlitTexArraySliceToDepth = 6,
    kBlitTexArraySliceToDepthMSAA = 7,
    kBlitMaterialKindCount = 8,
};

/// The cached material of the kind, made on first use; null (with the error "Unable to blit. Shader is not yet
/// initialized!") while the kind's shader cannot be found.
Material* GetBlitMaterial(int kind);
/// Forgets the cached materials (engine clean-up; the objects themselves belong to the object model).
void ClearBlitMaterials();

/// Copies `source` into `destination` (null: the back buffer) with the copy material (the depth copy for depth
/// render textures). A null source with a destination grabs the back buffer (the current camera's rectangle);
/// source equal to destination does nothing.
void BlitTexture(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice, const Vector2f& scale,
                 const Vector2f& offset, uint32_t flags);
/// Draws the material's pass (-1: all passes of its first subshader) over the destination.
void BlitTextureWithMaterial(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice,
                             Material& material, int pass, uint32_t flags, int cubeFace, const Vector2f& scale,
                             const Vector2f& offset);
/// One quad per pass with one texture coordinate per offset; the material's "_MainTex" is empty afterwards.
void BlitMultiTap(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice, Material& material,
                  int offsetCount, const Vector2f* offsets, int cubeFace);

/// The script blits (Graphics.Blit, the material blit, the multi-tap blit) over the functions above.
const ScriptBlitFunctions& GetScriptBlits();
