// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"

#include <utility>

#include "Platform/Metal/MetalDevice.h"

// Turns engine depth and stencil settings into Metal depth-stencil state objects.
// CreateMetalDepthStencilState starts from a default descriptor, fills a stencil face for each
// compare value that is not 0, adds the depth test, exchanges the two faces up to twice and asks
// the device for the state. Depth and stencil need separate compare tables because only depth is
// stored reversed. MetalStencilMayWrite works on its own from the same stencil settings. Nothing
// is kept between calls.
metal::CompareFunction MetalDepthCompareFunction(int value)
{
    using metal::CompareFunction;
    // Less and greater trade places while the equality tests stay put: 2 (less) gives Greater and
    // 4 (less or equal) gives GreaterEqual.
    constexpr CompareFunction kDepth[9] = {CompareFunction::Always,   CompareFunction::Never,        CompareFunction::Greater,
                                           CompareFunction::Equal,    CompareFunction::GreaterEqual, CompareFunction::Less,
                                           CompareFunction::NotEqual, CompareFunction::LessEqual,    CompareFunction::Always};
    return value >= 0 && value < 9 ? kDepth[value] : CompareFunction::Always;
}

metal::CompareFunction MetalStencilCompareFunction(int value)
{
    using metal::CompareFunction;
    // Stencil values are not reversed, so 2 stays Less here where the depth table gives Greater.
    constexpr CompareFunction kStencil[9] = {CompareFunction::Always,   CompareFunction::Never,        CompareFunction::Less,
                                             CompareFunction::Equal,    CompareFunction::LessEqual,    CompareFunction::Greater,
                                             CompareFunction::NotEqual, CompareFunction::GreaterEqual, CompareFunction::Always};
    return value >= 0 && value < 9 ? kStencil[value] : CompareFunction::Always;
}

namespace
{
metal::StencilDescriptor StateObjectStencilFace(const GfxStencilState& stencil, uint8_t compare, uint8_t pass, uint8_t fail,
                                                uint8_t depthFail)
{
    metal::StencilDescriptor face;
    face.compare = MetalStencilCompareFunction(compare);
    // The mask keeps the cast within Metal's eight stencil operations, 0 (keep) to 7.
    face.depthStencilPass = static_cast<metal::StencilOperation>(pass & 7);
    face.stencilFail = static_cast<metal::StencilOperation>(fail & 7);
    face.depthFail = static_cast<metal::StencilOperation>(depthFail & 7);
    face.readMask = stencil.readMask;
    face.writeMask = stencil.writeMask;
    return face;
}
} // namespace

bool MetalStencilMayWrite(const GfxStencilState& stencil)
{
    // The OR is 0 only when all three operations are keep, so one test covers them.
    const auto faceWrites = [](uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
    { return compare != 0 && ((pass | fail | depthFail) & 7) != 0; };
    return stencil.writeMask != 0 && (faceWrites(stencil.stencilFuncFront, stencil.stencilPassOpFront, stencil.stencilFailOpFront,
                                                 stencil.stencilZFailOpFront) ||
                                      faceWrites(stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack,
                                                 stencil.stencilZFailOpBack));
}

metal::Ref<metal::DepthStencilState> CreateMetalDepthStencilState(metal::Device& device, const MetalDepthStencilKey& key,
                                                                  bool swapStencilFacesWhenFlipped)
{
    metal::DepthStencilDescriptor descriptor;
    if (key.stencil != nullptr && key.stencilAllowed != 0)
    {
        const GfxStencilState& stencil = *key.stencil;
        // A face with compare value 0 stays absent from the descriptor.
        if (stencil.stencilFuncFront != 0)
        {
            descriptor.hasFrontStencil = true;
            descriptor.front = StateObjectStencilFace(stencil, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                                                      stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        }
        if (stencil.stencilFuncBack != 0)
        {
            descriptor.hasBackStencil = true;
            descriptor.back = StateObjectStencilFace(stencil, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                                                     stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
        }
    }
    if (key.depth != nullptr)
    {
        descriptor.depthCompare = MetalDepthCompareFunction(key.depth->depthFunc);
        // Both the state and the key must allow depth writes; either one at 0 turns them off.
        descriptor.depthWriteEnabled = key.depth->depthWrite != 0 && key.depthWriteAllowed != 0;
    }
    const auto exchange = [&descriptor]
    {
        // The presence flags must move with the faces, or a lone front face would end up marked
        // absent.
        std::swap(descriptor.front, descriptor.back);
        std::swap(descriptor.hasFrontStencil, descriptor.hasBackStencil);
    };
    if (key.swapStencilFaces != 0)
        exchange();
    // With both conditions true the second exchange undoes the first, and the faces end where they
    // began.
    if (swapStencilFacesWhenFlipped && key.faceOrderFlag != 0)
        exchange();
    metal::Ref<metal::DepthStencilState> state = device.NewDepthStencilState(descriptor);
    state->SetLabel("DepthState");
    return state;
}
