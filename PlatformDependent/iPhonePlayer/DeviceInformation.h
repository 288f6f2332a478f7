// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the shell tells the engine about the device beyond SystemInfo: the device generation and screen density
// from the model text, the advertising identifier and tracking permission of the platform's advertising framework
// (absent unless the device has one), and the preferred language from the "AppleLanguages" list. Strings returned
// as pointers are owned here and stay valid for the life of the process. Main thread.
#pragma once

#include <string>
#include <vector>

struct ShellScreen;

/// True when the main screen's trait collection reports the Display P3 gamut; false without a main screen or
/// with any other gamut. Read anew on every call: the screen can change.
bool CanShowWideColor(const ShellScreen* mainScreen);

/// The device generation of a model text ("iPhone10,3" -> 39); 10001, 10002 and 10003 for unknown phones, tablets
/// and players; 0 for anything else.
int DeviceGenerationFromModel(const char* model);
/// Dots per inch of a generation's screen; 0 for an unknown one.
float DeviceDPIForGeneration(int generation);
/// The generations whose screens take a stylus.
bool IsStylusCapableGeneration(int generation);

/// DeviceGenerationFromModel of the device model (SystemInfo's GetDeviceModel), kept once it is not 0.
int GetCurrentDeviceGeneration();
/// DeviceDPIForGeneration of GetCurrentDeviceGeneration, computed on the first call and kept.
float GetDeviceDPI();
/// Forgets the kept generation and density; for tests.
void ResetDeviceGeneration();

/// The advertising framework of the device: absent by default; tests and the device profile configure it.
struct AdvertisingIdentifierManager
{
    bool available = false;
    std::string identifier; // empty: none obtained yet
    bool trackingEnabled = false;
    static AdvertisingIdentifierManager& Get();
};

/// The advertising identifier, read again on every call; null without the framework or an identifier. When the
/// identifier changed, the new text is returned and the earlier pointers stay valid.
const char* GetAdvertisingIdentifier();
/// False without the framework.
bool IsAdvertisingTrackingEnabled();
/// Frees the copies the identifier calls handed out; process end and tests only.
void ReleaseAdvertisingIdentifierCopies();

/// The first entry of `languages` (the "AppleLanguages" list); null when the list is empty. The text is kept from
/// the first call on.
const char* GetPreferredLanguageOf(const std::vector<std::string>& languages);
/// The language kept by GetPreferredLanguageOf; null before it ran or for an empty list.
const char* GetKeptPreferredLanguage();
/// Forgets the kept language; for tests.
void ResetPreferredLanguage();
