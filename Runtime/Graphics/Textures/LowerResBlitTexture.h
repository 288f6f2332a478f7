// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render texture that stands for a display's lower-resolution back buffer: the screen manager owns the one
// instance (ScreenManager::GetLowResBlitTexture, made at graphics start-up) and the shell's final blit maps its
// texture ID to the back buffer's colour surface. It has no surfaces of its own. Class ID 9604 is Korva's own.
// Main thread.
#pragma once

#include "Runtime/Graphics/Textures/RenderTexture.h"

inline constexpr int kLowerResBlitTextureClassID = 9604;

class LowerResBlitTexture : public RenderTexture
{
public:
    explicit LowerResBlitTexture(MemLabelId label) : RenderTexture(label) {}
    const Type* GetType() const override { return TypeOf<LowerResBlitTexture>(); }

    /// Forgets the back buffer the shell mapped to its texture ID, and stops being the screen manager's texture,
    /// before the render texture's own clean-up.
    void CleanupBeforeDestroy() override;
    /// Nothing to apply: the device's back buffer keeps its own sampling.
    void ApplySettings() override {}
    int GetDimension() const override { return 2; }
    int GetImageCount() const override { return 1; }
};

void RegisterLowerResBlitTextureClass();
