// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine
{
// Integer preferences and name-to-identifier lookups are forwarded to the engine through bindings
// held in function-local statics, each constructed on the first call of its method and reused
// afterwards. A write hands back a bool, and false becomes a managed exception here, while reads
// return whatever the store answers. Equality and text for names work on the stored identifier
// alone and need no engine lookup.
void PlayerPrefs::SetInt(VelmirString* key, int32_t value)
{
    static Binding<bool(VelmirString*, int32_t)> s_TrySetInt("KorvaEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    if (!s_TrySetInt(key, value))
        VelmirRaiseException(VelmirExceptionFromNameMessage(GetCoreModuleClasses().image, "KorvaEngine", "PlayerPrefsException",
                                                            kPlayerPrefsRefusedMessage));
}

int32_t PlayerPrefs::GetInt(VelmirString* key, int32_t defaultValue)
{
    static Binding<int32_t(VelmirString*, int32_t)> s_GetInt("KorvaEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_GetInt(key, defaultValue);
}

// A missing key reads as 0, so a caller that must tell it from a stored 0 has to use the other
// overload with a default of its own.
int32_t PlayerPrefs::GetInt(VelmirString* key)
{
    return GetInt(key, 0);
}

void PlayerPrefs::KeepDamagedCopy()
{
    static Binding<void()> s_KeepDamagedCopy("KorvaEngine.PlayerPrefs::KeepDamagedCopy()");
    s_KeepDamagedCopy();
}

PropertyName PropertyName::FromString(VelmirString* name)
{
    static Binding<void(VelmirString*, PropertyName*)> s_FromString(
        "KorvaEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,KorvaEngine.PropertyName&)");
    // The binding returns nothing and writes the identifier through this pointer.
    PropertyName result{0};
    s_FromString(name, &result);
    return result;
}

void PropertyName::ConstructFromString(VelmirString* name)
{
    *this = FromString(name);
}

bool PropertyName::Equals(VelmirObject* other) const
{
    // The null test comes first because the class is read from the object; the exact class match
    // is what makes the unboxing cast below valid.
    if (other == nullptr || VelmirObjectGetClass(other) != GetCoreModuleClasses().propertyName)
        return false;
    return static_cast<const PropertyName*>(VelmirObjectUnbox(other))->id == id;
}

VelmirString* PropertyName::ToString() const
{
    // Prints the number, since the name itself is not kept.
    return StringFormatter::Format("{0}", {id});
}
} // namespace KorvaEngine
