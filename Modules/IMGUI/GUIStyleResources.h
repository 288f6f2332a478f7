// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GUI's default font and default skin. The built-in font ("Arial.ttf") and skin
// ("GameSkin/GameSkin.guiskin", a script behaviour) come from the built-in resources and are remembered by
// instance ID from the first lookup that finds them until the static clean-up. Main thread only.
#pragma once

class Object;

/// The built-in font; logs "Couldn't load default font or font material!" and answers null when it is missing.
Object* GetGUIBuiltinFont();
/// The font a script set as the GUI default while it exists, else the built-in font.
Object* GetGUIDefaultFont();
/// The built-in skin; null when missing (no log: the script binding reports it).
Object* GetGUIDefaultSkin();
/// Registers "KorvaEngine.GUIUtility::Internal_GetDefaultSkin", which answers the skin's script object and
/// logs "Failed to find default skin in editor resources!" with null when there is none.
void RegisterGUIStyleResourceBindings();
/// Forgets the remembered font and skin.
void CleanupGUIStyleResources();
