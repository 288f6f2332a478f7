// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/InputFieldCheckScripts.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/RangeInt.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/InputField.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// The scene text finds FieldLogger by this namespace, so both must change together.
constexpr char kInputFieldCheckNamespace[] = "Korva.InputFieldCheck";

// "UI input check: frame <n> <text>"; n is the player's frame number counted from 0, as the tap script counts.
void InputFieldCheckLog(const std::string& text)
{
    const std::string line = "UI input check: frame " + std::to_string(KorvaEngine::Time::get_frameCount() - 1) + " " + text;
    KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
}

std::string InputFieldCheckText(VelmirString* text)
{
    // Null logs as an empty text, so the log does not tell the two apart.
    return text != nullptr ? VelmirStringToUTF8(text) : std::string();
}

// Runs after the field (its script order is higher), so that its late update sees what the field made of the frame.
struct FieldLogger : KorvaEngine::ScriptBehaviour
{
    // The scene fills this and `label` by their names as declared in LoadInputFieldCheckScripts;
    // the methods below use both without a null test.
    KorvaUI::InputField* field;
    KorvaUI::Text* label;
    // The state logged last, null until the first late update, which therefore always logs. It
    // refers to a managed string, so it is declared as a field to the runtime although the scene
    // does not fill it.
    VelmirString* lastState;

    // Makes a delegate of the one-argument event action, closed over string, that calls the named
    // method on this object. The method is found by name and by its count of one parameter, so it
    // must be registered below under exactly that name and with one parameter.
    VelmirDelegate* Listener(const char* methodName)
    {
        VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1],
                                                       {VelmirCorlibType(kVelmirCorlibString)});
        return VelmirDelegateCreate(action, this, KorvaUI::FindUiMethod(VelmirObjectGetClass(this), methodName, 1));
    }

    // Listens from the start on, so the events are logged as the field raises them, apart from the
    // state that LateUpdate compares once a frame.
    void Start()
    {
        field->get_onValueChanged()->AddListener(Listener("OnValueChanged"));
        field->get_onEditEnd()->AddListener(Listener("OnEditEnd"));
    }

    void OnValueChanged(VelmirString* value) { InputFieldCheckLog("value changed to '" + InputFieldCheckText(value) + "'"); }
    void OnEditEnd(VelmirString* value) { InputFieldCheckLog("edit ended with '" + InputFieldCheckText(value) + "'"); }

    // Puts the whole state into one text and logs it when it differs from the last one. An idle
    // field without a keyboard gives, for example, "not editing, caret 0..0, label shows ''" once,
    // however many frames it lasts.
    void LateUpdate()
    {
        std::string state = field->get_hasFocus() ? "editing" : "not editing";
        if (KorvaEngine::TouchScreenKeyboard* keyboard = field->get_touchKeyboard())
        {
            // The two ranges are written differently: the keyboard's as start and length, the
            // field's as anchor and focus. Characters 3 and 4 selected read "3+2" here and "3..5"
            // for the caret. Without a keyboard this part is left out, so its opening and closing
            // count as changes too.
            const KorvaEngine::RangeInt selected = keyboard->get_selection();
            state += ", keyboard selects " + std::to_string(selected.start) + "+" + std::to_string(selected.length);
        }
        state += ", caret " + std::to_string(field->get_selectionAnchor()) + ".." + std::to_string(field->get_selectionFocus()) +
                 ", label shows '" + InputFieldCheckText(label->get_Content()) + "'";
        // The state holds no frame number; with one in it, every frame would differ and be logged.
        if (lastState != nullptr && InputFieldCheckText(lastState) == state)
            return;
        // A new managed string is made on a change alone, not on every frame.
        lastState = VelmirStringNew(state.c_str());
        InputFieldCheckLog(state);
    }
};

void LoadInputFieldCheckScripts(VelmirImage* image)
{
    // Both UI assemblies are opened before the class is built, because the field types below come
    // from their classes.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kUIModuleAssembly);
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // The two listeners take one string, as Listener expects. `field` and `label` keep the default
    // attributes so that the scene can fill them, while `lastState` is marked private and not
    // serialized.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kInputFieldCheckNamespace,
                                                   .name = "FieldLogger",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(FieldLogger)}))
        .Field("field", VelmirClassGetType(KorvaUI::GetUILayoutClasses().inputField), &FieldLogger::field)
        .Field("label", VelmirClassGetType(KorvaUI::GetUIClasses().text), &FieldLogger::label)
        .Field("lastState", stringType, &FieldLogger::lastState,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&FieldLogger::Start>("Start", voidType, {})
        .Method<&FieldLogger::LateUpdate>("LateUpdate", voidType, {})
        .Method<&FieldLogger::OnValueChanged>("OnValueChanged", voidType, {{stringType, "value"}}, KorvaEngine::kCoreMethod)
        .Method<&FieldLogger::OnEditEnd>("OnEditEnd", voidType, {{stringType, "value"}}, KorvaEngine::kCoreMethod);
}
} // namespace

void RegisterInputFieldCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    // The loader is passed on, not run here, because it needs a domain that starts after
    // registration.
    registered = true;
    VelmirRegisterAssembly(kInputFieldCheckAssembly, &LoadInputFieldCheckScripts);
}
