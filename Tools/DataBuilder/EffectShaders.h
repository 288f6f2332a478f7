// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The image effects' shaders and the engine's copy shader, made by code like the colour shader (ColourShader.h):
// GLSL ES 3.00 passes that draw a full-target quad from "_MainTex" without depth test, depth writes or culling,
// with the passes numbered as the effects draw them and the property names the effects set
// (Managed/ImageEffects/EffectShaderProperties.h). A scene's "asset Shader NAME" with one of these names is made
// by BuildEffectShader; "Hidden/BlitCopy" is one of the global data's always-included shaders, so that the
// engine's plain copy blit finds it by name. Main thread; the runtime must be started.
#pragma once

#include <cstdint>
#include <string>

class SerializedAssetFileWriter;
class Shader;

// The engine's copy blit's shader (texture copied as it is).
inline constexpr char kBlitCopyShaderName[] = "Hidden/BlitCopy";
// The effects' shaders, one per shader field of the effects (the antialiasing effect has one per mode).
inline constexpr char kBlurOptimizedShaderName[] = "Korva/Effects/BlurOptimized";
inline constexpr char kBloomOptimizedShaderName[] = "Korva/Effects/BloomOptimized";
inline constexpr char kConeTapBlurShaderName[] = "Korva/Effects/ConeTapBlur";
inline constexpr char kGrayscaleShaderName[] = "Korva/Effects/Grayscale";
inline constexpr char kSepiaToneShaderName[] = "Korva/Effects/SepiaTone";
inline constexpr char kColorCorrectionRampShaderName[] = "Korva/Effects/ColorCorrectionRamp";
inline constexpr char kTwirlShaderName[] = "Korva/Effects/Twirl";
inline constexpr char kVortexShaderName[] = "Korva/Effects/Vortex";
// "Korva/Effects/Antialiasing0" to "Korva/Effects/Antialiasing6": the shader of each antialiasing mode.
inline constexpr char kAntialiasingShaderPrefix[] = "Korva/Effects/Antialiasing";

/// Whether `name` is one of the shaders above.
bool IsEffectShaderName(const std::string& name);
/// Fills the parsed form of the shader named `name`: its properties and one sub-shader of its passes. False (and
/// nothing changed) for a name that is not one of the shaders above.
bool BuildEffectShader(Shader& shader, const std::string& name);
/// Adds a shader filled by BuildEffectShader to `writer` under `localID` with one GLSL entry per pass. False when
/// the shader is not one of them or the writer refuses it.
bool AddEffectShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
