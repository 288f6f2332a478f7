// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Tests/ConnectServerFixture.h"

#include <filesystem>

#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/KorvaConnect/Tests/ConnectTestSupport.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace ConnectTestSupport
{
// Builds the world a connect client test runs in, takes it apart again, and reads event types out
// of the requests the server recorded. SetUp resets the global device data, installs the device
// source, fake clock and empty output folder, and then puts the manager and the settings into the
// manager table. A test calls MakeClient before RunUntilRunning or RunUntilEvents, since both use
// m_Client without a check. TearDown lets pending web requests finish before the base fixture
// ends.
std::string g_TestOsVersion = "TestOS 1";
std::string g_TestAppVersion = "1.0";
std::vector<std::string> g_TestVRDevices;

namespace
{
// Reads the globals at the time of the call, so a test can change them after SetUp and the next
// report shows it.
void FillTestIdentity(KorvaConnect::DeviceIdentity& identity)
{
    identity.os_ver = g_TestOsVersion.c_str();
    identity.app_ver = g_TestAppVersion.c_str();
    for (const std::string& device : g_TestVRDevices)
        identity.vr_devices.push_back(device.c_str());
}
void FillTestDetails(KorvaConnect::DeviceDetails& details)
{
    details.model = "test";
}
const KorvaConnect::ConnectDeviceSource kTestDeviceSource = {&FillTestIdentity, &FillTestDetails};
} // namespace

std::vector<std::string> EventTypes(const std::vector<std::string>& requests)
{
    std::vector<std::string> types;
    for (const std::string& request : requests)
    {
        // A prefix test: rfind from position 0 can match only at the start, so config fetches are
        // skipped.
        if (request.rfind("POST /events", 0) != 0)
            continue;
        for (size_t at = request.find("{\"type\":\""); at != std::string::npos; at = request.find("{\"type\":\"", at + 1))
        {
            // The marker {"type":" is 9 characters long, so at + 9 is the first character of the
            // value, which runs to the next quote: {"type":"a.b" yields a.b.
            const size_t start = at + 9;
            types.push_back(request.substr(start, request.find('"', start) - start));
        }
    }
    return types;
}

void ConnectServerFixture::SetUp()
{
    CloudServerFixture::SetUp();
    g_TestOsVersion = "TestOS 1";
    g_TestAppVersion = "1.0";
    g_TestVRDevices.clear();
    KorvaConnect::SetConnectDeviceSource(&kTestDeviceSource);
    UseFakeConnectClock(1000);
    UseTestPlayerPrefs();
    m_Output = std::string(TestRunFolder()) + "/client-output";
    std::filesystem::remove_all(m_Output);
    SetPlayerOutputFolder(m_Output.c_str());
    m_Manager = KORVA_NEW(CloudWebService::CloudWebServicesManager, kMemCloudService)(kMemCloudService);
    SetManagerInTable(kManagerCloudWebServices, m_Manager);
    m_Settings = KORVA_NEW(KorvaConnect::KorvaConnectSettings, kMemCloudService)(kMemCloudService);
    m_Settings->m_Enabled = true;
    m_Settings->m_TestMode = true;
    m_Settings->m_Analytics.m_Enabled = true;
    m_Settings->m_TestConfigUrl = Address("/config").c_str();
    m_Settings->m_TestEventUrl = Address("/events").c_str();
    SetManagerInTable(kManagerKorvaConnectSettings, m_Settings);
    m_Server.SetRoute("/events", {200, {}, "", false});
    SetConfig("{\"connect\":{\"enabled\":true}}");
}

void ConnectServerFixture::TearDown()
{
    // The client goes first, while the manager and the settings are still in the table. It is null
    // in a test that never made one.
    if (m_Client != nullptr)
        m_Client->Release();
    KORVA_DELETE(m_Manager, kMemCloudService);
    SetManagerInTable(kManagerCloudWebServices, nullptr);
    KORVA_DELETE(m_Settings, kMemCloudService);
    SetManagerInTable(kManagerKorvaConnectSettings, nullptr);
    KorvaConnect::SetConnectDeviceSource(nullptr);
    RestoreConnectClock();
    SetPlayerOutputFolder("");
    // A batch posted just before the end finishes on its own; wait for it before the transport goes.
    EXPECT_TRUE(WaitFor([] { return GetWebRequestManager().GetRequestCount() == 0; }));
    CloudServerFixture::TearDown();
}

KorvaConnect::KorvaConnectClient* ConnectServerFixture::NewClient()
{
    return KORVA_NEW(KorvaConnect::KorvaConnectClient, kMemCloudService)();
}

KorvaConnect::KorvaConnectClient& ConnectServerFixture::MakeClient()
{
    // Meant for one call per test: m_Client holds a single client, and TearDown releases just that
    // one.
    m_Client = NewClient();
    m_Client->UpdateDeviceStatsService();
    return *m_Client;
}

bool ConnectServerFixture::RunUntilRunning()
{
    return RunUntil([&] { return m_Client->GetState() == KorvaConnect::kClientRunning; });
}

bool ConnectServerFixture::RunUntilEvents(size_t count)
{
    if (!RunUntilRunning())
        return false;
    m_Client->GetHandler()->Flush();
    // The count is a total over the recorded requests, not the number of events added since this
    // call.
    return RunUntil([&] { return EventTypes(m_Server.Requests()).size() >= count; });
}
} // namespace ConnectTestSupport
