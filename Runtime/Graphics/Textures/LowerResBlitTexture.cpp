// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"

namespace
{
constexpr int32_t kBlitTextureAwakeMode = 4;
constexpr uint32_t kBlitTextureHideFlags = 61; // hidden, never saved
} // namespace

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    // The device drops its own record of the mapping (the Metal device keeps a pooled entry); the base device
    // clears the table entry.
    if (IsGfxDevice())
        GetGfxDevice().UnregisterNativeTexture(GetTextureID());
    else
        GetResourceIDTable().UpdateResource(GetTextureID().m_ID, nullptr);
    // Objects go before the screen manager at clean-up: a later ask makes a new texture instead of answering
    // this one.
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->m_LowResBlitTexture == this)
        screen->m_LowResBlitTexture = nullptr;
    RenderTexture::CleanupBeforeDestroy();
}

LowerResBlitTexture* ScreenManager::GetLowResBlitTexture()
{
    if (m_LowResBlitTexture == nullptr)
    {
        auto* texture = KORVA_NEW(LowerResBlitTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->AwakeAfterLoad(kBlitTextureAwakeMode);
        texture->SetHideFlags(kBlitTextureHideFlags);
        m_LowResBlitTexture = texture;
    }
    return m_LowResBlitTexture;
}

void RegisterLowerResBlitTextureClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<LowerResBlitTexture, RenderTexture>(
        kLowerResBlitTextureClassID, "LowerResBlitTexture", "", "Core", kTypeConcrete));
}
