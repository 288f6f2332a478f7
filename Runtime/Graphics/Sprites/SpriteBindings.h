// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Sprite's queries: its rect, border, pixels per unit, texture and separate alpha
// texture, packing, texture rect, outer and inner texture coordinates and padding. A null or destroyed self
// raises NullReferenceException. No state. Main thread (script calls).
#pragma once

/// Registers every sprite binding. Built into korva_meshes, so the player registers the family itself before the
/// root domain starts.
void RegisterSpriteBindings();
