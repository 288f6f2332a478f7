// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameHelpers.h"

#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Thin wrappers that turn C++ values into what the scripting runtime and the engine expect:
// strings, type objects, errors and log lines. They keep no state.
void RaiseIndexOutOfRange()
{
    KorvaEngine::RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
}

bool TextEquals(VelmirString* string, const char* text)
{
    // The null test comes first, so a null string is never converted. The comparison is by content
    // and case-sensitive.
    return string != nullptr && VelmirStringToUTF8(string) == text;
}

VelmirString* NewText(const char* text)
{
    return VelmirStringNew(text);
}

VelmirString* NewText(const std::string& text)
{
    return VelmirStringNew(text.c_str());
}

KorvaEngine::Component* ComponentOf(KorvaEngine::GameObject* gameObject, VelmirClass* klass)
{
    return Need(gameObject)->GetComponent(VelmirTypeGetObject(VelmirClassGetType(klass)));
}

void Trace(const std::string& text)
{
    // The joined text is a temporary that lives until the full expression ends, so its c_str()
    // stays valid during VelmirStringNew.
    KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("Korva.Game: " + text).c_str())));
}
} // namespace KorvaGame
