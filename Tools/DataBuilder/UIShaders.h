// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas's shaders, made by code like the colour shader (ColourShader.h): "UI/Default" and "UI/DefaultETC1"
// as GLSL ES 3.00 programs that draw texture × vertex colour, optionally limited to the clip rectangle and cut
// where the stencil-clipped alpha vanishes. They are the global data's always-included shaders: the global
// managers' assets file holds them, its preload list loads them at start-up and the script mapper names them, so
// that the canvas finds its default materials' shaders by name. Main thread; the runtime must be started.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class SerializedAssetFileWriter;
class Shader;

inline constexpr char kUIDefaultShaderName[] = "UI/Default";
// The variant for textures whose alpha lives in a second texture ("_AlphaTex").
inline constexpr char kUIDefaultETC1ShaderName[] = "UI/DefaultETC1";
// The file the always-included shaders are written to, beside "globalgamemanagers".
inline constexpr char kGlobalManagerAssetsFileName[] = "globalgamemanagers.assets";
// The shader keyword that turns the clip rectangle test on.
inline constexpr char kUIClipRectKeyword[] = "KORVA_UI_CLIP_RECT";
// The shader keyword of stencil-writing copies that cut fragments without alpha.
inline constexpr char kUIStencilAlphaClipKeyword[] = "UI_STENCIL_ALPHA_CLIP";

/// Fills a UI shader's parsed form: the properties, one pass blending by source alpha without depth writes or
/// culling, depth test from "korva_GUIZTestMode", stencil and colour mask from the stencil properties, and the four
/// keyword variants (clip rectangle × alpha clip) of its vertex and fragment programs. `alphaTexture` makes
/// "UI/DefaultETC1" (alpha read from "_AlphaTex"), else "UI/Default".
void BuildUIShader(Shader& shader, bool alphaTexture);
/// Adds a shader filled by BuildUIShader to `writer` under `localID`, with its four GLSL variants. False when the
/// writer refuses it.
bool AddUIShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);

/// The global managers' assets file in `out`: its preload list (local ID 1) naming the always-included shaders,
/// then "UI/Default", "UI/DefaultETC1", the copy blit's "Hidden/BlitCopy", the GUI's two clip shaders and the
/// screen-space shadow collector under the local IDs GetAlwaysIncludedShaderName counts. False (logged) on failure.
bool SerializeGlobalManagerAssets(dynamic_array<uint8_t>& out);

/// Number of always-included shaders, and the name of the one at `index` (local ID index + 2 in the assets file).
int GetAlwaysIncludedShaderCount();
const char* GetAlwaysIncludedShaderName(int index);
/// The stand-in instance ID by which the global managers name the always-included shader `index` while they are
/// written; a store from MakeAlwaysIncludedShaderStore writes it as a reference into the assets file.
int32_t AlwaysIncludedShaderStandIn(int index);
/// The index of the always-included shader named `name`, or -1.
int FindAlwaysIncludedShader(const char* name);

/// Writes references to the always-included shaders' stand-in IDs as references into the assets file, which the
/// writer lists as external file `fileID`; other objects as LocalIDWriteStore does.
class AlwaysIncludedShaderStore : public LocalIDWriteStore
{
public:
    LocalFileReference InstanceIDToFileReference(InstanceID id) override;
    int32_t fileID = 0;
};

/// The script mapper of the global data: each always-included shader under its name, by stand-in ID. Main thread;
/// the caller deletes it.
Object* CreateGameScriptMapper();
