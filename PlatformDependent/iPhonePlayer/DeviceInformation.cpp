// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"

#include "Platform/iOS/ShellViews.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Utilities/BasicString.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Turns a device model text into a generation number, and that number into screen density and
// stylus support. The current device's results are kept in file statics until
// ResetDeviceGeneration clears them. The advertising identifier and the preferred language are
// handed out as C strings whose storage is also held here, so those pointers last until the
// matching release or reset call.
bool DeviceStartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the comma of a model text, read from `position`.
int DeviceModelNumber(const char* model, size_t position)
{
    // For "iPhone5,3" and position 8 this reads 3. The length test keeps atoi inside the text, and
    // a text without digits there gives 0.
    return std::strlen(model) > position ? std::atoi(model + position) : 0;
}

// Every identifier text handed out: a caller may hold any of them, so none is freed while the process runs.
std::vector<std::unique_ptr<char[]>>& DeviceAdvertisingCopies()
{
    static std::vector<std::unique_ptr<char[]>> s_Copies;
    return s_Copies;
}

// 0 means not looked up yet and is also the result for an unknown model.
int s_DeviceGeneration = 0;
float s_DeviceDPI = -1.0f; // -1: not computed yet
std::unique_ptr<std::string> s_DevicePreferredLanguage;
// Kept apart from the pointer so that an empty language list also counts as read.
bool s_DevicePreferredLanguageRead = false;
} // namespace

int DeviceGenerationFromModel(const char* model)
{
    if (model == nullptr)
        return 0;
    const std::string m(model);
    if (m == "iPhone2,1")
        return 3;
    if (DeviceStartsWith(model, "iPhone3,"))
        return 8;
    if (DeviceStartsWith(model, "iPhone4,"))
        return 11;
    // "iPhone5,1" and "iPhone5,2" give 13, while "iPhone5,3" and higher give 17.
    if (DeviceStartsWith(model, "iPhone5,"))
        return DeviceModelNumber(model, 8) < 3 ? 13 : 17;
    if (DeviceStartsWith(model, "iPhone6,"))
        return 18;
    struct Prefix
    {
        const char* text;
        int generation;
    };
    // No text here is a prefix of another, so the order of the rows does not affect the result.
    static const Prefix kPhones[] = {
        {"iPhone7,2", 21},  {"iPhone7,1", 22},  {"iPhone8,1", 25},  {"iPhone8,2", 26},  {"iPhone8,4", 29},
        {"iPhone9,1", 31},  {"iPhone9,3", 31},  {"iPhone9,2", 32},  {"iPhone9,4", 32},  {"iPhone10,1", 37},
        {"iPhone10,4", 37}, {"iPhone10,2", 38}, {"iPhone10,5", 38}, {"iPhone10,3", 39}, {"iPhone10,6", 39},
    };
    for (const Prefix& prefix : kPhones)
        if (DeviceStartsWith(model, prefix.text))
            return prefix.generation;
    if (m == "iPod4,1")
        return 9;
    if (DeviceStartsWith(model, "iPod5,"))
        return 14;
    if (DeviceStartsWith(model, "iPod7,"))
        return 33;
    // Position 6 follows the comma only when the major number has one digit, as in "iPad2,5",
    // which reads 5 and gives 15. For "iPad11,3" it lands on the comma and reads 0, but none of
    // the tests that use n match that model.
    const int n = DeviceModelNumber(model, 6);
    if (DeviceStartsWith(model, "iPad2,"))
        return n < 5 ? 10 : 15;
    if (DeviceStartsWith(model, "iPad3,"))
        return n < 4 ? 12 : 16;
    if (DeviceStartsWith(model, "iPad4,"))
        return n <= 3 ? 19 : n <= 6 ? 20 : 23;
    if (DeviceStartsWith(model, "iPad5,"))
        return n == 1 || n == 2 ? 28 : 24;
    if (DeviceStartsWith(model, "iPad6,"))
        return n == 7 || n == 8 ? 27 : n == 3 || n == 4 ? 30 : 34;
    if (DeviceStartsWith(model, "iPad7,"))
        return n == 1 || n == 2 ? 35 : 36;
    // These three catch models without an entry of their own, so "iPhone12,1" gives 10001. They
    // have to stay after the specific tests, whose models they would match too.
    if (DeviceStartsWith(model, "iPhone"))
        return 10001;
    if (DeviceStartsWith(model, "iPad"))
        return 10002;
    if (DeviceStartsWith(model, "iPod"))
        return 10003;
    return 0;
}

// Each nonzero number DeviceGenerationFromModel returns has a case here, so a new generation needs
// one as well or its density becomes 0. For example, "iPad7,3" gives generation 36 and 264.
float DeviceDPIForGeneration(int generation)
{
    switch (generation)
    {
    case 3:
    case 15:
        return 163.0f;
    case 10:
        return 132.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 34:
    case 35:
    case 36:
    case 10002:
        return 264.0f;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 29:
    case 31:
    case 33:
    case 37:
    case 10001:
    case 10003:
        return 326.0f;
    case 22:
    case 26:
    case 32:
    case 38:
        return 401.0f;
    case 39:
        return 458.0f;
    default:
        return 0.0f;
    }
}

bool CanShowWideColor(const ShellScreen* mainScreen)
{
    return mainScreen != nullptr && mainScreen->displayGamut == kShellDisplayGamutP3;
}

bool IsStylusCapableGeneration(int generation)
{
    // These are the numbers given to "iPad6,7" and "iPad6,8", "iPad6,3" and "iPad6,4", and the
    // whole "iPad7," family. The iPad fallback 10002 is not among them.
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

int GetCurrentDeviceGeneration()
{
    // An unknown model leaves 0 here, so the lookup is repeated on the next call.
    if (s_DeviceGeneration == 0)
        s_DeviceGeneration = DeviceGenerationFromModel(GetDeviceModel().c_str());
    return s_DeviceGeneration;
}

float GetDeviceDPI()
{
    // Testing for a negative value lets a density of 0 be kept as a result, unlike the generation.
    if (s_DeviceDPI < 0.0f)
        s_DeviceDPI = DeviceDPIForGeneration(GetCurrentDeviceGeneration());
    return s_DeviceDPI;
}

void ResetDeviceGeneration()
{
    s_DeviceGeneration = 0;
    // The density derives from the generation, so both are cleared together.
    s_DeviceDPI = -1.0f;
}

AdvertisingIdentifierManager& AdvertisingIdentifierManager::Get()
{
    static AdvertisingIdentifierManager s_Manager;
    return s_Manager;
}

const char* GetAdvertisingIdentifier()
{
    const AdvertisingIdentifierManager& manager = AdvertisingIdentifierManager::Get();
    std::vector<std::unique_ptr<char[]>>& copies = DeviceAdvertisingCopies();
    // A copy is made only when the identifier differs from the last one, so repeated calls return
    // the same pointer. The sequence A, B, A stores three copies.
    if (manager.available && !manager.identifier.empty() && (copies.empty() || manager.identifier != copies.back().get()))
    {
        auto copy = std::make_unique<char[]>(manager.identifier.size() + 1);
        std::memcpy(copy.get(), manager.identifier.c_str(), manager.identifier.size() + 1);
        copies.push_back(std::move(copy));
    }
    if (!manager.available)
        return nullptr;
    // If the manager is available but its identifier is empty, the last copy is returned when
    // there is one.
    return copies.empty() ? nullptr : copies.back().get();
}

bool IsAdvertisingTrackingEnabled()
{
    const AdvertisingIdentifierManager& manager = AdvertisingIdentifierManager::Get();
    return manager.available && manager.trackingEnabled;
}

void ReleaseAdvertisingIdentifierCopies()
{
    // This ends every pointer GetAdvertisingIdentifier has returned, so no caller may still hold
    // one.
    DeviceAdvertisingCopies().clear();
}

const char* GetPreferredLanguageOf(const std::vector<std::string>& languages)
{
    if (!s_DevicePreferredLanguageRead)
    {
        // Set even for an empty list, so the first call decides: after {"en"}, a call with {"fr"}
        // still returns "en", and after an empty list the result stays null until the reset.
        s_DevicePreferredLanguageRead = true;
        if (!languages.empty())
            s_DevicePreferredLanguage = std::make_unique<std::string>(languages.front());
    }
    return s_DevicePreferredLanguage != nullptr ? s_DevicePreferredLanguage->c_str() : nullptr;
}

const char* GetKeptPreferredLanguage()
{
    // Does not trigger a read, so it gives null until GetPreferredLanguageOf has stored a
    // language.
    return s_DevicePreferredLanguage != nullptr ? s_DevicePreferredLanguage->c_str() : nullptr;
}

void ResetPreferredLanguage()
{
    // Frees the text, so pointers returned earlier end here.
    s_DevicePreferredLanguage.reset();
    s_DevicePreferredLanguageRead = false;
}
