// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConnectSettings.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace KorvaConnect
{
void PurchasingServiceSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
}

void PurchasingServiceSettings::SetEnabled(bool enabled)
{
    StoreEnabled(enabled);
    if (enabled && m_Owner != nullptr && !m_Owner->m_Analytics.m_Enabled)
        m_Owner->m_Analytics.SetEnabled(true);
}

void KorvaAnalyticsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

void KorvaAnalyticsSettings::SetEnabled(bool enabled)
{
    StoreEnabled(enabled);
    if (!enabled && m_Owner != nullptr && m_Owner->m_Purchasing.m_Enabled)
        m_Owner->m_Purchasing.SetEnabled(false);
}

void AdsServiceSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_GameId.clear();
}

KorvaConnectSettings::KorvaConnectSettings(MemLabelId label)
    : GlobalGameManager(label), m_Services{&m_CrashReporting, &m_Purchasing, &m_Analytics, &m_Ads, &m_PerformanceReporting}
{
    for (BaseConnectSettings* service : m_Services)
        service->SetOwner(this);
}

void KorvaConnectSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* service : m_Services)
        service->Reset();
}

void KorvaConnectSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void KorvaConnectSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void KorvaConnectSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    (void)transfer; // no references
}

void KorvaConnectSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void KorvaConnectSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

KorvaConnectSettings* GetKorvaConnectSettingsPtr()
{
    return static_cast<KorvaConnectSettings*>(GetManagerFromTable(kManagerKorvaConnectSettings));
}

void RegisterKorvaConnectSettingsType()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<KorvaConnectSettings, GlobalGameManager>(
        310, "KorvaConnectSettings", "", "KorvaConnect", kTypeConcrete));
}
} // namespace KorvaConnect
