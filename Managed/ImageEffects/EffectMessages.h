// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed texts of the image effects' log messages, kept in one place. Each message is assembled from these
// pieces and the objects' string forms ("name (Type)") in the order the comment gives.
#pragma once

namespace KorvaEngine::ImageEffects::EffectMessages
{
// Warning of the base resource check: kBaseCheckPrefix, component, kBaseCheckSuffix.
inline constexpr const char kBaseCheckPrefix[] = "Image effect ";
inline constexpr const char kBaseCheckSuffix[] = " does not check its resources; it runs only while supported.";
// Log of a missing shader: kMissingShader, component.
inline constexpr const char kMissingShader[] = "Missing shader in ";
// Log of an unsupported shader: kShaderPrefix, shader, kShaderMiddle, component, kUnsupportedSuffix.
inline constexpr const char kShaderPrefix[] = "The shader ";
inline constexpr const char kShaderMiddle[] = " on effect ";
inline constexpr const char kUnsupportedSuffix[] = " is not supported on this device.";
// Log of ReportShaderSupport: kShaderPrefix, shader, kShaderMiddle, component, kReportSuffix.
inline constexpr const char kReportSuffix[] = " was checked for support.";
// Warning when a resource check disabled the effect: kAutoDisablePrefix, component, kAutoDisableSuffix.
inline constexpr const char kAutoDisablePrefix[] = "The image effect ";
inline constexpr const char kAutoDisableSuffix[] = " has been disabled as it is not supported on this device.";
// Warning of the film grain without a noise texture (the component's transform is the context).
inline constexpr const char kMissingNoiseTexture[] =
    "The film grain has no noise texture assigned; the image passes through unchanged.";
// Log of the noise and scratches effect when one of its two shaders is missing.
inline constexpr const char kMissingNoiseShaders[] =
    "The noise and scratches effect needs both of its grain shaders; it is disabled.";
// Log of the lookup-texture correction: a conversion without a strip, and a strip of the wrong size
// (kLookupStripPrefix, strip, kLookupStripSuffix).
inline constexpr const char kMissingLookupStrip[] = "There is no lookup strip to convert.";
inline constexpr const char kLookupStripPrefix[] = "The lookup strip ";
inline constexpr const char kLookupStripSuffix[] = " is not N*N wide and N high (N cubed entries); the lookup is unchanged.";
// Error of the tonemapping with an operator it does not know (the image is shown unmapped).
inline constexpr const char kUnknownToneOperator[] =
    "The tonemapping operator is not one of 0 to 6; the image is shown unmapped.";
// The quad drawing helper's informational line.
inline constexpr const char kQuadDrawingNotice[] =
    "The quad drawing helper draws image effect geometry with immediate-mode quads.";
} // namespace KorvaEngine::ImageEffects::EffectMessages
