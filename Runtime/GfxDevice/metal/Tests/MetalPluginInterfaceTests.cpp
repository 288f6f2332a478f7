// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include <ios>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Math/Color.h"

namespace
{
using MetalPluginInterfaceTests = MetalDeviceTest;

// The table as a plug-in finds it: through the registry, by identifier.
const PluginMetalInterface* FindMetalInterface(const PluginInterfaceGUID& guid)
{
    // The cast relies on the identifier alone to say which table was found. An unknown identifier
    // gives null, which stays null through the cast.
    return static_cast<const PluginMetalInterface*>(GetPluginInterfaces()->FindInterface(&guid));
}

TEST_F(MetalPluginInterfaceTests, APluginFindsTheTableByEitherIdentifierAndNothingByAnother)
{
    RegisterMetalPluginInterface();
    const PluginMetalInterface* first = FindMetalInterface(kPluginMetalInterfaceGUID);
    // This lookup passes the identifier as two separate words instead of a struct.
    const PluginMetalInterface* second = static_cast<const PluginMetalInterface*>(
        GetPluginInterfaces()->FindInterfaceByWords(0x29F8F3D03833465Eull, 0x92138551C15D823Dull));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The entries are compared rather than the table addresses, so the two identifiers may be
    // served by separate tables as long as both lead to the same functions.
    EXPECT_EQ(first->PluginGetDevice, second->PluginGetDevice);
    EXPECT_EQ(first->PluginGetStencilTexture, second->PluginGetStencilTexture);
    // Registering again must leave the table where it was, since a plug-in may hold on to the
    // pointer it found.
    RegisterMetalPluginInterface();
    EXPECT_EQ(FindMetalInterface(kPluginMetalInterfaceGUID), first) << "registered once";
    const PluginInterfaceGUID unknown[] = {{0x992C8EAEA95811E5ull, 0}, {0, 0x9A62C4B5B9876117ull}, {1, 2}};
    for (const PluginInterfaceGUID& guid : unknown)
        EXPECT_EQ(FindMetalInterface(guid), nullptr) << std::hex << guid.first << " " << guid.second;
}

TEST_F(MetalPluginInterfaceTests, TheEntriesGiveTheDeviceItsCommandBufferEncoderAndPass)
{
    RegisterMetalPluginInterface();
    const PluginMetalInterface& plugin = *FindMetalInterface(kPluginMetalInterfaceGUID);
    ASSERT_NE(plugin.PluginGetBundle(), nullptr);
    // A plug-in can look up Metal's classes by name through this bundle instead of linking against
    // them.
    EXPECT_NE(plugin.PluginGetBundle()->ClassNamed("MTLRenderPassDescriptor"), nullptr);
    EXPECT_EQ(plugin.PluginGetDevice(), &m_Device->GetMTLDevice());
    // The plug-in asks before the context is examined, so a command buffer opened on request must
    // also be the one the device goes on using.
    ASSERT_NE(plugin.PluginGetCommandBuffer(), nullptr);
    EXPECT_EQ(plugin.PluginGetCommandBuffer(), m_Device->GetRenderContext().commandBuffer.Get());
    EXPECT_EQ(plugin.PluginGetRenderEncoder(), nullptr) << "no pass open yet";
    // The descriptor comes back by value, so having no pass shows as an empty attachment and not
    // as a null pointer.
    EXPECT_FALSE(plugin.PluginGetRenderPassDescriptor().colorAttachments[0].texture);

    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // No draw has been made since the clear, yet the plug-in must already get an encoder it can
    // record into.
    ASSERT_NE(plugin.PluginGetRenderEncoder(), nullptr);
    EXPECT_EQ(plugin.PluginGetRenderEncoder(), m_Device->GetRenderContext().renderEncoder.Get());
    // This copy is taken while the pass is open. Its Clear load action shows that the device's
    // clear became part of the pass.
    const metal::RenderPassDescriptor pass = plugin.PluginGetRenderPassDescriptor();
    EXPECT_EQ(pass.colorAttachments[0].texture.Get(), target->texture.Get());
    EXPECT_EQ(pass.colorAttachments[0].loadAction, metal::LoadAction::Clear);

    plugin.PluginEndRenderPass();
    EXPECT_EQ(plugin.PluginGetRenderEncoder(), nullptr);
    // After the plug-in ends the pass the engine's target is no longer bound, so it must be set
    // again before more drawing goes to it.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), &m_Device->GetPlaceholderColorSurface()) << "targets reset";
    // The cleared target kept what the pass wrote.
    EXPECT_EQ(ReadPixels(target)[0], MetalTestPixel(0, 0, 0, 255));
}

// The drawable a test shell hands out for the surface that stands for the screen.
metal::Texture* s_PluginTestDrawable = nullptr;

TEST_F(MetalPluginInterfaceTests, SurfacesGiveTheirTexturesAndAScreenSurfaceTheDrawable)
{
    RegisterMetalPluginInterface();
    const PluginMetalInterface& plugin = *FindMetalInterface(kPluginMetalInterfaceGUID);
    RenderSurfaceMetal* color = MakeColorTarget(4, 4);
    RenderSurfaceMetal* resolve = MakeColorTarget(4, 4);
    RenderSurfaceMetal* depth = MakeDepthTarget(4, 4);
    ASSERT_TRUE(color->texture && resolve->texture && depth->texture);
    EXPECT_EQ(plugin.PluginGetRenderSurface(color), color);
    // The device client's back-buffer record (the generic one) stands for the device's back buffer.
    RenderSurfaceBase clientBackBuffer{};
    // The record is a plain RenderSurfaceBase with no Metal fields, so the entry has to swap it
    // for the device's own surface rather than cast it. This test sets no back buffer, which makes
    // the placeholder the expected answer.
    clientBackBuffer.isColor = 1;
    clientBackBuffer.isBackBuffer = 1;
    EXPECT_EQ(plugin.PluginGetRenderSurface(&clientBackBuffer), &m_Device->GetPlaceholderColorSurface());

    // Depth format 1 keeps no stencil; format 2 (MakeDepthTarget) a Stencil8 texture beside the depth one.
    auto* depthOnly = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(false));
    m_Surfaces.push_back(depthOnly);
    // The create call receives just the surface and a format, so size, dimension and sample count
    // have to be set on the surface beforehand.
    depthOnly->width = depthOnly->height = 4;
    depthOnly->dimension = 2;
    m_Device->CreateDepthRenderSurfacePlatform(depthOnly, 1);
    auto* multisampled = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    m_Surfaces.push_back(multisampled);
    multisampled->width = multisampled->height = 4;
    multisampled->dimension = 2;
    multisampled->samples = 4;
    m_Device->CreateColorRenderSurfacePlatform(multisampled, 8);
    // The table below takes raw pointers from these textures, so the test stops here if one was
    // not created.
    ASSERT_TRUE(depth->stencilTexture && depthOnly->texture && multisampled->resolveTexture);
    EXPECT_EQ(depth->stencilTexture->Descriptor().format, metal::PixelFormat::Stencil8);
    EXPECT_FALSE(depthOnly->stencilTexture);

    struct Case
    {
        const char* name;
        RenderSurfaceBase* surface;
        metal::Texture* texture;
        metal::Texture* resolveTexture;
        metal::Texture* stencilTexture;
    };
    // Each row gives the expected answer of all three texture entries for one surface. A texture
    // the surface lacks is answered with null, and so is a null surface.
    const Case cases[] = {
        {"colour", color, color->texture.Get(), nullptr, nullptr},
        {"multisampled colour: its single-sample twin", multisampled, multisampled->texture.Get(),
         multisampled->resolveTexture.Get(), nullptr},
        {"depth with stencil: no resolve texture", depth, depth->texture.Get(), nullptr, depth->stencilTexture.Get()},
        {"depth without stencil", depthOnly, depthOnly->texture.Get(), nullptr, nullptr},
        {"null", nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.PluginGetSurfaceTexture(c.surface), c.texture);
        EXPECT_EQ(plugin.PluginGetResolveTexture(c.surface), c.resolveTexture);
        EXPECT_EQ(plugin.PluginGetStencilTexture(c.surface), c.stencilTexture);
    }

    // A surface standing for the screen takes the drawable on the plug-in's first ask: as its own texture, or as
    // its resolve surface's when it resolves.
    metal::TextureDescriptor descriptor;
    descriptor.width = descriptor.height = 4;
    metal::Ref<metal::Texture> drawable = m_Device->GetMTLDevice().NewTexture(descriptor);
    // The hook is a lambda without captures, so the drawable has to reach it through a static.
    s_PluginTestDrawable = drawable.Get();
    // Starting from the current hooks replaces the drawable hook and leaves the others as they
    // were.
    MetalShellHooks hooks = GetMetalShellHooks();
    hooks.acquireDrawableTexture = [](void*) { return s_PluginTestDrawable; };
    SetMetalShellHooks(hooks);
    int displaySurface = 0;
    // A non-null displaySurface is what makes the surface stand for the screen. It points to a
    // local, so it is reset before the test returns.
    color->displaySurface = &displaySurface;
    // Asking for the drawable replaces color->texture. This reference keeps the original alive so
    // that it can be put back for the resolving case.
    const metal::Ref<metal::Texture> own = color->texture;
    EXPECT_EQ(plugin.PluginGetSurfaceTexture(color), drawable.Get());
    color->texture = own;
    color->resolveSurface = resolve;
    EXPECT_EQ(plugin.PluginGetResolveTexture(color), drawable.Get());
    // When the surface resolves, the drawable goes into the resolve surface, because the resolved
    // pixels are what reaches the screen.
    EXPECT_EQ(resolve->texture.Get(), drawable.Get());
    EXPECT_EQ(color->texture.Get(), own.Get()) << "a resolving surface keeps its own texture";
    EXPECT_EQ(plugin.PluginGetStencilTexture(color), nullptr);
    color->displaySurface = nullptr;
    color->resolveSurface = nullptr;
    // The static outlives the local reference to the drawable, so it is cleared to keep the hook
    // from returning a stale pointer.
    s_PluginTestDrawable = nullptr;
}

TEST_F(MetalPluginInterfaceTests, ASurfaceTextureIsRegisteredUnderTheSurfaceIDOrANewOne)
{
    metal::TextureDescriptor descriptor;
    descriptor.width = descriptor.height = 2;
    metal::Ref<metal::Texture> texture = m_Device->GetMTLDevice().NewTexture(descriptor);
    ASSERT_TRUE(texture);
    RenderSurfaceBase surface{};
    surface.textureID.m_ID = 90;
    // A surface that already has an ID keeps it, so lookups by 90 now find this texture.
    EXPECT_EQ(m_Device->RegisterSurfaceNativeTexture(&surface, texture.Get()).m_ID, 90u);
    ASSERT_NE(m_Device->GetTextures().Find(surface.textureID), nullptr);
    EXPECT_EQ(m_Device->GetTextures().Find(surface.textureID)->texture.Get(), texture.Get());

    // Without an ID: a new one of the device's own, or none without a texture.
    const int owned = m_Device->GetOwnedTextureIDCount();
    // Both counts are taken after ID 90 was registered, so the later differences cover just the
    // calls made from here on.
    const size_t registered = m_Device->GetTextures().Count();
    RenderSurfaceBase unnamed{};
    const TextureID fresh = m_Device->RegisterSurfaceNativeTexture(&unnamed, texture.Get());
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_EQ(m_Device->GetOwnedTextureIDCount(), owned + 1);
    ASSERT_NE(m_Device->GetTextures().Find(fresh), nullptr);
    EXPECT_EQ(m_Device->GetTextures().Find(fresh)->texture.Get(), texture.Get());
    // A null surface is treated like one without an ID. Registering the same texture again gives a
    // second ID instead of returning the first.
    const TextureID other = m_Device->RegisterSurfaceNativeTexture(nullptr, texture.Get());
    EXPECT_TRUE(other.IsValid());
    EXPECT_NE(other.m_ID, fresh.m_ID);
    EXPECT_EQ(m_Device->RegisterSurfaceNativeTexture(&unnamed, nullptr).m_ID, 0u);
    EXPECT_EQ(m_Device->RegisterSurfaceNativeTexture(nullptr, nullptr).m_ID, 0u);
    // Of the four calls since the counts were taken, the two with a texture added an entry each.
    // The two with a null texture returned ID 0 and used up no ID.
    EXPECT_EQ(m_Device->GetTextures().Count(), registered + 2);
    EXPECT_EQ(m_Device->GetOwnedTextureIDCount(), owned + 2);
}

TEST(MetalPluginInterfaceWithoutDeviceTests, EveryEntryAnswersNullWithoutADevice)
{
    // This is a plain TEST without the device fixture, and the checks below mean something only
    // while no device exists.
    ASSERT_EQ(GetMetalDevice(), nullptr);
    RegisterMetalPluginInterface();
    const PluginMetalInterface& plugin = *FindMetalInterface(kPluginMetalInterfaceV2GUID);
    EXPECT_EQ(plugin.PluginGetDevice(), nullptr);
    EXPECT_EQ(plugin.PluginGetCommandBuffer(), nullptr);
    EXPECT_EQ(plugin.PluginGetRenderEncoder(), nullptr);
    // Ending a pass without a device must simply return, since the entry has no result through
    // which to report it.
    plugin.PluginEndRenderPass();
    EXPECT_FALSE(plugin.PluginGetRenderPassDescriptor().colorAttachments[0].texture);
    RenderSurfaceBase surface{};
    // The surface is a real colour surface, so the null answers below come from the missing device
    // and not from a null argument.
    surface.isColor = 1;
    EXPECT_EQ(plugin.PluginGetRenderSurface(&surface), nullptr);
    EXPECT_EQ(plugin.PluginGetSurfaceTexture(&surface), nullptr);
    EXPECT_EQ(plugin.PluginGetResolveTexture(&surface), nullptr);
}
} // namespace
