// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shader property names the image effects set, shared with the data builder that writes the effects' shaders,
// so that code and shaders agree on one spelling. Plain constants.
#pragma once

namespace KorvaEngine::ImageEffects::ShaderProperties
{
// The texture the engine's material blit binds the source to.
inline constexpr const char kMainTexture[] = "_MainTex";
// Optimized blur and bloom: the per-iteration parameter vector and the blurred image the bloom composite reads.
inline constexpr const char kBlurParameter[] = "_Parameter";
inline constexpr const char kBloomTexture[] = "_Bloom";
// Antialiasing: the three tuning values of mode 1 and the two of mode 4, in field order.
inline constexpr const char kEdgeThreshold[] = "_EdgeThreshold";
inline constexpr const char kEdgeThresholdMin[] = "_EdgeThresholdMin";
inline constexpr const char kEdgeSharpness[] = "_EdgeSharpness";
inline constexpr const char kOffsetScale[] = "_OffsetScale";
inline constexpr const char kBlurRadius[] = "_BlurRadius";
// Ramp colouring (grayscale and the ramp colour correction): the ramp texture and the offset into it.
inline constexpr const char kRampTexture[] = "_RampTex";
inline constexpr const char kRampOffset[] = "_RampOffset";
// Rotation distortion (twirl and vortex): the rotation matrix, (centre.x, centre.y, radius.x, radius.y) and the
// angle in radians.
inline constexpr const char kRotation[] = "_Rotation";
inline constexpr const char kCentreRadius[] = "_CentreRadius";
inline constexpr const char kAngle[] = "_Angle";
// Properties several effects share by name: the separable blur's step (unsharp mask, crease shading, vignette
// blur) and the strength of an effect (unsharp mask, crease shading, vignette, screen overlay, noise and scratches).
inline constexpr const char kOffsets[] = "_BlurStep";
inline constexpr const char kIntensity[] = "_Intensity";
// Unsharp mask: the blurred quarter-size image and the difference below which nothing changes.
inline constexpr const char kBlurredTexture[] = "_BlurredTex";
inline constexpr const char kThreshold[] = "_Threshold";
// Contrast stretch: the 1 x 1 luminance of this frame, the adaptation vector (lerp, min, max, 0) and the adapted
// 1 x 1 statistics the stretch reads.
inline constexpr const char kCurrentTexture[] = "_LuminanceTex";
inline constexpr const char kAdaptParameters[] = "_AdaptationParameters";
inline constexpr const char kAdaptationTexture[] = "_AdaptedTex";
// Crease shading: the sharp and the blurred scene depth.
inline constexpr const char kSharpDepthTexture[] = "_SharpDepthTex";
inline constexpr const char kBlurredDepthTexture[] = "_BlurredDepthTex";
// Colour-accumulation motion blur: the share of the new image.
inline constexpr const char kAccumulationWeight[] = "_NewImageWeight";
// Fisheye: the bulge (x, y, x, y).
inline constexpr const char kFisheyeStrength[] = "_Bulge";
// Screen overlay: the overlay's coordinate transform and image.
inline constexpr const char kUVTransform[] = "_OverlayTransform";
inline constexpr const char kOverlayTexture[] = "_OverlayTex";
// Edge detection, in the order the effect sets them.
inline constexpr const char kSensitivity[] = "_EdgeSensitivity";
inline constexpr const char kBackgroundFade[] = "_BackgroundFade";
inline constexpr const char kSampleDistance[] = "_EdgeSampleDistance";
inline constexpr const char kBackgroundColour[] = "_BackgroundColour";
inline constexpr const char kExponent[] = "_EdgeExponent";
// Tilt shift: the largest blur radius, the extent of the sharp region and the reduced-resolution blur.
inline constexpr const char kBlurSize[] = "_MaxBlurRadius";
inline constexpr const char kBlurArea[] = "_SharpArea";
// Vignette and chromatic aberration.
inline constexpr const char kVignetteBlur[] = "_EdgeBlur";
inline constexpr const char kVignetteTexture[] = "_EdgeBlurredTex";
inline constexpr const char kChromaticAberration[] = "_LateralAberration";
inline constexpr const char kAxialAberration[] = "_AxialAberration";
inline constexpr const char kBlurDistance[] = "_AberrationDistance";
inline constexpr const char kLuminance[] = "_LuminanceDependency";
// Film grain: the noise image, the frame number, per-channel amounts and tiling, mid-grey and the three amounts.
inline constexpr const char kNoiseTexture[] = "_NoiseTex";
inline constexpr const char kFrameTime[] = "_FrameNumber";
inline constexpr const char kChannelIntensities[] = "_ChannelAmounts";
inline constexpr const char kChannelTiling[] = "_ChannelTiling";
inline constexpr const char kMidGrey[] = "_MidGrey";
inline constexpr const char kNoiseAmount[] = "_GrainAmounts";
// Noise and scratches: the two images and their offset and scale.
inline constexpr const char kGrainTexture[] = "_GrainTex";
inline constexpr const char kScratchTexture[] = "_ScratchTex";
inline constexpr const char kGrainOffsetScale[] = "_GrainPlacement";
inline constexpr const char kScratchOffsetScale[] = "_ScratchPlacement";
// Lookup-texture correction: the volume and its scale and offset.
inline constexpr const char kLookupScale[] = "_LookupScale";
inline constexpr const char kLookupOffset[] = "_LookupOffset";
inline constexpr const char kLookupTexture[] = "_LookupVolume";
// Curves correction: the baked curves, the saturation and the selective colours.
inline constexpr const char kCurveTexture[] = "_CurvesTex";
inline constexpr const char kDepthCurveTexture[] = "_DepthBlendTex";
inline constexpr const char kDepthChannelTexture[] = "_DepthCurvesTex";
inline constexpr const char kSaturation[] = "_Saturation";
inline constexpr const char kSelectiveSource[] = "_SelectedColour";
inline constexpr const char kSelectiveTarget[] = "_ReplacementColour";
// Ambient obscurance, in the order the effect sets them (intensity is the shared name above).
inline constexpr const char kProjectionInfo[] = "_ProjectionInfo";
inline constexpr const char kProjectionInfoLeft[] = "_ProjectionInfoLeft";
inline constexpr const char kProjectionInfoRight[] = "_ProjectionInfoRight";
inline constexpr const char kInverseProjection[] = "_InverseProjection";
inline constexpr const char kRandomTexture[] = "_RandomTex";
inline constexpr const char kRadius[] = "_Radius";
inline constexpr const char kRadiusSquared[] = "_RadiusSquared";
inline constexpr const char kBlurFilterDistance[] = "_BlurFilterDistance";
inline constexpr const char kAxis[] = "_Axis";
inline constexpr const char kObscuranceTexture[] = "_ObscuranceTex";
// Ambient occlusion (the random texture and the blur offsets are the shared names above): the far plane's top-right
// corner in view space, the random texture's tiling, (radius, minimum depth delta, 1 / attenuation, strength) and
// the estimate the composite reads.
inline constexpr const char kFarCorner[] = "_FarCorner";
inline constexpr const char kNoiseScale[] = "_NoiseScale";
inline constexpr const char kOcclusionParameters[] = "_OcclusionParams";
inline constexpr const char kOcclusionTexture[] = "_OcclusionTex";
// Global fog, in the order the effect sets them: the world-space far-plane corner rays (rows bottom-left,
// bottom-right, top-left, top-right), the camera position, (top, camera height above it, inside, density / 2),
// (-push, far-plane test, 0, 0), the scene fog's factors and (mode, radial, 0, 0).
inline constexpr const char kFrustumCorners[] = "_FrustumCornersWS";
inline constexpr const char kCameraPosition[] = "_CameraWS";
inline constexpr const char kHeightParameters[] = "_HeightParams";
inline constexpr const char kDistanceParameters[] = "_DistanceParams";
inline constexpr const char kSceneFogParameters[] = "_SceneFogParams";
inline constexpr const char kSceneFogMode[] = "_SceneFogMode";
// Tonemapping: the fixed operators' exposure, the user curve's time scale (the curve itself is kCurveTexture), the
// adaptation speed, the adaptive operators' (key, key, key, white point squared) and the adapted luminance.
inline constexpr const char kExposure[] = "_Exposure";
inline constexpr const char kRangeScale[] = "_CurveRangeScale";
inline constexpr const char kAdaptationSpeed[] = "_AdaptationSpeed";
inline constexpr const char kHdrParameters[] = "_ToneParameters";
inline constexpr const char kSmallTexture[] = "_AdaptedLuminanceTex";
// Camera motion blur: the view-projections, the tile size (sent twice), the velocity limits and jitter, the
// velocity, tile and neighbour images, the camera's blur vector, the display scale and the soft depth distance
// (the noise texture is kNoiseTexture).
inline constexpr const char kInverseViewProjection[] = "_InverseViewProjection";
inline constexpr const char kPreviousViewProjection[] = "_PreviousViewProjection";
inline constexpr const char kToPreviousView[] = "_CurrentToPrevious";
inline constexpr const char kToPreviousViewLeft[] = "_CurrentToPreviousLeft";
inline constexpr const char kToPreviousViewRight[] = "_CurrentToPreviousRight";
inline constexpr const char kMaxRadiusOrTile[] = "_TileSize";
inline constexpr const char kMaxVelocity[] = "_TileTexels";
inline constexpr const char kMinVelocity[] = "_MinVelocity";
inline constexpr const char kVelocityScale[] = "_VelocityScale";
inline constexpr const char kJitter[] = "_Jitter";
inline constexpr const char kVelocityTexture[] = "_VelocityTex";
inline constexpr const char kNeighbourMaxTexture[] = "_NeighbourMaxTex";
inline constexpr const char kTileMaxTexture[] = "_TileMaxTex";
inline constexpr const char kBlurDirection[] = "_CameraBlurVector";
inline constexpr const char kDisplayVelocityScale[] = "_VelocityDisplayScale";
inline constexpr const char kSoftZDistance[] = "_SoftDepthDistance";
// Depth of field: (1, focal size, aperture strength, focal distance), the widened foreground, the low-resolution
// blur, the blurred colour and foreground circles of the scatter, its spawn heuristic and (scale, intensity,
// threshold, blur width), the point buffer and (1 / width, 1 / height, blur width, 0) of its sprites (the offsets
// are kOffsets, the sprite image kMainTexture).
inline constexpr const char kCurveParameters[] = "_FocusCurve";
inline constexpr const char kForegroundOverlapTexture[] = "_ForegroundOverlapTex";
inline constexpr const char kLowResolutionTexture[] = "_LowResolutionTex";
inline constexpr const char kBlurredColourTexture[] = "_BlurredColourTex";
inline constexpr const char kSpawnHeuristic[] = "_SpawnHeuristic";
inline constexpr const char kBokehParameters[] = "_BokehParameters";
inline constexpr const char kForegroundCocTexture[] = "_ForegroundCocTex";
inline constexpr const char kPointBuffer[] = "_BokehPoints";
inline constexpr const char kScreenParameters[] = "_SpriteScreen";
// The older depth of field: foreground extrusion, curve parameters (near, far, half range, focal depth), the
// inverse size of the target, the bokeh thresholds, the taps of the blur and composite passes and the bokeh
// sprites' marks, scale and strength (the offsets are kOffsets, the strength kIntensity, the shape kMainTexture).
inline constexpr const char kForegroundExtrude[] = "_ForegroundExtrude";
inline constexpr const char kFocusCurveParameters[] = "_FocusCurveParams";
inline constexpr const char kInverseSize[] = "_InverseTargetSize";
inline constexpr const char kBokehThresholds[] = "_BokehThresholds";
inline constexpr const char kTapLow[] = "_TapLow";
inline constexpr const char kTapMedium[] = "_TapMedium";
inline constexpr const char kTapHigh[] = "_TapHigh";
inline constexpr const char kTapLowBackground[] = "_TapLowBackground";
inline constexpr const char kTapLowForeground[] = "_TapLowForeground";
inline constexpr const char kBokehSource[] = "_BokehMarks";
inline constexpr const char kBokehScale[] = "_BokehSpriteScale";
} // namespace KorvaEngine::ImageEffects::ShaderProperties
