// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of connect client tests against the local HTTP server on 127.0.0.1: the cloud web services manager
// (slot 17), connect settings in test mode pointing at the server (slot 19), a device source the test controls,
// the fake connect clock and the player preferences in the run folder.
#pragma once

#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/KorvaConnect/Public/ConnectClient.h"

namespace KorvaConnect
{
class KorvaConnectSettings;
}

namespace ConnectTestSupport
{
/// The device report's system and application versions (reset by each fixture).
extern std::string g_TestOsVersion;
extern std::string g_TestAppVersion;
extern std::vector<std::string> g_TestVRDevices; // the build settings' enabled VR devices the report names

/// The event types of the event batches in the order the server received them.
std::vector<std::string> EventTypes(const std::vector<std::string>& requests);

class ConnectServerFixture : public CloudTestSupport::CloudServerFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Address(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Server.Port()) + path; }
    void SetConfig(const std::string& document) { m_Server.SetRoute("/config", {200, {}, document, false}); }
    /// A new client of the kind the suite tests (released at the end of the test).
    virtual KorvaConnect::KorvaConnectClient* NewClient();
    KorvaConnect::KorvaConnectClient& MakeClient();

    /// Frames (main-thread jobs and the cloud update step) until `done` holds; false after 20 s.
    template <class Condition> bool RunUntil(Condition done)
    {
        return WaitFor(
            [&]
            {
                CloudWebService::CloudWebServicesUpdate();
                return done();
            });
    }
    bool RunUntilRunning();
    /// Frames until the server has seen `count` events; the open container (a device report waits in it for the
    /// producer's timeout) is closed first.
    bool RunUntilEvents(size_t count);

    std::string m_Output;
    CloudWebService::CloudWebServicesManager* m_Manager = nullptr;
    KorvaConnect::KorvaConnectSettings* m_Settings = nullptr;
    KorvaConnect::KorvaConnectClient* m_Client = nullptr;
};
} // namespace ConnectTestSupport
