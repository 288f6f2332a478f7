// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The parts of the full device report that are read from the engine rather than from the system: the graphics
// capabilities and the device's renderer, the screen, the install mode's text and the sensor and device bit sets.
// Main thread, once the graphics device exists (the report is made on entering the running state).
#pragma once

#include <cstdint>

#include "Modules/KorvaConnect/Public/AnalyticsEvents.h"

struct GraphicsCaps;
class ScreenManager;

namespace KorvaConnect
{
/// 1 "store", 2 "dev_release", 3 "adhoc", 4 "enterprise", 5 "editor"; empty for any other mode.
const char* InstallModeText(int installMode);

/// "gfx_tex": bits 0 and 4 always; bits 1-3 and 5-9 for the formats 101, 113, 118, 124, 136, 52, 48 and 49 when
/// the caps sample exactly that format (no fallback).
uint32_t TextureFormatBits(const GraphicsCaps& caps);
/// "gfx_rt": bit 0 always; bits 1-7 for the formats 144, 145, 48, 52, 75, 49 and 46 when the caps render into
/// exactly that format; bit 8 when the device renders into single mip levels.
uint32_t RenderTargetFormatBits(const GraphicsCaps& caps);
/// "gfx_flags": bit 0 instancing, 1 volume textures, 2 sRGB reads and writes, 3 rendering into mip levels, 4 32-bit
/// index buffers, 5 texture views, 6 skinning on the device, 7 shadow comparison samplers, 8 compute shaders.
uint32_t GraphicsFeatureBits(const GraphicsCaps& caps);

struct SensorAvailability
{
    bool gyroscope = false;
    bool compassHeading = false;
    bool multipleTouch = false;
    bool touchSupported = false;
};
/// "sensors": bit 0 gyroscope, bits 1 and 2 always, bit 3 compass heading, bit 4 multiple touches, bit 5 a model
/// identifier starting with "iPhone", bit 6 touch support, bit 7 always.
uint32_t SensorBits(const SensorAvailability& sensors, const core::string& model);
/// "flags": bits 6, 11, 30 and 31 always; with build settings bit 0 (this player has one edition); bit 24 for
/// instancing and bit 25 for sRGB reads and writes.
uint32_t DeviceFlagBits(bool hasBuildSettings, const GraphicsCaps& caps);

/// The graphics members of the report from the caps and the device's renderer type (0 without a device):
/// names, ids, version and driver texts, video memory, shader level, the format and feature bit sets and limits.
void FillGraphicsDetails(const GraphicsCaps& caps, uint32_t renderer, DeviceDetails& details);
/// "screen" ("%u x %u") and "dpi" from the screen manager; both stay empty or 0 without one.
void FillScreenDetails(const ScreenManager* screen, DeviceDetails& details);
} // namespace KorvaConnect
