// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConfigRegistry.h"

#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace KorvaConnect
{
ConfigRegistry* CreateConfigRegistry()
{
    return KORVA_NEW(ConfigRegistry, kMemCloudService)();
}

ConfigRegistry::~ConfigRegistry()
{
    for (auto& section : m_Sections)
        KORVA_DELETE(section.second, kMemCloudService);
}

void ConfigRegistry::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        KORVA_DELETE(this, kMemCloudService);
}

ConfigRegistry::SectionCallbacks& ConfigRegistry::SectionOf(const char* name)
{
    auto found = m_Sections.find(core::string(name));
    if (found == m_Sections.end())
        found = m_Sections.emplace(core::string(name), KORVA_NEW(SectionCallbacks, kMemCloudService)()).first;
    return *found->second;
}

void ConfigRegistry::RegisterSection(const char* name, SectionCallbacks::FunctionWithUserDataType reader, void* userData)
{
    Mutex::ScopedLock lock(m_Lock);
    SectionOf(name).Register(nullptr, reader, userData);
}

void ConfigRegistry::UnregisterSection(const char* name, SectionCallbacks::FunctionWithUserDataType reader, void* userData)
{
    Mutex::ScopedLock lock(m_Lock);
    SectionOf(name).Unregister(reader, userData);
}

void ConfigRegistry::RegisterUpdated(UpdatedCallbacks::FunctionWithUserDataType listener, void* userData)
{
    Mutex::ScopedLock lock(m_Lock);
    m_UpdatedCallbacks.Register(nullptr, listener, userData);
}

void ConfigRegistry::UnregisterUpdated(UpdatedCallbacks::FunctionWithUserDataType listener, void* userData)
{
    Mutex::ScopedLock lock(m_Lock);
    m_UpdatedCallbacks.Unregister(listener, userData);
}

uint32_t ConfigRegistry::GetSectionReaderCount(const char* name)
{
    Mutex::ScopedLock lock(m_Lock);
    const auto found = m_Sections.find(core::string(name));
    return found != m_Sections.end() ? found->second->GetNumRegistered() : 0;
}

bool ConfigRegistry::Apply(const core::string& text, bool fetchedFromServer, bool parse, int32_t responseCode)
{
    Mutex::ScopedLock lock(m_Lock);
    bool changed = false;
    if (parse)
    {
        uint64_t hash[2] = {0, 0};
        SpookyHash::Hash128(text.c_str(), text.size(), &hash[0], &hash[1]);
        if (hash[0] != m_Hash[0] || hash[1] != m_Hash[1])
        {
            m_Hash[0] = hash[0];
            m_Hash[1] = hash[1];
            ConfigDocument document;
            ParseConnectJson(document.document, text);
            if (!document.document.HasParseError() && document.document.IsObject())
            {
                for (auto& section : m_Sections)
                {
                    if (document.document.HasMember(section.first.c_str()))
                        section.second->Invoke(section.first.c_str(), document, fetchedFromServer);
                }
            }
            changed = true;
        }
    }
    m_UpdatedCallbacks.Invoke(fetchedFromServer, changed, responseCode);
    return changed;
}
} // namespace KorvaConnect
