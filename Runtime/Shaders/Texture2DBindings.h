// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes KorvaEngine.Texture (sizes, sampler settings, texel size) and
// KorvaEngine.Texture2D (creation from script, readability, Apply, pixel access, the built-in white texture),
// registered as internal calls. Pixel reads need a readable texture; others raise KorvaEngine.KorvaException.
// Main thread (script calls).
#pragma once

/// Registers the KorvaEngine.Texture and KorvaEngine.Texture2D bindings; a binding family the player's start-up
/// registers.
void RegisterTexture2DBindings();
class ScriptTextureFactory;
/// The factory RegisterTexture2DBindings installs for script-created textures of every kind.
ScriptTextureFactory& GetTextureScriptFactory();
