// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Who and where the player runs: device model, operating system, memory, processors and language. On this
// platform the answers come from the Linux machine (uname, sysconf, the locale environment); the codes, texts
// and packing rules are those the engine's users expect. Answers are computed on first request and kept.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

// System-language codes 0..41 (see kSystemLanguagePrefixes in SystemInfo.cpp); 42 when not determined.
inline constexpr int kSystemLanguageCount = 42;
inline constexpr int kSystemLanguageUnknown = 42;

/// The machine identifier ("x86_64" here) unless the device profile named a model; empty when unknown. Cached;
/// any thread after start-up.
core::string GetDeviceModel();
/// The device profile's model text; main thread, at start-up before other threads start. Empty: the machine's.
void SetDeviceModelOverride(const char* model);
/// True when the device model begins with "iPhone". Cached.
bool IsIPhone();
/// The host name; empty when unknown.
core::string GetDeviceName();
/// The operating system's name ("Linux"); empty when unknown.
core::string GetOperatingSystemName();
/// The operating system's version (the kernel release); empty when unknown.
core::string GetOperatingSystemVersion();
/// "<name> <version>".
core::string GetOperatingSystemDescription();
/// The machine's architecture name, or "UNKNOWN".
core::string GetProcessorArchitectureName();

/// major * 10000 + minor * 100 + patch of a "%d.%d.%d" version text; missing parts count 0; 0 when the text
/// does not begin with a number.
int PackOSVersion(const char* version);
/// PackOSVersion of the operating system's version; recomputed while it is 0.
int GetPackedOSVersion();

/// Physical memory in MB, rounded down; recomputed while it is 0.
int GetPhysicalMemoryMB();
/// A quarter of `physicalMB` rounded up to a power of two (2048 -> 512, 3000 -> 1024); 0 for 0.
int GraphicsMemoryForPhysicalMemory(int physicalMB);
/// GraphicsMemoryForPhysicalMemory of GetPhysicalMemoryMB: the graphics back ends' video-memory figure.
int GetGraphicsMemoryMB();
/// Processors online, at least 1. Cached.
int GetProcessorCount();

/// The code of a preferred-language text ("pt-BR", "zh-TW"; a Linux locale such as "pt_BR.UTF-8" is read the
/// same way): the four full prefixes "zh-Hans", "zh-Hant", "zh-HK", "zh-TW" first, then the first two
/// characters against the two-letter table; kSystemLanguageUnknown otherwise or for null.
int SystemLanguageFromPreferredLanguage(const char* language);
/// The preferred language of the environment (LANGUAGE's first entry, else LC_ALL, LC_MESSAGES, LANG); empty
/// when none is set.
core::string GetPreferredLanguage();
/// SystemLanguageFromPreferredLanguage of GetPreferredLanguage. Cached.
int GetSystemLanguage();
/// The ISO text of a language code for analytics: "af" ... "vi" for 0..39, "zh-hans" for 40, "zh-hant" for 41,
/// empty for any other code.
const char* SystemLanguageToISOCode(int code);
