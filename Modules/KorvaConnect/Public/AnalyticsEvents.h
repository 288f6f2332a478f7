// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The standard analytics events the connect client sends about the application's life: appStart, appInstall,
// appUpdate, appRunning, appStop, deviceInfo (full form, or the advertising form) and xrDeviceInfo. Each writes its members after
// "ts" into the envelope (see CloudServiceEvent); optional members are omitted when empty or 0.
// Threads: made, serialised and destroyed by one thread (the main thread).
#pragma once

#include <cstdint>

#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace KorvaConnect
{
/// The engine version the events and the session header report.
inline constexpr char kKorvaEngineVersion[] = "7.2.11f1";

class AppStartEvent : public CloudWebService::CloudServiceEventWithParam
{
public:
    AppStartEvent() : CloudServiceEventWithParam("appStart", 1) {}
};

class AppStopEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppStopEvent() : CloudServiceEvent("appStop", 1) {}
};

class AppInstallEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppInstallEvent() : CloudServiceEvent("appInstall", 1) {}
    /// "ts", then "korva_ver" and "app_ver" when not empty.
    void TransferMembers(JsonWriteTransfer& writer) override;

    core::string korva_ver;
    core::string app_ver;

protected:
    explicit AppInstallEvent(const char* name) : CloudServiceEvent(name, 1) {}
};

class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent() : AppInstallEvent("appUpdate") {}
};

class AppRunningEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    /// "ts", "duration", the three others when not 0, "local_time_offset".
    void TransferMembers(JsonWriteTransfer& writer) override;

    uint32_t duration;
    uint32_t focus_duration;
    uint32_t play_duration;
    uint32_t user_duration;
    int32_t local_time_offset = 0;
};

/// (UTC calendar time of now − local calendar time of now) × 1000, each turned into a time by mktime: negative
/// east of UTC.
int32_t ComputeLocalTimeOffsetMilliseconds();

// What the full device report says about the device beyond the fields that go into its hash.
struct DeviceDetails
{
    core::string model;
    core::string device_name;
    core::string cpu{"UNKNOWN"};
    uint32_t cpu_count = 0;
    uint32_t cpu_freq = 0;
    uint32_t ram = 0;
    uint32_t vram = 0;
    core::string screen;
    uint32_t dpi = 0;
    core::string lang;
    uint32_t sensors = 0;
    uint32_t flags = 0;
    core::string app_name;
    core::string app_install_mode;
    core::string app_install_store;
    core::string app_build_ver;
    core::string license_type;
    int32_t gfx_device_id = 0;
    int32_t gfx_device_vendor_id = 0;
    core::string gfx_name;
    core::string gfx_vendor;
    core::string gfx_ver;
    core::string gfx_driver;
    uint32_t gfx_shader = 0;
    uint32_t gfx_api = 0;
    uint32_t gfx_tex = 0;
    uint32_t gfx_rt = 0;
    uint32_t gfx_flags = 0;
    int32_t max_texture_size = 0;
    uint32_t copy_texture_support = 0;
    int32_t max_cubemap_size = 0;
    int32_t render_target_count = 0;
};

// The fields of the full report that go into its hash.
struct DeviceIdentity
{
    core::string os_ver;
    core::string app_ver;
    core::string engine_ver{kKorvaEngineVersion};
    bool rooted_jailbroken = false;
    bool debug_build = false;
    core::string vr_device_name;
    core::string vr_device_model;
    dynamic_array<core::string> vr_devices;
    dynamic_array<core::string> build_tags;
    bool ar_plugin_loaded = false;
};

class DeviceInfoEvent : public CloudWebService::CloudServiceEvent
{
public:
    /// The full form: the identity and its hash; the details stay empty until FillDeviceDetails.
    explicit DeviceInfoEvent(const DeviceIdentity& identity);
    /// The advertising form. The identifier goes out only when the user allows tracking; otherwise the all-zero
    /// identifier is sent with "ads_tracking" false.
    DeviceInfoEvent(const core::string& advertisingId, bool trackingAllowed);

    void FillDeviceDetails(const DeviceDetails& details) { m_Details = details; }
    void TransferMembers(JsonWriteTransfer& writer) override;

    const DeviceIdentity& GetIdentity() const { return m_Identity; }
    uint32_t GetHash() const { return m_Hash; }

private:
    DeviceIdentity m_Identity;
    DeviceDetails m_Details;
    uint32_t m_Hash = 0;
    core::string m_AdvertisingId;
    bool m_TrackingAllowed = false;
};

// The VR device's own report; every default is what a missing device or an unanswered query gives.
struct XRDeviceReport
{
    core::string xr_device_name;
    core::string xr_device_model;
    float vr_refresh_rate = 0.0f;
    Vector3f vr_play_area_dimension = Vector3f::zero;
    Vector3f vr_tracked_area_dimension = Vector3f::zero;
    dynamic_array<Vector3f> vr_play_area_geometry;
    dynamic_array<Vector3f> vr_tracked_area_geometry;
    float vr_render_scale = 0.0f;
    float vr_aspectratio = -1.0f;
    float vr_field_of_view = 0.0f;
    float vr_user_device_ipd = 0.0f;
    int32_t vr_device_mirror_mode = -1;
};

/// The report of the installed VR device (GetVRDevice); the defaults without one.
XRDeviceReport ReadXRDeviceReport();

class XRDeviceInfoEvent : public CloudWebService::CloudServiceEvent
{
public:
    explicit XRDeviceInfoEvent(const XRDeviceReport& report) : CloudServiceEvent("xrDeviceInfo", 2), m_Report(report) {}
    /// "ts", then each member that differs from its default ("vr_aspectratio" when 0 or more).
    void TransferMembers(JsonWriteTransfer& writer) override;

    const XRDeviceReport& GetReport() const { return m_Report; }

private:
    XRDeviceReport m_Report;
};

/// XXH32 (seed 0x8F37154B) of os, app and engine versions, the two flags as 0/1, VR name and model.
uint32_t ComputeDeviceInfoHash(const DeviceIdentity& identity);
/// "gfx_ver": the version without " <driver>" when the driver text starts at position 2 or later.
core::string CutDriverFromVersion(const core::string& version, const core::string& driver);
} // namespace KorvaConnect
