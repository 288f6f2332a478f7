// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/ApplicationBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// The platform value of this system.
constexpr int32_t kPlatformValue = 8;

// Number of keyboard objects created and not yet destroyed. It is a plain int with no locking, so
// creation and destruction must not run concurrently.
int s_LiveKeyboards = 0;

bool GetIsPlaying()
{
    return IsApplicationPlaying();
}

int32_t GetPlatform()
{
    return kPlatformValue;
}

ScriptingStringPtr GetDataPath()
{
    // Without a file system the contents path is empty, and "Data" is joined to that instead of
    // failing.
    FileSystem* fileSystem = GetFileSystem();
    const core::string contents = fileSystem != nullptr ? fileSystem->GetApplicationContentsPath() : core::string();
    return ScriptingStringNew(JoinPath(contents, "Data").c_str());
}

// The URL goes to the shell's open-URL service as plain text: it is never handed to a command interpreter.
void OpenURL(ScriptingStringPtr url)
{
    ScriptingStringArgument text(url);
    // Going through c_str() ends the text at its first NUL character. The temporary string lives
    // until the whole call expression is done.
    ApplicationOpenURL(std::string(text.ToCoreString().c_str()));
}

void SetTargetFrameRate(int32_t value)
{
    SetTargetFrameRateValue(value);
}

// The display cache's record of `handle`; null for the null display or one the cache does not hold.
const DisplayRecord* FindDisplay(void* handle)
{
    // Rejected before the search, so a record whose handle is 0 can never match the null display.
    if (handle == nullptr)
        return nullptr;
    // A linear search that compares the handle as an integer and never dereferences it, so a stale
    // handle simply finds nothing. Null records are skipped.
    for (int i = 0; i < GetDisplayCount(); ++i)
        if (const DisplayRecord* record = GetDisplayRecord(i);
            record != nullptr && record->handle == reinterpret_cast<uintptr_t>(handle))
            return record;
    return nullptr;
}

// The headless shell's surfaces have one size: the system and the rendering size are the same.
void GetSystemExt(void* display, int32_t* outWidth, int32_t* outHeight)
{
    // For a null or unknown display both outputs keep what the caller put there, so the caller
    // must set them beforehand.
    if (const DisplayRecord* record = FindDisplay(display))
    {
        *outWidth = record->renderingWidth;
        *outHeight = record->renderingHeight;
    }
}

// Follows the same rule as GetSystemExt: no matching record, no write to the outputs.
void GetRenderingExt(void* display, int32_t* outWidth, int32_t* outHeight)
{
    if (const DisplayRecord* record = FindDisplay(display))
    {
        *outWidth = record->renderingWidth;
        *outHeight = record->renderingHeight;
    }
}

// Not supported on this platform: display 0, position (0, 0).
int32_t RelativeMouseAt(int32_t, int32_t, int32_t* outX, int32_t* outY)
{
    *outX = 0;
    *outY = 0;
    return 0;
}

// Resolves a script object to its native keyboard. The text, active and status bindings discard
// the reference, because the functions they forward to take no keyboard; two script objects
// therefore read and change the same keyboard state.
TouchScreenKeyboardObject& KeyboardSelf(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<TouchScreenKeyboardObject>(self);
}

// Allocates the native object, fills it from the script arguments and then opens the keyboard with
// those settings. The returned pointer is owned by the caller, who must hand it to DestroyKeyboard
// to free it and lower the count.
void* CreateKeyboard(const TouchScreenKeyboardConstructorArguments* arguments, ScriptingStringPtr text,
                     ScriptingStringPtr placeholder)
{
    ScriptingStringArgument textArgument(text);
    ScriptingStringArgument placeholderArgument(placeholder);
    TouchScreenKeyboardObject* keyboard = KORVA_NEW(TouchScreenKeyboardObject, kMemDefault)();
    keyboard->type = static_cast<int32_t>(arguments->keyboardType);
    keyboard->placeholder = placeholderArgument.ToCoreString().c_str();
    // The flags arrive as numbers, and any nonzero value counts as true.
    keyboard->autocorrection = arguments->autocorrection != 0;
    keyboard->multiline = arguments->multiline != 0;
    keyboard->secure = arguments->secure != 0;
    keyboard->alert = arguments->alert != 0;
    keyboard->characterLimit = arguments->characterLimit;
    ++s_LiveKeyboards;
    // The initial text is passed on here and not stored by this function in the object, unlike the
    // placeholder and the other settings. The fields must be filled before this call, which reads
    // them back.
    CreateTouchScreenKeyboard(keyboard->type, keyboard->autocorrection, keyboard->multiline, keyboard->secure, keyboard->alert,
                              textArgument.ToCoreString().c_str(), keyboard->placeholder, keyboard->characterLimit);
    return keyboard;
}

void DestroyKeyboard(void* keyboard)
{
    // Returning before the decrement keeps the count right when there is no object to free.
    if (keyboard == nullptr)
        return;
    --s_LiveKeyboards;
    // The label must match the one given to KORVA_NEW in CreateKeyboard. A pointer may be passed
    // in just once, since a repeat would free it again and lower the count twice.
    KORVA_DELETE(static_cast<TouchScreenKeyboardObject*>(keyboard), kMemDefault);
}

ScriptingStringPtr GetKeyboardTextBinding(ScriptingObjectPtr self)
{
    KeyboardSelf(self);
    return ScriptingStringNew(GetKeyboardText().c_str());
}

void SetKeyboardTextBinding(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    KeyboardSelf(self);
    ScriptingStringArgument textArgument(text);
    SetKeyboardText(textArgument.ToCoreString().c_str());
}

bool GetKeyboardActiveBinding(ScriptingObjectPtr self)
{
    KeyboardSelf(self);
    return GetKeyboardActive();
}

void SetKeyboardActiveBinding(ScriptingObjectPtr self, bool active)
{
    KeyboardSelf(self);
    SetKeyboardActive(active);
}

int32_t GetKeyboardStatusBinding(ScriptingObjectPtr self)
{
    KeyboardSelf(self);
    return GetKeyboardStatus();
}

// Updates both places that hold the limit: the field that CreateKeyboard first filled and the
// active keyboard state.
void SetKeyboardCharacterLimitBinding(ScriptingObjectPtr self, int32_t limit)
{
    KeyboardSelf(self).characterLimit = limit;
    SetKeyboardCharacterLimit(limit);
}

// Takes no script object. Both pointers are dereferenced to form references, so neither may be
// null.
void GetKeyboardSelectionBinding(int32_t* outStart, int32_t* outLength)
{
    GetKeyboardSelection(*outStart, *outLength);
}

void SetKeyboardSelectionBinding(int32_t start, int32_t length)
{
    SetKeyboardSelection(start, length);
}

// Pairs each script method name with its native function. The cast to const void* erases the
// signature, so the compiler cannot notice a mismatch: parameter types and order must be kept in
// step with the script declaration by hand.
const ScriptingBinding kApplicationBindings[] = {
    {"KorvaEngine.Application::get_isPlaying", reinterpret_cast<const void*>(&GetIsPlaying)},
    {"KorvaEngine.Application::get_platform", reinterpret_cast<const void*>(&GetPlatform)},
    {"KorvaEngine.Application::get_dataPath", reinterpret_cast<const void*>(&GetDataPath)},
    {"KorvaEngine.Application::OpenURL", reinterpret_cast<const void*>(&OpenURL)},
    {"KorvaEngine.Application::set_targetFrameRate", reinterpret_cast<const void*>(&SetTargetFrameRate)},
    {"KorvaEngine.Display::GetSystemExtImpl", reinterpret_cast<const void*>(&GetSystemExt)},
    {"KorvaEngine.Display::GetRenderingExtImpl", reinterpret_cast<const void*>(&GetRenderingExt)},
    {"KorvaEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&RelativeMouseAt)},
    {"KorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
     reinterpret_cast<const void*>(&CreateKeyboard)},
    {"KorvaEngine.TouchScreenKeyboard::Internal_Destroy", reinterpret_cast<const void*>(&DestroyKeyboard)},
    {"KorvaEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&GetKeyboardTextBinding)},
    {"KorvaEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&SetKeyboardTextBinding)},
    {"KorvaEngine.TouchScreenKeyboard::get_active", reinterpret_cast<const void*>(&GetKeyboardActiveBinding)},
    {"KorvaEngine.TouchScreenKeyboard::set_active", reinterpret_cast<const void*>(&SetKeyboardActiveBinding)},
    {"KorvaEngine.TouchScreenKeyboard::get_status", reinterpret_cast<const void*>(&GetKeyboardStatusBinding)},
    {"KorvaEngine.TouchScreenKeyboard::set_characterLimit", reinterpret_cast<const void*>(&SetKeyboardCharacterLimitBinding)},
    {"KorvaEngine.TouchScreenKeyboard::GetSelection", reinterpret_cast<const void*>(&GetKeyboardSelectionBinding)},
    {"KorvaEngine.TouchScreenKeyboard::SetSelection", reinterpret_cast<const void*>(&SetKeyboardSelectionBinding)},
};
} // namespace

// After two creations and one destruction this returns 1; destroying null changes nothing.
int GetLiveTouchScreenKeyboardCount()
{
    return s_LiveKeyboards;
}

// The table has static storage, so its entries stay valid after this call returns.
void RegisterApplicationBindings()
{
    RegisterBindings(kApplicationBindings);
}
