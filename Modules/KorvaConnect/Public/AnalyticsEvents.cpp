// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/AnalyticsEvents.h"

#include <xxhash.h>

#include <ctime>

#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace KorvaConnect
{
namespace
{
// Writes the members of the standard analytics events as JSON and works out the values some of
// them carry. Each TransferMembers calls the base class first, so "ts" leads, and then writes its
// keys in call order through the small helpers below. The optional helpers leave a key out when
// its value is empty or zero; the plain ones write it regardless. The VR report is read from the
// device into a plain struct, which the event later writes without asking the device again. The
// device information event has two forms and chooses between them when it is written.
constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154B;
constexpr char kZeroAdvertisingId[] = "00000000-0000-0000-0000-000000000000";

// The value is const, so the writer is given a local copy to work on.
void EventsWriteString(JsonWriteTransfer& writer, const char* name, const core::string& value)
{
    core::string copy = value;
    writer.TransferString(copy, name);
}

// T comes from the argument, so the member's own type decides how the value is written: a bool
// goes out as a bool, an int32_t as a signed number.
template <class T> void EventsWrite(JsonWriteTransfer& writer, const char* name, T value)
{
    writer.Transfer(value, name);
}

void EventsWriteOptionalString(JsonWriteTransfer& writer, const char* name, const core::string& value)
{
    if (!value.empty())
        EventsWriteString(writer, name, value);
}

void EventsWriteOptionalStrings(JsonWriteTransfer& writer, const char* name, const dynamic_array<core::string>& values)
{
    if (values.empty())
        return;
    dynamic_array<core::string> copy = values;
    writer.TransferArray(copy, name);
}
void EventsWriteOptionalFloat(JsonWriteTransfer& writer, const char* name, float value)
{
    // An exact comparison: only zero is left out, and a reader cannot tell a measured zero from a
    // missing value.
    if (value != 0.0f)
        EventsWrite(writer, name, value);
}

void EventsWriteOptionalVector(JsonWriteTransfer& writer, const char* name, const Vector3f& value)
{
    if (value != Vector3f::zero)
        EventsWrite(writer, name, value);
}

void EventsWriteOptionalPoints(JsonWriteTransfer& writer, const char* name, const dynamic_array<Vector3f>& points)
{
    if (points.empty())
        return;
    dynamic_array<Vector3f> copy = points;
    writer.TransferArray(copy, name);
}
} // namespace

XRDeviceReport ReadXRDeviceReport()
{
    XRDeviceReport report;
    const IVRDevice* device = GetVRDevice();
    // Without a device every field keeps its default, and XRDeviceInfoEvent then writes nothing
    // beyond "ts".
    if (device == nullptr)
        return report;
    VRDeviceDescription description;
    device->Describe(description);
    report.xr_device_name = description.name;
    report.xr_device_model = description.model;
    report.vr_refresh_rate = description.refreshRate;
    report.vr_play_area_dimension = description.playAreaSize;
    report.vr_tracked_area_dimension = description.trackedAreaSize;
    report.vr_play_area_geometry = description.playAreaGeometry;
    report.vr_tracked_area_geometry = description.trackedAreaGeometry;
    // The render scale and the aspect ratio are asked of the device itself; the other fields come
    // from the description.
    report.vr_render_scale = device->GetRenderScale();
    report.vr_aspectratio = device->GetAspect(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0);
    report.vr_field_of_view = description.fieldOfView;
    report.vr_user_device_ipd = description.userIPD;
    report.vr_device_mirror_mode = description.mirrorMode;
    return report;
}

void XRDeviceInfoEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    const XRDeviceReport& r = m_Report;
    EventsWriteOptionalString(writer, "xr_device_name", r.xr_device_name);
    EventsWriteOptionalString(writer, "xr_device_model", r.xr_device_model);
    EventsWriteOptionalFloat(writer, "vr_refresh_rate", r.vr_refresh_rate);
    EventsWriteOptionalVector(writer, "vr_play_area_dimension", r.vr_play_area_dimension);
    EventsWriteOptionalVector(writer, "vr_tracked_area_dimension", r.vr_tracked_area_dimension);
    EventsWriteOptionalPoints(writer, "vr_play_area_geometry", r.vr_play_area_geometry);
    EventsWriteOptionalPoints(writer, "vr_tracked_area_geometry", r.vr_tracked_area_geometry);
    EventsWriteOptionalFloat(writer, "vr_render_scale", r.vr_render_scale);
    // Zero counts as a real value here and any negative one as missing, which is why the optional
    // helper is not used. The default of -1 is left out.
    if (r.vr_aspectratio >= 0.0f)
        EventsWrite(writer, "vr_aspectratio", r.vr_aspectratio);
    EventsWriteOptionalFloat(writer, "vr_field_of_view", r.vr_field_of_view);
    EventsWriteOptionalFloat(writer, "vr_user_device_ipd", r.vr_user_device_ipd);
    // Only -1 means missing, so mode 0 is written.
    if (r.vr_device_mirror_mode != -1)
        EventsWrite(writer, "vr_device_mirror_mode", r.vr_device_mirror_mode);
}

// AppUpdateEvent inherits this, so both events carry the same members and differ only in name.
void AppInstallEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    EventsWriteOptionalString(writer, "korva_ver", korva_ver);
    EventsWriteOptionalString(writer, "app_ver", app_ver);
}

// The local time offset is not a parameter: it stays 0 until the creator of the event sets it, and
// it is written even then.
AppRunningEvent::AppRunningEvent(uint32_t durationSeconds, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration)
    : CloudServiceEvent("appRunning", 0), duration(durationSeconds), focus_duration(focusDuration), play_duration(playDuration),
      user_duration(userDuration)
{
}

void AppRunningEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    // Written even when 0, unlike the three durations that follow.
    EventsWrite(writer, "duration", duration);
    if (focus_duration != 0)
        EventsWrite(writer, "focus_duration", focus_duration);
    if (play_duration != 0)
        EventsWrite(writer, "play_duration", play_duration);
    if (user_duration != 0)
        EventsWrite(writer, "user_duration", user_duration);
    EventsWrite(writer, "local_time_offset", local_time_offset);
}

// mktime reads both calendar times in the local zone, so their difference is the zone's offset. At
// 12:00 UTC in a zone two hours ahead, the fields say 12:00 and 14:00, which gives -7200 seconds
// and a result of -7200000.
int32_t ComputeLocalTimeOffsetMilliseconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    std::tm local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // gmtime_r leaves this flag at 0. In summer time mktime would then read the UTC fields as
    // winter time, and a zone at two hours ahead would give -3600 seconds instead of -7200.
    utc.tm_isdst = local.tm_isdst; // both read as the same kind of local time
    return static_cast<int32_t>((std::mktime(&utc) - std::mktime(&local)) * 1000);
}

// The order of the fields, their format and the seed all shape the result, so changing one changes
// the hash of devices that stayed the same. The flags become digits: rooted without a debug build
// adds "10". vr_devices, build_tags and ar_plugin_loaded are not part of the text, so a change in
// those alone keeps the hash.
uint32_t ComputeDeviceInfoHash(const DeviceIdentity& identity)
{
    const core::string text =
        Format("%s%s%s%d%d%s%s", identity.os_ver.c_str(), identity.app_ver.c_str(), identity.engine_ver.c_str(),
               identity.rooted_jailbroken ? 1 : 0, identity.debug_build ? 1 : 0, identity.vr_device_name.c_str(),
               identity.vr_device_model.c_str());
    return XXH32(text.c_str(), text.size(), kDeviceInfoHashSeed);
}

core::string CutDriverFromVersion(const core::string& version, const core::string& driver)
{
    if (driver.empty())
        return version;
    const size_t position = version.find(driver);
    // At position 0 there is no character in front of the driver, and position - 1 would wrap
    // round to a huge index. At position 1 the cut would leave nothing before the driver.
    if (position == core::string::npos || position < 2)
        return version;
    core::string cut = version;
    // Removes the driver and the one character before it. For "3.2 v415" with driver "v415" the
    // position is 4, so 5 characters go from index 3 and "3.2" remains. Text after the driver is
    // kept.
    cut.erase(position - 1, driver.size() + 1);
    return cut;
}

// The hash is taken once from the identity, so filling in the details later does not alter it. The
// advertising identifier stays empty, which selects the full form.
DeviceInfoEvent::DeviceInfoEvent(const DeviceIdentity& identity)
    : CloudServiceEvent("deviceInfo", 2), m_Identity(identity), m_Hash(ComputeDeviceInfoHash(identity))
{
}

// TransferMembers recognises this form by an identifier that is not empty. The substitute used
// when tracking is refused meets that too; with tracking allowed, the caller has to pass a real
// one.
DeviceInfoEvent::DeviceInfoEvent(const core::string& advertisingId, bool trackingAllowed)
    : CloudServiceEvent("deviceInfo", 2), m_AdvertisingId(trackingAllowed ? advertisingId : core::string(kZeroAdvertisingId)),
      m_TrackingAllowed(trackingAllowed)
{
}

void DeviceInfoEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    if (!m_AdvertisingId.empty())
    {
        EventsWriteString(writer, "adsid", m_AdvertisingId);
        EventsWrite(writer, "ads_tracking", m_TrackingAllowed);
        // The advertising form ends here, so the identity, the details and the hash are never sent
        // together with the advertising identifier.
        return;
    }
    const DeviceIdentity& id = m_Identity;
    const DeviceDetails& d = m_Details;
    // The plain helpers keep the key even for an empty value. An event whose details were never
    // filled in still has every detail key, with "UNKNOWN" as its cpu.
    EventsWriteString(writer, "os_ver", id.os_ver);
    EventsWriteString(writer, "app_ver", id.app_ver);
    EventsWrite(writer, "rooted_jailbroken", id.rooted_jailbroken);
    EventsWrite(writer, "debug_build", id.debug_build);
    EventsWriteOptionalString(writer, "vr_device_name", id.vr_device_name);
    EventsWriteOptionalString(writer, "vr_device_model", id.vr_device_model);
    EventsWriteOptionalStrings(writer, "vr_devices", id.vr_devices);
    EventsWriteOptionalStrings(writer, "build_tags", id.build_tags);
    // Written only when true, so a missing key means false, whereas the two flags above are
    // written either way.
    if (id.ar_plugin_loaded)
        EventsWrite(writer, "ar_plugin_loaded", true);
    // The engine version goes into this hash but is not written as a member, so an engine update
    // can change the hash while the other members stay equal.
    EventsWrite(writer, "device_info_hash", m_Hash);
    EventsWriteString(writer, "model", d.model);
    EventsWriteString(writer, "device_name", d.device_name);
    EventsWriteString(writer, "cpu", d.cpu);
    EventsWrite(writer, "cpu_count", d.cpu_count);
    EventsWrite(writer, "cpu_freq", d.cpu_freq);
    EventsWrite(writer, "ram", d.ram);
    EventsWrite(writer, "vram", d.vram);
    EventsWriteString(writer, "screen", d.screen);
    EventsWriteString(writer, "app_resolution", d.screen);
    EventsWrite(writer, "dpi", d.dpi);
    EventsWriteString(writer, "lang", d.lang);
    EventsWrite(writer, "sensors", d.sensors);
    EventsWrite(writer, "flags", d.flags);
    EventsWriteString(writer, "app_name", d.app_name);
    EventsWriteString(writer, "app_install_mode", d.app_install_mode);
    EventsWriteString(writer, "app_install_store", d.app_install_store);
    EventsWriteString(writer, "app_build_ver", d.app_build_ver);
    EventsWriteString(writer, "license_type", d.license_type);
    // "ui_scale" and "win8_ui_scaling" are 0 and false on this platform: never written.
    EventsWrite(writer, "gfx_device_id", d.gfx_device_id);
    EventsWrite(writer, "gfx_device_vendor_id", d.gfx_device_vendor_id);
    EventsWriteString(writer, "gfx_name", d.gfx_name);
    EventsWriteString(writer, "gfx_vendor", d.gfx_vendor);
    // The driver has its own key next, so it is cut from the version here to avoid sending it
    // twice.
    EventsWriteString(writer, "gfx_ver", CutDriverFromVersion(d.gfx_ver, d.gfx_driver));
    EventsWriteString(writer, "gfx_driver", d.gfx_driver);
    EventsWrite(writer, "gfx_shader", d.gfx_shader);
    EventsWrite(writer, "gfx_api", d.gfx_api);
    EventsWrite(writer, "gfx_tex", d.gfx_tex);
    EventsWrite(writer, "gfx_rt", d.gfx_rt);
    EventsWrite(writer, "gfx_flags", d.gfx_flags);
    EventsWrite(writer, "max_texture_size", d.max_texture_size);
    EventsWrite(writer, "copy_texture_support", d.copy_texture_support);
    EventsWrite(writer, "max_cubemap_size", d.max_cubemap_size);
    EventsWrite(writer, "render_target_count", d.render_target_count);
}
} // namespace KorvaConnect
