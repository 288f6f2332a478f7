// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native functions behind the script classes KorvaEngine.Font and KorvaEngine.TextGenerator, and the call
// into script code when a dynamic font's texture was rebuilt. Main thread.
#pragma once

/// Registers the bindings (each name once) and installs the fonts' texture-rebuilt notification; before the
/// scripting root domain starts.
void RegisterTextRenderingBindings();
