// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fixture of the render texture tests: per test a recording device with capabilities that render the common formats
// up to 4096 pixels. The test executable's environment registers the texture classes.
#pragma once

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

class RenderTexture;

class RenderTextureTestBase : public testing::Test
{
protected:
    RenderTextureTestBase();
    ~RenderTextureTestBase() override;

    /// A registered, awoken render texture of the given size; destroyed with the fixture unless destroyed before.
    RenderTexture* MakeTexture(int width, int height, int depthFormat = 2);
    /// Destroys a texture made by MakeTexture (releasing it first, as destruction does).
    void DestroyTexture(RenderTexture* texture);

    ScopedTestGfxDevice m_Device;
};
