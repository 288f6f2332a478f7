// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// ASTC blocks decoded for the layer's emulated ASTC textures, through the system's ASTC codec (Debian
// libastcenc-dev). The engine's own ASTC decoder uses the same codec with the same settings (the LDR profile for the
// linear and sRGB forms alike; the sRGB forms' texels are then read through an sRGB view), so both give the same
// colours.
#include "Platform/Metal/MetalVulkan.h"

#include <astcenc.h>

#include <mutex>

#include "Runtime/Logging/LogAssert.h"

namespace metal
{
namespace
{
// One codec context per block edge, made on first use and kept for the process. A context decodes on one thread
// at a time: the mutex serialises decodes.
std::mutex s_AstcMutex;
astcenc_context* s_AstcContexts[13] = {};
} // namespace

bool DecodeASTCBlocks(PixelFormat format, uint32_t width, uint32_t height, const void* blocks, size_t size, void* rgba8)
{
    const uint32_t edge = BlockOf(format).width;
    std::lock_guard lock(s_AstcMutex);
    astcenc_context*& context = s_AstcContexts[edge];
    if (context == nullptr)
    {
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) !=
                ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        {
            context = nullptr;
            KORVA_ERROR("Metal: the ASTC codec could not be set up for %u x %u blocks", edge, edge);
            return false;
        }
    }
    void* slices[1] = {rgba8};
    astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error result =
        astcenc_decompress_image(context, static_cast<const uint8_t*>(blocks), size, &image, &identity, 0);
    astcenc_decompress_reset(context);
    KORVA_FAIL_COND_V(result != ASTCENC_SUCCESS, false, "Metal: ASTC blocks could not be decoded: %s",
                      astcenc_get_error_string(result));
    return true;
}
} // namespace metal
