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
} // namespace KorvaEngine::ImageEffects::ShaderProperties
