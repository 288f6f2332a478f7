// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Modules/KorvaConnect/Public/AnalyticsEvents.h"
#include "Runtime/Modules/VRDevice.h"

namespace AnalyticsEventsTests
{
using namespace KorvaConnect;

std::string Envelope(CloudWebService::CloudServiceEvent& event)
{
    event.ts = 1700000000123;
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, 1, "analytics");
    return text.c_str();
}

TEST(AnalyticsEventsTest, LifecycleEventsWriteExactlyTheirMembers)
{
    AppStartEvent start;
    EXPECT_EQ(Envelope(start), "{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":1700000000123}}");
    AppStopEvent stop;
    EXPECT_EQ(Envelope(stop), "{\"type\":\"analytics.appStop.v1\",\"msg\":{\"ts\":1700000000123}}");
    AppInstallEvent install;
    install.korva_ver = kKorvaEngineVersion;
    install.app_ver = "1.2";
    EXPECT_EQ(
        Envelope(install),
        "{\"type\":\"analytics.appInstall.v1\",\"msg\":{\"ts\":1700000000123,\"korva_ver\":\"7.2.11f1\",\"app_ver\":\"1.2\"}}");
    AppUpdateEvent appOnly;
    appOnly.app_ver = "1.3";
    EXPECT_EQ(Envelope(appOnly), "{\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":1700000000123,\"app_ver\":\"1.3\"}}");
    AppUpdateEvent engineOnly;
    engineOnly.korva_ver = "7.2.12f1";
    EXPECT_EQ(Envelope(engineOnly),
              "{\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":1700000000123,\"korva_ver\":\"7.2.12f1\"}}");
    EXPECT_EQ(start.flags, 1);
    EXPECT_EQ(install.flags, 1);
}

// A device that describes itself; its eyes are never rendered here.
class ReportingVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 0.75f; }
    Matrix4x4f GetEyeViewMatrix(int) const override { return Matrix4x4f::identity; }
    Matrix4x4f GetEyeProjectionMatrix(int) const override { return Matrix4x4f::identity; }
    void GetCullingMatrices(Matrix4x4f&, Matrix4x4f&) const override {}
    void CameraWillCull(const Camera&, Matrix4x4f&, Matrix4x4f&) override {}
    bool GetEyeViewport(int, const Rectf&, Rectf&) const override { return false; }
    float GetRenderScale() const override { return 1.5f; }
    bool SupportsSinglePass(const Camera&) const override { return false; }
    bool GetSeparation(float&) const override { return false; }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
    void Describe(VRDeviceDescription& out) const override
    {
        out.name = "Visor";
        out.model = "V2";
        out.refreshRate = 90.0f;
        out.playAreaSize = Vector3f(2.0f, 0.0f, 3.0f);
        out.playAreaGeometry.push_back(Vector3f(1.0f, 0.0f, 1.5f));
        out.mirrorMode = 0;
    }
};

TEST(AnalyticsEventsTest, TheXRDeviceReportWritesWhatTheDeviceReports)
{
    SetVRDevice(nullptr);
    XRDeviceInfoEvent none(ReadXRDeviceReport());
    EXPECT_EQ(Envelope(none), "{\"type\":\"analytics.xrDeviceInfo.v1\",\"msg\":{\"ts\":1700000000123}}");
    EXPECT_EQ(none.flags, 2);

    ReportingVRDevice device;
    SetVRDevice(&device);
    XRDeviceInfoEvent reported(ReadXRDeviceReport());
    SetVRDevice(nullptr);
    EXPECT_EQ(Envelope(reported),
              "{\"type\":\"analytics.xrDeviceInfo.v1\",\"msg\":{\"ts\":1700000000123,\"xr_device_name\":\"Visor\","
              "\"xr_device_model\":\"V2\",\"vr_refresh_rate\":90.0,\"vr_play_area_dimension\":{\"x\":2.0,\"y\":0.0,\"z\":3.0},"
              "\"vr_play_area_geometry\":[{\"x\":1.0,\"y\":0.0,\"z\":1.5}],\"vr_render_scale\":1.5,\"vr_aspectratio\":0.75,"
              "\"vr_device_mirror_mode\":0}}");
}

TEST(AnalyticsEventsTest, AppRunningOmitsZeroDurations)
{
    AppRunningEvent bare(42, 0, 0, 0);
    bare.local_time_offset = -3600000;
    EXPECT_EQ(Envelope(bare), "{\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":1700000000123,\"duration\":42,"
                              "\"local_time_offset\":-3600000}}");
    AppRunningEvent full(42, 1, 2, 3);
    EXPECT_EQ(Envelope(full), "{\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":1700000000123,\"duration\":42,"
                              "\"focus_duration\":1,\"play_duration\":2,\"user_duration\":3,\"local_time_offset\":0}}");
    EXPECT_EQ(full.flags, 0);
}

// The advertising identifier goes out only when the user allows tracking.
TEST(AnalyticsEventsTest, TheAdvertisingFormSendsTheIdentifierOnlyWithTracking)
{
    DeviceInfoEvent allowed(core::string("A1B2"), true);
    EXPECT_EQ(Envelope(allowed),
              "{\"type\":\"analytics.deviceInfo.v1\",\"msg\":{\"ts\":1700000000123,\"adsid\":\"A1B2\",\"ads_tracking\":true}}");
    DeviceInfoEvent limited(core::string("A1B2"), false);
    EXPECT_EQ(Envelope(limited), "{\"type\":\"analytics.deviceInfo.v1\",\"msg\":{\"ts\":1700000000123,"
                                 "\"adsid\":\"00000000-0000-0000-0000-000000000000\",\"ads_tracking\":false}}");
}

TEST(AnalyticsEventsTest, TheFullDeviceReportOmitsEmptyOptionalMembers)
{
    DeviceIdentity identity;
    identity.os_ver = "Linux 6.1";
    identity.app_ver = "1.0";
    DeviceInfoEvent event(identity);
    DeviceDetails details;
    details.model = "x86_64";
    details.cpu_count = 6;
    details.screen = "640 x 480";
    details.gfx_ver = "OpenGL ES 3.2 Mesa";
    details.gfx_driver = "Mesa";
    event.FillDeviceDetails(details);
    const std::string hash = std::to_string(event.GetHash());
    EXPECT_EQ(
        Envelope(event),
        "{\"type\":\"analytics.deviceInfo.v1\",\"msg\":{\"ts\":1700000000123,\"os_ver\":\"Linux 6.1\",\"app_ver\":\"1.0\","
        "\"rooted_jailbroken\":false,\"debug_build\":false,\"device_info_hash\":" +
            hash +
            ",\"model\":\"x86_64\",\"device_name\":\"\",\"cpu\":\"UNKNOWN\",\"cpu_count\":6,\"cpu_freq\":0,\"ram\":0,\"vram\":0,"
            "\"screen\":\"640 x 480\",\"app_resolution\":\"640 x 480\",\"dpi\":0,\"lang\":\"\",\"sensors\":0,\"flags\":0,"
            "\"app_name\":\"\",\"app_install_mode\":\"\",\"app_install_store\":\"\",\"app_build_ver\":\"\",\"license_type\":\"\","
            "\"gfx_device_id\":0,\"gfx_device_vendor_id\":0,\"gfx_name\":\"\",\"gfx_vendor\":\"\",\"gfx_ver\":\"OpenGL ES 3.2\","
            "\"gfx_driver\":\"Mesa\",\"gfx_shader\":0,\"gfx_api\":0,\"gfx_tex\":0,\"gfx_rt\":0,\"gfx_flags\":0,"
            "\"max_texture_size\":0,\"copy_texture_support\":0,\"max_cubemap_size\":0,\"render_target_count\":0}}");
    EXPECT_EQ(event.flags, 2);
}

TEST(AnalyticsEventsTest, TheHashFollowsTheSystemVersionNotTheDeviceName)
{
    DeviceIdentity identity;
    identity.os_ver = "Linux 6.1";
    const uint32_t first = ComputeDeviceInfoHash(identity);
    identity.os_ver = "Linux 6.2";
    EXPECT_NE(ComputeDeviceInfoHash(identity), first);
    identity.os_ver = "Linux 6.1";
    DeviceInfoEvent a(identity);
    DeviceInfoEvent b(identity);
    DeviceDetails named;
    named.device_name = "another name";
    b.FillDeviceDetails(named);
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetHash(), first);
}

TEST(AnalyticsEventsTest, TheDriverTextIsCutFromTheVersionOnlyAfterItsStart)
{
    struct Case
    {
        const char* version;
        const char* driver;
        const char* expected;
    };
    const Case cases[] = {
        {"3.2 Mesa", "Mesa", "3.2"},
        {"Mesa 3.2", "Mesa", "Mesa 3.2"},
        {"xMesa", "Mesa", "xMesa"},
        {"3.2", "", "3.2"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CutDriverFromVersion(core::string(c.version), core::string(c.driver)).c_str(), c.expected) << c.version;
}
} // namespace AnalyticsEventsTests
