// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"

#include <cstring>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
static constexpr size_t kCloudHandlerReadBufferSize = 2048;

const char* GetCloudServiceName(int32_t type)
{
    switch (type)
    {
        case kCloudServiceAnalytics: return "Analytics";
        case kCloudServiceEditor: return "Editor";
        default: return "UnknownType";
    }
}

// One folder name: never empty, "." or "..", no separator, so the service folder stays below the base.
static bool CloudHandlerIsFolderName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

CloudServiceHandler::CloudServiceHandler(int32_t type) : m_Type(type), m_ServiceName(GetCloudServiceName(type))
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    Shutdown();
}

bool CloudServiceHandler::Initialize(const char* projectId, uint32_t flags)
{
    if (m_Initialized.load())
        return false;
    if (!CloudHandlerIsFolderName(projectId))
    {
        KORVA_ERROR("Cloud services: the project id \"%s\" is not a folder name.", projectId != nullptr ? projectId : "");
        return false;
    }
    m_ProjectId = projectId;
    core::string base = GetAppLibraryPath();
    if (base.empty())
        base = GetAppCachesPath();
    m_ServiceFolder = Format("%s/Korva/%s/%s", base.c_str(), projectId, m_ServiceName.c_str());
    if ((flags & kCloudInitializeClearService) != 0)
        FilePathEntry(m_ServiceFolder.c_str()).Delete(true);
    m_ArchiveRoot = m_ServiceFolder + "/ArchivedEvents";
    if ((flags & kCloudInitializeClearArchive) != 0)
        FilePathEntry(m_ArchiveRoot.c_str()).Delete(true);
    if (!CreateFolderWithParents(m_ArchiveRoot))
    {
        KORVA_ERROR("Cloud services: could not create \"%s\".", m_ArchiveRoot.c_str());
        return false;
    }
    m_Scheduler.Start();
    m_ReadBuffer = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemCloudService, kCloudHandlerReadBufferSize, 16));
    m_Producer.Initialize(m_ArchiveRoot.c_str(), &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveRoot.c_str(), m_ReadBuffer, kCloudHandlerReadBufferSize, &m_Scheduler, &m_Client);
    m_Dispatcher.SetProducer(&m_Producer);
    m_Producer.SetListener(&m_Dispatcher);
    m_Initialized.store(true);
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized.load())
        return false;
    m_Initialized.store(false);
    m_Producer.Shutdown();
    m_Dispatcher.Shutdown();
    m_Scheduler.Stop();
    m_Client.ReleaseRequest();
    KORVA_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    return true;
}

bool CloudServiceHandler::StartDataProducer(const char* header, uint32_t maxQueue, uint32_t timeoutSeconds)
{
    return m_Producer.Start(header, maxQueue, timeoutSeconds);
}

bool CloudServiceHandler::StartDataDispatcher(const DispatcherConfig& config, const WebRequestRestHeaderMap& extraHeaders)
{
    m_Config.format = config.format;
    m_Config.maxPerRequest = config.maxPerRequest;
    m_Config.expiry = config.expiry;
    m_Config.maxContinuous = config.maxContinuous;
    m_Config.continuousPause = config.continuousPause;
    m_Config.headerName = config.headerName;
    m_Config.commonName = config.commonName;
    m_Config.eventsName = config.eventsName;
    m_Config.formatOneUrl = config.formatOneUrl;
    m_Config.formatTwoUrl = config.formatTwoUrl;
    m_Config.retryDelays = config.retryDelays;
    for (const WebHeaderPair& pair : extraHeaders.Pairs())
        m_Client.SetRequestHeader(pair.name.c_str(), pair.value.c_str());
    return m_Dispatcher.Start(&m_Config);
}

void CloudServiceHandler::Flush()
{
    if (!m_Initialized.load())
        return;
    m_Dispatcher.Kick();
    m_Producer.Flush();
}

bool CloudServiceHandler::WriteFile(const char* name, const core::string& text)
{
    if (!m_Initialized.load() || !CloudHandlerIsFolderName(name))
        return false;
    return WriteArchiveFileAtomically(m_ServiceFolder + "/" + name, text.c_str(), text.size());
}

bool CloudServiceHandler::ReadFile(const char* name, core::string& text)
{
    if (!m_Initialized.load() || !CloudHandlerIsFolderName(name))
        return false;
    return ReadArchiveFile(m_ServiceFolder + "/" + name, text);
}

bool CloudServiceHandler::Update()
{
    if (!m_Initialized.load() || m_Type == kCloudServiceEditor)
        return true;
    m_Producer.Update();
    m_Dispatcher.Update();
    return false;
}
} // namespace CloudWebService
