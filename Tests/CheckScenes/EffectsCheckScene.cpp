// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/EffectsCheckScene.h"

#include <string>
#include <tuple>
#include <utility>

#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/EffectTextures.h"

namespace
{
// One world unit is ten pixels: the camera's 60-degree view at 115.52771 units shows 133.4 units over the frame's
// 1334 rows, centred on (37.5, 66.7), so that every square's edges fall on pixel edges. The squares are the
// builder's unit quad (its lower left corner at the object's position) in black on the colour shader, which draws
// black whatever the light. The blur's reach (21 pixels) stays clear of the frame's border.
const char kEffectsCheckCamera[] = R"(# The effects check: a blurred checkerboard that a tap makes sharp.
object Main Camera
position 37.5 66.7 -115.52771
component Camera
property m_ClearFlags 2
property m_BackGroundColor 1 1 1 1
script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects BlurOptimized
field downsample int 0
field blurSize float 3
field blurIterations int 2
field blurType int 0
field shader ref<Shader> Korva/Effects/BlurOptimized
script KorvaEffectsCheck.dll Korva.EffectsCheck EffectToggle
)";

// The squares and what they draw with.
const char kEffectsCheckPattern[] = R"(
asset Mesh Quad
asset Shader Korva/Colour
asset Shader Korva/Effects/BlurOptimized
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

object Square 0 0
position 17.5 46.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 2 0
position 37.5 46.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 1 1
position 27.5 56.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 3 1
position 47.5 56.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 0 2
position 17.5 66.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 2 2
position 37.5 66.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 1 3
position 27.5 76.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 3 3
position 47.5 76.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black

object Bar
position 10 110 0
scale 20 4 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
)";

// The colour, contrast and stylising effects of the chain check, each pass of their shaders drawn at least once
// (the edge modes, the overlay blend passes, the tilt shift's quality and shape passes and its composite, the
// vignette's blur and both aberration passes, the soft grain, both noise materials, the depth curves and the
// selective replacement).
std::string EffectsChainStylisingEffects()
{
    const std::string prefix = "script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects ";
    const auto shader = [](const char* field, const char* name)
    { return std::string("field ") + field + " ref<Shader> " + name + "\n"; };
    const auto texture = [](const char* field, const char* name)
    { return std::string("field ") + field + " ref<Texture2D> " + name + "\n"; };
    std::string text = prefix + "ContrastEnhance\n" + shader("blurShader", kSeparableBlurShaderName) +
                       shader("compositeShader", kUnsharpCompositeShaderName);
    text += prefix + "ContrastStretch\n" + shader("luminanceShader", kStretchLuminanceShaderName) +
            shader("reduceShader", kStretchReduceShaderName) + shader("adaptationShader", kStretchAdaptShaderName) +
            shader("applyShader", kStretchApplyShaderName);
    text += prefix + "CreaseShading\n" + shader("blurShader", kSeparableBlurShaderName) +
            shader("depthFetchShader", kCreaseDepthShaderName) + shader("creaseApplyShader", kCreaseApplyShaderName);
    text += prefix + "MotionBlur\nfield softenTrail bool 1\n" + shader("effectShader", kMotionBlurShaderName);
    text += prefix + "Fisheye\n" + shader("fisheyeShader", kFisheyeShaderName);
    for (int pass = 0; pass < 5; ++pass)
        text += prefix + "ScreenOverlay\nfield blendPass int " + std::to_string(pass) + "\n" +
                shader("overlayShader", kScreenOverlayShaderName) + texture("overlayTexture", kGrainNoiseTextureName);
    for (int mode = 0; mode < 5; ++mode)
        text += prefix + "EdgeDetection\nfield edgeMode int " + std::to_string(mode) + "\n" +
                shader("edgeShader", kEdgeDetectionShaderName);
    for (const auto& [shape, quality, shift] :
         {std::tuple{0, 0, 1}, std::tuple{1, 0, 0}, std::tuple{0, 1, 0}, std::tuple{1, 1, 0}, std::tuple{0, 2, 0},
          std::tuple{1, 2, 0}, std::tuple{0, 3, 0}, std::tuple{1, 3, 0}})
        text += prefix + "TiltShift\nfield shapeMode int " + std::to_string(shape) + "\nfield qualityLevel int " +
                std::to_string(quality) + "\nfield downsampleShift int " + std::to_string(shift) + "\n" +
                shader("tiltShiftShader", kTiltShiftShaderName);
    for (int mode = 0; mode < 2; ++mode)
        text += prefix + "VignetteAndChromaticAberration\nfield aberrationMode int " + std::to_string(mode) +
                "\nfield vignetteBlur float 0.5\n" + shader("vignetteShader", kVignetteShaderName) +
                shader("separableBlurShader", kSeparableBlurShaderName) +
                shader("aberrationShader", kChromaticAberrationShaderName);
    for (const char* softness : {"0", "0.5"})
        text += prefix + "NoiseAndGrain\nfield grainSoftness float " + softness + "\n" +
                shader("noiseShader", kFilmGrainShaderName) + shader("advancedNoiseShader", kFilmGrainAdvancedShaderName) +
                texture("noiseTexture", kGrainNoiseTextureName);
    for (const char* monochrome : {"1", "0"})
        text += prefix + "NoiseAndScratches\nfield monochrome bool " + monochrome + "\n" +
                shader("baseGrainShader", kNoiseScratchesMonoShaderName) +
                shader("colourGrainShader", kNoiseScratchesColourShaderName) + texture("grainPattern", kFilmGrainTextureName) +
                texture("scratchPattern", kFilmScratchesTextureName);
    text += prefix + "ColorCorrectionLookup\n" + shader("shader", kColourLookupShaderName);
    text += prefix + "ColorCorrectionCurves\nfield useDepthCorrection bool 1\nfield selective bool 1\n" +
            shader("simpleShader", kCurvesSimpleShaderName) + shader("depthShader", kCurvesDepthShaderName) +
            shader("selectiveShader", kCurvesSelectiveShaderName);
    // The ambient obscurance at full and at half resolution (the upsample pass).
    for (const char* shift : {"0", "1"})
        text += prefix + "ScreenSpaceAmbientObscurance\nfield downsampleShift int " + shift + "\n" +
                shader("obscuranceShader", kAmbientObscuranceShaderName) + texture("noiseTexture", kGrainNoiseTextureName);
    // The ambient occlusion with each estimate pass, the blur and without it.
    for (const char* set : {"0", "1", "2"})
        text += prefix + "ScreenSpaceAmbientOcclusion\nfield sampleSet int " + set + "\n" +
                shader("occlusionShader", kAmbientOcclusionShaderName) + texture("randomNormals", kGrainNoiseTextureName);
    text +=
        prefix + "ScreenSpaceAmbientOcclusion\nfield blurWidth int 0\n" + shader("occlusionShader", kAmbientOcclusionShaderName);
    // The global fog's three passes.
    for (const char* kinds : {"field applyDistanceFog bool 1\nfield applyHeightFog bool 1\n",
                              "field applyDistanceFog bool 1\nfield applyHeightFog bool 0\n",
                              "field applyDistanceFog bool 0\nfield applyHeightFog bool 1\n"})
        text += prefix + "GlobalFog\n" + kinds + shader("fogShader", kGlobalFogShaderName);
    return text;
}

// The high-dynamic-range, motion and focus effects of the second chain check, each pass of their shaders drawn at
// least once.
std::string EffectsChainMotionAndFocusEffects()
{
    const std::string prefix = "script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects ";
    const auto shader = [](const char* field, const char* name)
    { return std::string("field ") + field + " ref<Shader> " + name + "\n"; };
    const auto texture = [](const char* field, const char* name)
    { return std::string("field ") + field + " ref<Texture2D> " + name + "\n"; };
    std::string text;
    // The tonemapping's seven operators (every pass), the adaptive ones over a small square.
    for (int op = 0; op < 7; ++op)
        text += prefix + "Tonemapping\nfield operatorKind int " + std::to_string(op) + "\nfield adaptiveSize int 16\n" +
                shader("tonemapShader", kTonemappingShaderName);
    // The camera motion blur with each filter type, the velocity display and the compute-level filter's fallback.
    for (const char* setting : {"field filterType int 0\n", "field filterType int 1\n", "field filterType int 2\n",
                                "field filterType int 3\n", "field filterType int 4\n", "field showVelocity bool 1\n"})
        text += prefix + "CameraMotionBlur\n" + setting + shader("shader", kCameraMotionBlurShaderName) +
                shader("computeLevelShader", kCameraMotionBlurComputeLevelShaderName) +
                shader("clearShader", kCameraMotionBlurClearShaderName) + texture("noiseTexture", kGrainNoiseTextureName);
    // The depth of field's disc blurs at half and full resolution, its widened foreground, its focus display, and
    // the bokeh scatter without a bokeh shader, which a device without compute draws as the disc blur.
    for (const char* setting :
         {"field blurSampleCount int 0\n", "field blurSampleCount int 2\n",
          "field highResolution bool 1\nfield nearBlur bool 1\n", "field visualizeFocus bool 1\n", "field blurType int 1\n"})
        text += prefix + "DepthOfField\n" + setting + shader("focusShader", kDepthOfFieldShaderName);
    // The older depth of field: background only, with the foreground, its focus display, and with bokeh.
    for (const char* setting :
         {"", "field qualityMode int 2\nfield focusDistance float 50\n",
          "field qualityMode int 2\nfield focusDistance float 50\nfield showFocus bool 1\n",
          "field qualityMode int 2\nfield focusDistance float 50\nfield bokehEnabled bool 1\nfield bokehTargets int 3\n"})
        text += prefix + "DepthOfFieldDeprecated\n" + setting + shader("depthOfFieldShader", kOldFocusShaderName) +
                shader("blurShader", kOldFocusBlurShaderName) + shader("bokehShader", kOldFocusBokehShaderName) +
                texture("bokehShapeTexture", kGrainNoiseTextureName);
    return text;
}

// The second chain check's camera: the high-dynamic-range, motion and focus effects (a second run, so that one
// player run does not compile every effect shader), ending with the ramp correction without a ramp (all white).
std::string EffectsMotionAndFocusChainCamera()
{
    std::string text = "# The second effects chain check: the motion and focus effects' shaders drawn in one camera's chain.\n"
                       "object Main Camera\n"
                       "position 37.5 66.7 -115.52771\n"
                       "component Camera\n"
                       "property m_ClearFlags 2\n"
                       "property m_BackGroundColor 1 1 1 1\n";
    text += EffectsChainMotionAndFocusEffects();
    text +=
        std::string(
            "script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects ColorCorrectionRamp\nfield effectShader ref<Shader> ") +
        kColorCorrectionRampShaderName + "\n\n";
    for (const char* shader : {kTonemappingShaderName, kCameraMotionBlurShaderName, kCameraMotionBlurComputeLevelShaderName,
                               kCameraMotionBlurClearShaderName, kDepthOfFieldShaderName, kOldFocusShaderName,
                               kOldFocusBlurShaderName, kOldFocusBokehShaderName, kColorCorrectionRampShaderName})
        text += std::string("asset Shader ") + shader + "\n";
    text += std::string("asset Texture2D ") + kGrainNoiseTextureName + "\n";
    return text;
}

// The chain check's camera: every effect on the camera at once, each of the seven antialiasing modes, the blurs'
// five-tap passes, ending with the ramp correction without a ramp, which draws every pixel white.
std::string EffectsChainCamera()
{
    std::string text = "# The effects chain check: every effect's shader drawn in one camera's chain.\n"
                       "object Main Camera\n"
                       "position 37.5 66.7 -115.52771\n"
                       "component Camera\n"
                       "property m_ClearFlags 2\n"
                       "property m_BackGroundColor 1 1 1 1\n";
    const auto script = [&text](const char* className)
    { text += std::string("script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects ") + className + "\n"; };
    for (int mode = 0; mode < 7; ++mode)
    {
        script("Antialiasing");
        text += "field mode int " + std::to_string(mode) + "\n";
        for (int shader = 0; shader < 7; ++shader)
            text += "field mode" + std::to_string(shader) + "Shader ref<Shader> " + kAntialiasingShaderPrefix +
                    std::to_string(shader) + "\n";
    }
    script("BloomOptimized");
    text +=
        std::string("field blurType int 1\nfield resolution int 1\nfield shader ref<Shader> ") + kBloomOptimizedShaderName + "\n";
    script("BlurOptimized");
    text += std::string("field blurType int 1\nfield shader ref<Shader> ") + kBlurOptimizedShaderName + "\n";
    script("Blur");
    text += std::string("field shader ref<Shader> ") + kConeTapBlurShaderName + "\n";
    text += EffectsChainStylisingEffects();
    // The ramp correction with its colour ramp (the last effect, the one without a ramp, still makes the image white).
    script("ColorCorrectionRamp");
    text += std::string("field effectShader ref<Shader> ") + kColorCorrectionRampShaderName +
            "\nfield rampTexture ref<Texture2D> " + kColourRampTextureName + "\n";
    for (const auto& [className, shader] :
         {std::pair{"Twirl", kTwirlShaderName}, std::pair{"Vortex", kVortexShaderName},
          std::pair{"SepiaTone", kSepiaToneShaderName}, std::pair{"Grayscale", kGrayscaleShaderName},
          std::pair{"ColorCorrectionRamp", kColorCorrectionRampShaderName}})
    {
        script(className);
        text += std::string("field effectShader ref<Shader> ") + shader + "\n";
    }
    text += "\n";
    for (const char* shader : {kBloomOptimizedShaderName, kConeTapBlurShaderName, kTwirlShaderName, kVortexShaderName,
                               kSepiaToneShaderName, kGrayscaleShaderName, kColorCorrectionRampShaderName})
        text += std::string("asset Shader ") + shader + "\n";
    for (int shader = 0; shader < 7; ++shader)
        text += std::string("asset Shader ") + kAntialiasingShaderPrefix + std::to_string(shader) + "\n";
    for (const char* shader : {kSeparableBlurShaderName,
                               kUnsharpCompositeShaderName,
                               kStretchLuminanceShaderName,
                               kStretchReduceShaderName,
                               kStretchAdaptShaderName,
                               kStretchApplyShaderName,
                               kCreaseDepthShaderName,
                               kCreaseApplyShaderName,
                               kMotionBlurShaderName,
                               kFisheyeShaderName,
                               kScreenOverlayShaderName,
                               kEdgeDetectionShaderName,
                               kTiltShiftShaderName,
                               kVignetteShaderName,
                               kChromaticAberrationShaderName,
                               kFilmGrainShaderName,
                               kFilmGrainAdvancedShaderName,
                               kNoiseScratchesMonoShaderName,
                               kNoiseScratchesColourShaderName,
                               kColourLookupShaderName,
                               kCurvesSimpleShaderName,
                               kCurvesDepthShaderName,
                               kCurvesSelectiveShaderName,
                               kAmbientObscuranceShaderName,
                               kAmbientOcclusionShaderName,
                               kGlobalFogShaderName})
        text += std::string("asset Shader ") + shader + "\n";
    for (const char* texture : {kGrainNoiseTextureName, kFilmGrainTextureName, kFilmScratchesTextureName, kColourRampTextureName})
        text += std::string("asset Texture2D ") + texture + "\n";
    return text;
}

// The colour check's camera: the squares over an orange clear colour (1, 0.5, 0.25) through grayscale; after the
// first tap through grayscale and a vignette of intensity 0.5 without aberration, after the second through the
// curves correction with saturation 0, after the third through the luminance edge detection alone, after the fourth
// through the lookup correction's identity volume, after the fifth through the ramp correction with the colour ramp,
// after the sixth through the tonemapping's reciprocal operator at exposure 2, after the seventh through the camera
// motion blur of the motionless camera, after the eighth through the depth of field's focus display with the focal
// plane on the squares.
std::string EffectsColourCamera()
{
    const auto field = [](const char* name, const char* shader)
    { return std::string("field ") + name + " ref<Shader> " + shader + "\n"; };
    const std::string script = "script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects ";
    std::string text = "# The effects colour check: grayscale, vignette, curves and edges, switched by taps.\n"
                       "object Main Camera\n"
                       "position 37.5 66.7 -115.52771\n"
                       "component Camera\n"
                       "property m_ClearFlags 2\n"
                       "property m_BackGroundColor 1 0.5 0.25 1\n";
    text += script + "Grayscale\n" + field("effectShader", kGrayscaleShaderName);
    text += script +
            "VignetteAndChromaticAberration\ndisabled\nfield vignetteIntensity float 0.5\nfield chromaticAberration float 0\n" +
            field("vignetteShader", kVignetteShaderName) + field("separableBlurShader", kSeparableBlurShaderName) +
            field("aberrationShader", kChromaticAberrationShaderName);
    text += script + "ColorCorrectionCurves\ndisabled\nfield saturation float 0\n" +
            field("simpleShader", kCurvesSimpleShaderName) + field("depthShader", kCurvesDepthShaderName) +
            field("selectiveShader", kCurvesSelectiveShaderName);
    text += script + "EdgeDetection\ndisabled\nfield edgeMode int 4\n" + field("edgeShader", kEdgeDetectionShaderName);
    text += script + "ColorCorrectionLookup\ndisabled\n" + field("shader", kColourLookupShaderName);
    text += script + "ColorCorrectionRamp\ndisabled\n" + field("effectShader", kColorCorrectionRampShaderName) +
            "field rampTexture ref<Texture2D> " + kColourRampTextureName + "\n";
    text += script + "Tonemapping\ndisabled\nfield operatorKind int 2\nfield exposure float 2\n" +
            field("tonemapShader", kTonemappingShaderName);
    text += script + "CameraMotionBlur\ndisabled\n" + field("shader", kCameraMotionBlurShaderName) +
            "field noiseTexture ref<Texture2D> " + kGrainNoiseTextureName + "\n";
    text += script + "DepthOfField\ndisabled\nfield visualizeFocus bool 1\nfield focalLength float 115.52771\n" +
            field("focusShader", kDepthOfFieldShaderName);
    text += "script KorvaEffectsCheck.dll Korva.EffectsCheck EffectStages\n\n";
    for (const char* shader :
         {kCurvesSimpleShaderName, kCurvesDepthShaderName, kCurvesSelectiveShaderName, kGrayscaleShaderName, kVignetteShaderName,
          kSeparableBlurShaderName, kChromaticAberrationShaderName, kEdgeDetectionShaderName, kColourLookupShaderName,
          kColorCorrectionRampShaderName, kTonemappingShaderName, kCameraMotionBlurShaderName, kDepthOfFieldShaderName})
        text += std::string("asset Shader ") + shader + "\n";
    for (const char* texture : {kColourRampTextureName, kGrainNoiseTextureName})
        text += std::string("asset Texture2D ") + texture + "\n";
    return text;
}
// The fog check: the camera at the origin looking along +z through the global fog's distance fog (linear from 10 to
// 110, white; the scene fog itself is off, so the cubes' shader draws them black) over three black cubes whose
// near faces lie 10, 50 and 90 units away, left to right, on a blue clear colour the fog leaves alone (far plane
// excluded).
const char kEffectsFogCheck[] = R"(# The effects fog check: three black cubes fogged by their distance.
object Main Camera
position 0 0 0
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.25 0.5 1 1
script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects GlobalFog
field applyHeightFog bool 0
field fogShader ref<Shader> Korva/Effects/GlobalFog

asset RenderSettings Lighting
property m_FogMode 1
property m_FogColor 1 1 1 1
property m_LinearFogStart 10
property m_LinearFogEnd 110

asset Mesh Cube
asset Shader Korva/Colour
asset Shader Korva/Effects/GlobalFog
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

object Near Cube
position -1.2 0 10.5
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Black
object Middle Cube
position 0 0 52
scale 4 4 4
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Black
object Far Cube
position 11 0 93
scale 6 6 6
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Black
)";
} // namespace

const char* GetEffectsMotionAndFocusChainCheckSceneDescription()
{
    static const std::string scene = EffectsMotionAndFocusChainCamera() + kEffectsCheckPattern;
    return scene.c_str();
}

const char* GetEffectsFogCheckSceneDescription()
{
    return kEffectsFogCheck;
}

const char* GetEffectsColourCheckSceneDescription()
{
    static const std::string scene = EffectsColourCamera() + kEffectsCheckPattern;
    return scene.c_str();
}

const char* GetEffectsCheckSceneDescription()
{
    static const std::string scene = std::string(kEffectsCheckCamera) + kEffectsCheckPattern;
    return scene.c_str();
}

const char* GetEffectsChainCheckSceneDescription()
{
    static const std::string scene = EffectsChainCamera() + kEffectsCheckPattern;
    return scene.c_str();
}

bool BuildEffectsCheckData(const char* bundleFolder, EffectsCheckKind kind)
{
    const char* scene = kind == EffectsCheckKind::kChain                 ? GetEffectsChainCheckSceneDescription()
                        : kind == EffectsCheckKind::kColour              ? GetEffectsColourCheckSceneDescription()
                        : kind == EffectsCheckKind::kFog                 ? GetEffectsFogCheckSceneDescription()
                        : kind == EffectsCheckKind::kMotionAndFocusChain ? GetEffectsMotionAndFocusChainCheckSceneDescription()
                                                                         : GetEffectsCheckSceneDescription();
    return BuildCheckSceneData(bundleFolder, scene);
}
