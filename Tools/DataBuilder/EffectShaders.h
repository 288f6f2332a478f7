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
#include <vector>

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
// The camera check's image filter: every colour channel c drawn as 1 - c, alpha kept.
inline constexpr char kInvertColoursShaderName[] = "Korva/Effects/InvertColours";
inline constexpr char kColorCorrectionRampShaderName[] = "Korva/Effects/ColorCorrectionRamp";
inline constexpr char kTwirlShaderName[] = "Korva/Effects/Twirl";
inline constexpr char kVortexShaderName[] = "Korva/Effects/Vortex";
// "Korva/Effects/Antialiasing0" to "Korva/Effects/Antialiasing6": the shader of each antialiasing mode.
inline constexpr char kAntialiasingShaderPrefix[] = "Korva/Effects/Antialiasing";
// The separable blur of the unsharp mask, the crease shading and the vignette: seven taps along "_BlurStep".
inline constexpr char kSeparableBlurShaderName[] = "Korva/Effects/SeparableBlur";
inline constexpr char kUnsharpCompositeShaderName[] = "Korva/Effects/UnsharpComposite";
// The contrast stretch: luminance, the 2 x 2 reduction of (lowest, highest), the adaptation and the stretch.
inline constexpr char kStretchLuminanceShaderName[] = "Korva/Effects/StretchLuminance";
inline constexpr char kStretchReduceShaderName[] = "Korva/Effects/StretchReduce";
inline constexpr char kStretchAdaptShaderName[] = "Korva/Effects/StretchAdapt";
inline constexpr char kStretchApplyShaderName[] = "Korva/Effects/StretchApply";
inline constexpr char kCreaseDepthShaderName[] = "Korva/Effects/CreaseDepth";
inline constexpr char kCreaseApplyShaderName[] = "Korva/Effects/CreaseApply";
// The accumulation motion blur: the new image blended over the kept one by its weight.
inline constexpr char kMotionBlurShaderName[] = "Korva/Effects/MotionBlur";
inline constexpr char kFisheyeShaderName[] = "Korva/Effects/Fisheye";
// Passes 0 to 4: add, screen, multiply, overlay, alpha blend.
inline constexpr char kScreenOverlayShaderName[] = "Korva/Effects/ScreenOverlay";
// Passes 0 and 1 from the depth and normals, 2 and 3 from the depth, 4 from the luminance.
inline constexpr char kEdgeDetectionShaderName[] = "Korva/Effects/EdgeDetection";
// Passes 0 to 7: 2 x quality + shape (0 a band, 1 an ellipse); 8 the composite with "_BlurredTex".
inline constexpr char kTiltShiftShaderName[] = "Korva/Effects/TiltShift";
inline constexpr char kVignetteShaderName[] = "Korva/Effects/Vignette";
// Pass 0 the copy the vignette blur starts from, 1 the lateral aberration, 2 the lateral and axial one.
inline constexpr char kChromaticAberrationShaderName[] = "Korva/Effects/ChromaticAberration";
// Film grain over immediate-mode tiles: 0 direct, 1 the composite of the soft grain, 2 the soft grain.
inline constexpr char kFilmGrainShaderName[] = "Korva/Effects/FilmGrain";
// 0 colour and 1 monochrome direct, 2 colour and 3 monochrome soft, 4 the composite.
inline constexpr char kFilmGrainAdvancedShaderName[] = "Korva/Effects/FilmGrainAdvanced";
inline constexpr char kNoiseScratchesMonoShaderName[] = "Korva/Effects/NoiseScratchesMono";
inline constexpr char kNoiseScratchesColourShaderName[] = "Korva/Effects/NoiseScratchesColour";
// Pass 0 in gamma colour space, 1 in linear.
inline constexpr char kColourLookupShaderName[] = "Korva/Effects/ColourLookup";
inline constexpr char kCurvesSimpleShaderName[] = "Korva/Effects/CurvesSimple";
inline constexpr char kCurvesDepthShaderName[] = "Korva/Effects/CurvesDepth";
inline constexpr char kCurvesSelectiveShaderName[] = "Korva/Effects/CurvesSelective";
// Ambient obscurance: 0 the estimate, 1 the one-axis blur along "_Axis", 2 the composite, 4 the upsample.
inline constexpr char kAmbientObscuranceShaderName[] = "Korva/Effects/AmbientObscurance";
// Ambient occlusion: 0 to 2 the estimate (8, 12, 16 samples), 3 the one-axis blur, 4 the composite.
inline constexpr char kAmbientOcclusionShaderName[] = "Korva/Effects/AmbientOcclusion";
// Global fog: 0 distance and height fog, 1 distance only, 2 height only.
inline constexpr char kGlobalFogShaderName[] = "Korva/Effects/GlobalFog";
// Tonemapping: 0 adaptive, 1 luminance, 2 adaptation, 3 first adaptation, 4 to 8 the fixed operators, 9 the
// reduction, 10 adaptive after the reductions.
inline constexpr char kTonemappingShaderName[] = "Korva/Effects/Tonemapping";
// Camera motion blur: 0 velocity, 1 velocity display, 2 tile maximum, 3 neighbour maximum, 4 and 7 reconstruction,
// 5 velocity blur, 6 camera-vector blur; the compute-level shader's 0 tile maximum, 1 neighbour maximum, 2
// reconstruction; the clear shader draws the excluded layers without velocity.
inline constexpr char kCameraMotionBlurShaderName[] = "Korva/Effects/CameraMotionBlur";
inline constexpr char kCameraMotionBlurComputeLevelShaderName[] = "Korva/Effects/CameraMotionBlurTiles";
inline constexpr char kCameraMotionBlurClearShaderName[] = "Korva/Effects/CameraMotionBlurClear";
// Depth of field, passes 0 to 21 (the effect's pass numbers; unused numbers copy).
inline constexpr char kDepthOfFieldShaderName[] = "Korva/Effects/DepthOfField";
// The depth of field's bokeh scatter (compute-level, OpenGL ES 3.10): 0 copies and appends bright points to the
// point buffer, 1 and 2 draw the points as sprites at half and full resolution.
inline constexpr char kDepthOfFieldScatterShaderName[] = "Korva/Effects/DepthOfFieldScatter";
// The older depth of field: the main shader (0 background, 1 and 2 focus display, 3 prepare, 4 foreground, 5
// foreground to source, 6 down-sample, 8 bokeh add, 11 bokeh marks), its blur shader (0 low background, 1 low
// foreground, 2 medium foreground, 3 defocus merge, 4 medium) and the bokeh sprites over the grid meshes.
inline constexpr char kOldFocusShaderName[] = "Korva/Effects/DepthOfFieldOld";
inline constexpr char kOldFocusBlurShaderName[] = "Korva/Effects/DepthOfFieldOldBlur";
inline constexpr char kOldFocusBokehShaderName[] = "Korva/Effects/DepthOfFieldOldBokeh";

/// The GLSL of each pass of the shader named `name`, in pass order; empty for a name that is not one of them.
std::vector<std::string> GetEffectShaderPassSources(const std::string& name);
/// Whether `name` is one of the shaders above.
bool IsEffectShaderName(const std::string& name);
/// Fills the parsed form of the shader named `name`: its properties and one sub-shader of its passes. False (and
/// nothing changed) for a name that is not one of the shaders above.
bool BuildEffectShader(Shader& shader, const std::string& name);
/// Adds a shader filled by BuildEffectShader to `writer` under `localID` with one GLSL entry per pass. False when
/// the shader is not one of them or the writer refuses it.
bool AddEffectShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
