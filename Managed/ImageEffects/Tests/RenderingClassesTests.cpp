// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The temporary render textures of the script rendering classes, as the effects request them.
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::RenderTexture;
using KorvaEngine::RenderTextureDescriptor;

// Requests temporary render textures and checks what reaches the recorded engine calls: the depth
// bits turned into an index, and invalid descriptors refused with an exception. Each texture is
// released as soon as it is obtained, so an accepted request leaves exactly two calls. ClearCalls
// separates the rows.
TEST_F(EffectsTest, TemporaryDepthBitsMapToTheDepthIndex)
{
    struct Case
    {
        int depthBits;
        float index;
    };
    // The values sit around the steps: -1 and 0 give index 0, 15 and 16 give 1, and 17 and 24 give
    // 2.
    for (const Case& c : {Case{-1, 0.0f}, Case{0, 0.0f}, Case{15, 1.0f}, Case{16, 1.0f}, Case{17, 2.0f}, Case{24, 2.0f}})
    {
        SCOPED_TRACE(c.depthBits);
        ClearCalls();
        RenderTexture::ReleaseTemporary(RenderTexture::GetTemporary(64, 32, c.depthBits));
        ASSERT_EQ(Calls().size(), 2u);
        // The first call is the request itself. Its numbers are compared as floats, so the
        // combined flags (0xA6, or 166) are converted too.
        EXPECT_EQ(Calls()[0].numbers, (std::vector<float>{64.0f, 32.0f, 7.0f, c.index, static_cast<float>(0x82 | 0x4 | 0x20)}));
    }
}

TEST_F(EffectsTest, TemporaryDescriptorsAreValidatedBeforeThePoolIsAsked)
{
    struct Case
    {
        const char* what;
        int width;
        int height;
        int volumeDepth;
        int samples;
        const char* message; // null: accepted
    };
    // Each refused row breaks a single field, so the message can be tied to that field.
    const Case cases[] = {
        {"zero width", 0, 4, 1, 1, "The width of a render texture must be greater than zero (width)."},
        {"zero height", 4, 0, 1, 1, "The height of a render texture must be greater than zero (height)."},
        {"zero volume depth", 4, 4, 0, 1, "The volume depth of a render texture must be greater than zero (volumeDepth)."},
        {"three samples", 4, 4, 1, 3, "The sample count of a render texture must be 1, 2, 4 or 8 (msaaSamples)."},
        {"eight samples", 4, 4, 1, 8, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearCalls();
        // Fields not set below stay zero.
        RenderTextureDescriptor descriptor{};
        descriptor.width = c.width;
        descriptor.height = c.height;
        descriptor.volumeDepth = c.volumeDepth;
        descriptor.msaaSamples = c.samples;
        descriptor.dimension = 2;
        std::string raised;
        try
        {
            // If GetTemporary raises, ReleaseTemporary is not reached.
            RenderTexture::ReleaseTemporary(RenderTexture::GetTemporary(descriptor));
        }
        catch (const VelmirRaisedException& exception)
        {
            raised = std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) + ": " +
                     VelmirStringToUTF8(exception.GetException()->m_Message);
        }
        if (c.message == nullptr)
        {
            // An empty text means that nothing was raised.
            EXPECT_EQ(raised, "");
            EXPECT_EQ(CallNames(), (std::vector<std::string>{"GetTemporary", "ReleaseTemporary"}));
        }
        else
        {
            EXPECT_EQ(raised, std::string("ArgumentException: ") + c.message);
            // No recorded call may exist here, which proves that the check comes before the
            // request.
            EXPECT_TRUE(Calls().empty());
        }
    }
}
} // namespace
} // namespace EffectsTests
