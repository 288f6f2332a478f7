// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registers the input field's managed classes, fields and methods, and finds the methods it calls.
#include "Managed/UI/InputField.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/InputFieldInternal.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
// Describes the input field to the managed runtime: its events, validator delegate, enums, two
// coroutine classes and the field class itself. Classes are first created bare and then given
// fields and methods, because their members name one another. The method table that the event
// handlers call through is filled last, by looking up methods by name once they have been added.
// The classes this code builds on, such as the selectable parent, the text class and the event
// classes, must already be registered when it runs.
void RegisterUIInputFieldClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The writable class table: the two routines and the field are stored in it below, which is
    // how HandleDrag later finds the class to allocate. It is also read, for l.sizeSource, so that
    // interface has to be registered earlier.
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    // Taken as already filled. The parent class, the event and graphic types, the rebuild pass,
    // the obsolete note and the canvas element interface are all read from here while the field is
    // described, so this function has to run after the code that registers them.
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* charType = VelmirCorlibType(kVelmirCorlibChar);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);

    // The two events are separate classes although both carry a single string, so m_EditEnded and
    // m_ValueChanged have distinct managed types and their event objects are not interchangeable.
    s_InputFieldEditEndClass = AddUiValueEvent(image, "InputFieldEditEndEvent", stringType);
    s_InputFieldValueChangedClass = AddUiValueEvent(image, "InputFieldValueChangedEvent", stringType);
    // A validator receives a string, a position and the character being added, and returns a
    // character. As the result is a character rather than a bool, the delegate can hand back a
    // different one from the one it was given. Managed validators must match this parameter order.
    s_InputFieldValidatorClass =
        VelmirDelegateTypeRegister(image,
                                   {.nameSpace = kUINamespace,
                                    .name = "InputFieldCharValidator",
                                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                   charType, {{stringType, "text"}, {intType, "charIndex"}, {charType, "addedChar"}});
    // The numbers matter, not just the order: m_ContentKind is a serialized field of this type, so
    // a stored 7 means Secret, and a new entry placed in the middle with the rest shifted would
    // change the meaning of values already stored. New kinds belong after 9.
    const VelmirType* contentType = VelmirClassGetType(AddUiEnum(image, "InputContentKind",
                                                                 {{"AnyText", 0},
                                                                  {"AutoCorrectText", 1},
                                                                  {"WholeNumber", 2},
                                                                  {"FractionalNumber", 3},
                                                                  {"LettersDigits", 4},
                                                                  {"PersonName", 5},
                                                                  {"MailAddress", 6},
                                                                  {"Secret", 7},
                                                                  {"SecretDigits", 8},
                                                                  {"UserDefined", 9}}));
    const VelmirType* inputKindType =
        VelmirClassGetType(AddUiEnum(image, "InputKind", {{"PlainInput", 0}, {"AutoCorrectInput", 1}, {"MaskedInput", 2}}));
    const VelmirType* lineType = VelmirClassGetType(
        AddUiEnum(image, "InputLineMode", {{"OneLine", 0}, {"MultiLineEnterEnds", 1}, {"MultiLineEnterBreaks", 2}}));
    // These numbers do not line up with the content kinds, so one must not be cast to the other: 3
    // is AlphaNumChars here and FractionalNumber there, and mail is 5 here but 6 there.
    const VelmirType* filterType = VelmirClassGetType(AddUiEnum(
        image, "InputCharFilter",
        {{"NoFilter", 0}, {"IntegerChars", 1}, {"DecimalChars", 2}, {"AlphaNumChars", 3}, {"NameChars", 4}, {"MailChars", 5}}));
    // The three classes are only named and sized at first. A routine has a field of type
    // InputField, so the field's class has to exist before the routines' members can be described.
    // The size comes from the C++ struct because a managed object is used directly as that struct;
    // a new C++ member changes it without an edit here.
    l.inputBlinkRoutine =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "InputBlinkRoutine", .size = sizeof(InputBlinkRoutine)});
    // HandleDrag allocates an object of this class, casts it straight to InputDragScrollRoutine
    // and writes m_Field and m_Event. With a smaller size those writes could land outside the
    // object.
    l.inputDragScrollRoutine = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "InputDragScrollRoutine", .size = sizeof(InputDragScrollRoutine)});
    l.inputField = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "InputField", .parent = u.selectable, .size = sizeof(InputField)});
    // These read the statics set above, so moving them ahead of the event and delegate
    // registration would ask for the type of a class not yet made.
    const VelmirType* editEndType = VelmirClassGetType(s_InputFieldEditEndClass);
    const VelmirType* valueChangedType = VelmirClassGetType(s_InputFieldValueChangedClass);
    const VelmirType* validatorType = VelmirClassGetType(s_InputFieldValidatorClass);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // The GUI event class comes from the GUI module's assembly, which every host of this library opens.
    VelmirClass* guiEvent = KorvaEngine::GetIMGUIModuleClasses().event;
    // Only FeedEvent's parameter uses this type. If the GUI event class is null at this point, the
    // parameter is declared as a plain object and registration carries on. The choice is made
    // once, here, while HandleUpdateSelected makes its own null test on the class before it
    // allocates an event.
    const VelmirType* eventType = guiEvent != nullptr ? VelmirClassGetType(guiEvent) : objectType;
    const VelmirType* textType = VelmirClassGetType(u.text);
    const VelmirType* graphicType = VelmirClassGetType(u.uiGraphic);
    using R = InputBlinkRoutine;
    // Each entry pairs a managed field name with a pointer to the C++ member, so the position
    // follows the struct, and the name and type are what has to be kept in step by hand. The
    // InputField type can be named here because its class was added above.
    VelmirClassBuilder(l.inputBlinkRoutine)
        .Field("m_Field", VelmirClassGetType(l.inputField), &R::m_Field, kVelmirFieldAttributePrivate)
        .Field("m_Started", boolType, &R::m_Started, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &R::m_Finished, kVelmirFieldAttributePrivate);
    // Both routines take their common members from this one template, with the struct as its
    // argument, so a change to the template reaches the blink and the drag scroll alike.
    AddUiRoutineMembers<InputBlinkRoutine>(l.inputBlinkRoutine);
    using D = InputDragScrollRoutine;
    // MoveNext compares m_WaitUntil with the realtime clock, which is why it is a float. m_Event
    // is the pointer record that HandleDrag passed in, kept for later steps. Once m_Finished is
    // set, MoveNext returns false at once.
    VelmirClassBuilder(l.inputDragScrollRoutine)
        .Field("m_Field", VelmirClassGetType(l.inputField), &D::m_Field, kVelmirFieldAttributePrivate)
        .Field("m_Event", pointerType, &D::m_Event, kVelmirFieldAttributePrivate)
        .Field("m_WaitUntil", floatType, &D::m_WaitUntil, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &D::m_Finished, kVelmirFieldAttributePrivate);
    AddUiRoutineMembers<InputDragScrollRoutine>(l.inputDragScrollRoutine);
    using F = InputField;
    // Kept as a named builder, unlike those of the two routines, because the description goes on
    // after the long chain: two helpers take this same builder to add properties, interfaces and
    // event handlers. CanDrag and DragScrollStep are not added to it; they serve the C++ handlers
    // and the drag routine.
    VelmirClassBuilder inputFieldBuilder(l.inputField);
    // An attribute belongs to the member added just before it, so a field and its serializeField
    // line have to move together. Settings are kStored and carry that attribute; working state
    // such as m_BlinkRoutine is kTransient and has none. Most transient fields are declared as
    // object, even m_TouchKeyboard, whose accessor returns the touch keyboard class. Further on,
    // onValueChange and onValueChanged share the same C++ accessors, the first with an obsolete
    // note. A property names its accessors by string, and a null setter, as for hasFocus, makes it
    // read-only.
    inputFieldBuilder.Field("m_LabelText", textType, &F::m_LabelText, kStored)
        .Attribute(c.serializeField)
        .Field("m_HintGraphic", graphicType, &F::m_HintGraphic, kStored)
        .Attribute(c.serializeField)
        .Field("m_ContentKind", contentType, &F::m_ContentKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_InputKind", inputKindType, &F::m_InputKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaskChar", charType, &F::m_MaskChar, kStored)
        .Attribute(c.serializeField)
        .Field("m_KeyboardKind", intType, &F::m_KeyboardKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_LineMode", lineType, &F::m_LineMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_HideNativeInput", boolType, &F::m_HideNativeInput, kStored)
        .Attribute(c.serializeField)
        .Field("m_CharFilter", filterType, &F::m_CharFilter, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaxLength", intType, &F::m_MaxLength, kStored)
        .Attribute(c.serializeField)
        .Field("m_EditEnded", editEndType, &F::m_EditEnded, kStored)
        .Attribute(c.serializeField)
        .Field("m_ValueChanged", valueChangedType, &F::m_ValueChanged, kStored)
        .Attribute(c.serializeField)
        .Field("m_CharValidator", validatorType, &F::m_CharValidator, kStored)
        .Attribute(c.serializeField)
        .Field("m_CursorColor", colorType, &F::m_CursorColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_UseCursorColor", boolType, &F::m_UseCursorColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_HighlightColor", colorType, &F::m_HighlightColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_Value", stringType, &F::m_Value, kStored)
        .Attribute(c.serializeField)
        .Field("m_BlinkFrequency", floatType, &F::m_BlinkFrequency, kStored)
        .Attribute(c.serializeField)
        .Field("m_CursorThickness", intType, &F::m_CursorThickness, kStored)
        .Attribute(c.serializeField)
        .Field("m_IsReadOnly", boolType, &F::m_IsReadOnly, kStored)
        .Attribute(c.serializeField)
        .Field("m_TouchKeyboard", objectType, &F::m_TouchKeyboard, kTransient)
        .Field("m_BlinkRoutine", objectType, &F::m_BlinkRoutine, kTransient)
        .Field("m_DragScrollRoutine", objectType, &F::m_DragScrollRoutine, kTransient)
        .Field("m_TextAtActivation", stringType, &F::m_TextAtActivation, kTransient)
        .Field("m_EventScratch", objectType, &F::m_EventScratch, kTransient)
        .Field("m_LabelGeometryHandler", objectType, &F::m_LabelGeometryHandler, kTransient)
        .Field("m_LabelRefreshHandler", objectType, &F::m_LabelRefreshHandler, kTransient)
        .Field("m_LabelMaterialHandler", objectType, &F::m_LabelMaterialHandler, kTransient)
        .Field("m_LabelGenerator", objectType, &F::m_LabelGenerator, kTransient)
        .Field("m_CursorRect", objectType, &F::m_CursorRect, kTransient)
        .Field("m_CursorRenderer", objectType, &F::m_CursorRenderer, kTransient)
        .Field("m_CursorMesh", objectType, &F::m_CursorMesh, kTransient)
        .Method<&F::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&F::get_textValue>("get_textValue", stringType, {}, kAccessor)
        .Method<&F::set_textValue>("set_textValue", voidType, {{stringType, "value"}}, kAccessor)
        .Method<&F::get_textLabel>("get_textLabel", textType, {}, kAccessor)
        .Method<&F::set_textLabel>("set_textLabel", voidType, {{textType, "value"}}, kAccessor)
        .Method<&F::get_hintGraphic>("get_hintGraphic", graphicType, {}, kAccessor)
        .Method<&F::set_hintGraphic>("set_hintGraphic", voidType, {{graphicType, "value"}}, kAccessor)
        .Method<&F::get_blinkFrequency>("get_blinkFrequency", floatType, {}, kAccessor)
        .Method<&F::set_blinkFrequency>("set_blinkFrequency", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&F::get_characterLimit>("get_characterLimit", intType, {}, kAccessor)
        .Method<&F::set_characterLimit>("set_characterLimit", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_contentKind>("get_contentKind", contentType, {}, kAccessor)
        .Method<&F::set_contentKind>("set_contentKind", voidType, {{contentType, "value"}}, kAccessor)
        .Method<&F::get_lineMode>("get_lineMode", lineType, {}, kAccessor)
        .Method<&F::set_lineMode>("set_lineMode", voidType, {{lineType, "value"}}, kAccessor)
        .Method<&F::get_inputType>("get_inputType", inputKindType, {}, kAccessor)
        .Method<&F::set_inputType>("set_inputType", voidType, {{inputKindType, "value"}}, kAccessor)
        .Method<&F::get_keyboardType>("get_keyboardType", intType, {}, kAccessor)
        .Method<&F::set_keyboardType>("set_keyboardType", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_validation>("get_validation", filterType, {}, kAccessor)
        .Method<&F::set_validation>("set_validation", voidType, {{filterType, "value"}}, kAccessor)
        .Method<&F::get_isReadOnly>("get_isReadOnly", boolType, {}, kAccessor)
        .Method<&F::set_isReadOnly>("set_isReadOnly", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_asteriskChar>("get_asteriskChar", charType, {}, kAccessor)
        .Method<&F::set_asteriskChar>("set_asteriskChar", voidType, {{charType, "value"}}, kAccessor)
        .Method<&F::get_hideMobileInput>("get_hideMobileInput", boolType, {}, kAccessor)
        .Method<&F::set_hideMobileInput>("set_hideMobileInput", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_cursorColor>("get_cursorColor", colorType, {}, kAccessor)
        .Method<&F::set_cursorColor>("set_cursorColor", voidType, {{colorType, "value"}}, kAccessor)
        .Method<&F::get_useCursorColor>("get_useCursorColor", boolType, {}, kAccessor)
        .Method<&F::set_useCursorColor>("set_useCursorColor", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_selectionColor>("get_selectionColor", colorType, {}, kAccessor)
        .Method<&F::set_selectionColor>("set_selectionColor", voidType, {{colorType, "value"}}, kAccessor)
        .Method<&F::get_cursorThickness>("get_cursorThickness", intType, {}, kAccessor)
        .Method<&F::set_cursorThickness>("set_cursorThickness", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_onEditEnd>("get_onEditEnd", editEndType, {}, kAccessor)
        .Method<&F::set_onEditEnd>("set_onEditEnd", voidType, {{editEndType, "value"}}, kAccessor)
        .Method<&F::get_onValueChanged>("get_onValueChanged", valueChangedType, {}, kAccessor)
        .Method<&F::set_onValueChanged>("set_onValueChanged", voidType, {{valueChangedType, "value"}}, kAccessor)
        .Method<&F::get_onValueChanged>("get_onValueChange", valueChangedType, {}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kInputValueChangeObsoleteText, false>)
        .Method<&F::set_onValueChanged>("set_onValueChange", voidType, {{valueChangedType, "value"}}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kInputValueChangeObsoleteText, false>)
        .Method<&F::get_onValidateInput>("get_onValidateInput", validatorType, {}, kAccessor)
        .Method<&F::set_onValidateInput>("set_onValidateInput", voidType, {{validatorType, "value"}}, kAccessor)
        .Method<&F::get_touchKeyboard>("get_touchKeyboard", VelmirClassGetType(c.touchScreenKeyboard), {}, kAccessor)
        .Method<&F::get_hasFocus>("get_hasFocus", boolType, {}, kAccessor)
        .Method<&F::get_isMultiLine>("get_isMultiLine", boolType, {}, kAccessor)
        .Method<&F::get_editCancelled>("get_editCancelled", boolType, {}, kAccessor)
        .Method<&F::get_cursorIndex>("get_cursorIndex", intType, {}, kAccessor)
        .Method<&F::set_cursorIndex>("set_cursorIndex", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_selectionAnchor>("get_selectionAnchor", intType, {}, kAccessor)
        .Method<&F::set_selectionAnchor>("set_selectionAnchor", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_selectionFocus>("get_selectionFocus", intType, {}, kAccessor)
        .Method<&F::set_selectionFocus>("set_selectionFocus", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::RefreshLabel>("RefreshLabel", voidType, {}, kVirtual)
        .Method<&F::ScreenPointToLabelSpace>("ScreenPointToLabelSpace", VelmirClassGetType(c.vector2),
                                             {{VelmirClassGetType(c.vector2), "screenPoint"}},
                                             kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kInputLabelSpaceObsoleteText, false>)
        .Method<&F::QueueCursorRebuild>("QueueCursorRebuild", voidType, {}, kVirtual)
        .Method<&F::RefreshCursorMaterial>("RefreshCursorMaterial", voidType, {}, kVirtual)
        .Method<&F::AppendChar>("AppendChar", voidType, {{charType, "input"}}, kProtectedVirtual)
        .Method<&F::AppendText>("AppendText", voidType, {{stringType, "input"}}, kProtectedVirtual)
        .Method<&F::ActivateEditing>("ActivateEditing", voidType, {})
        .Method<&F::EndEditing>("EndEditing", voidType, {})
        .Method<&F::FeedEvent>("FeedEvent", intType, {{eventType, "event"}})
        .Method<&F::Rebuild>("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "executing"}}, kVirtual)
        .Method<&F::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kVirtual)
        .Method<&F::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&F::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&F::LateUpdate>("LateUpdate", voidType, {}, kProtectedVirtual)
        .Method<&F::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&F::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&F::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .Method<&F::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .Method<&F::get_minimumWidth>("get_minimumWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_minimumHeight>("get_minimumHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_idealWidth>("get_idealWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_idealHeight>("get_idealHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_stretchWidth>("get_stretchWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_stretchHeight>("get_stretchHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_sourcePriority>("get_sourcePriority", intType, {}, kVirtualAccessor)
        .Method<&F::HandleSelect>("HandleSelect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandleDeselect>("HandleDeselect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandlePointerClick>("HandlePointerClick", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleSubmit>("HandleSubmit", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandlePointerDown>("HandlePointerDown", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleBeginDrag>("HandleBeginDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleDrag>("HandleDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleEndDrag>("HandleEndDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleUpdateSelected>("HandleUpdateSelected", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::ApplyStateVisuals>("ApplyStateVisuals", voidType, {{intType, "state"}, {boolType, "instant"}},
                                       kProtectedVirtual)
        .Property("textValue", "get_textValue", "set_textValue")
        .Property("textLabel", "get_textLabel", "set_textLabel")
        .Property("hintGraphic", "get_hintGraphic", "set_hintGraphic")
        .Property("blinkFrequency", "get_blinkFrequency", "set_blinkFrequency")
        .Property("characterLimit", "get_characterLimit", "set_characterLimit")
        .Property("contentKind", "get_contentKind", "set_contentKind")
        .Property("lineMode", "get_lineMode", "set_lineMode")
        .Property("inputType", "get_inputType", "set_inputType")
        .Property("keyboardType", "get_keyboardType", "set_keyboardType")
        .Property("validation", "get_validation", "set_validation")
        .Property("isReadOnly", "get_isReadOnly", "set_isReadOnly")
        .Property("asteriskChar", "get_asteriskChar", "set_asteriskChar")
        .Property("hideMobileInput", "get_hideMobileInput", "set_hideMobileInput")
        .Property("cursorColor", "get_cursorColor", "set_cursorColor")
        .Property("useCursorColor", "get_useCursorColor", "set_useCursorColor")
        .Property("selectionColor", "get_selectionColor", "set_selectionColor")
        .Property("cursorThickness", "get_cursorThickness", "set_cursorThickness")
        .Property("onEditEnd", "get_onEditEnd", "set_onEditEnd")
        .Property("onValueChanged", "get_onValueChanged", "set_onValueChanged")
        .Property("onValueChange", "get_onValueChange", "set_onValueChange")
        .Property("onValidateInput", "get_onValidateInput", "set_onValidateInput")
        .Property("touchKeyboard", "get_touchKeyboard", nullptr)
        .Property("hasFocus", "get_hasFocus", nullptr)
        .Property("isMultiLine", "get_isMultiLine", nullptr)
        .Property("editCancelled", "get_editCancelled", nullptr)
        .Property("cursorIndex", "get_cursorIndex", "set_cursorIndex")
        .Property("selectionAnchor", "get_selectionAnchor", "set_selectionAnchor")
        .Property("selectionFocus", "get_selectionFocus", "set_selectionFocus");
    // The size properties come from a shared list, which is why minimumWidth and idealWidth have
    // accessors in the chain but no Property line. The interfaces are added after the methods that
    // serve them: the size getters for l.sizeSource, and Rebuild, GetTransform and the two
    // finished callbacks for u.canvasElement. Removing or renaming one of those methods would
    // break its interface.
    AddUiProperties(inputFieldBuilder, kSizeSourceProperties).Implements(l.sizeSource).Implements(u.canvasElement);
    // Lists the handler kinds that the field adds itself. HandleSelect, HandleDeselect and
    // HandlePointerDown are registered above but absent here, as they extend handlers that
    // Selectable already has. A handler of a further kind needs its method in the chain as well as
    // its kind in this list.
    ImplementUiHandlers(inputFieldBuilder, {HandlerKind::PointerClick, HandlerKind::Submit, HandlerKind::UpdateSelected,
                                            HandlerKind::BeginDrag, HandlerKind::Drag, HandlerKind::EndDrag})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kInputFieldMenuPath, kInputFieldMenuOrder>);

    // Filled at the end because each lookup needs the class to have its methods already. A method
    // is looked up by its name and number of parameters, not by their types, so the strings and
    // counts must follow any change to the chain above. Until this point the entries hold their
    // null defaults.
    InputFieldMethods& m = s_InputFieldMethods;
    m.refreshLabel = FindUiMethod(l.inputField, "RefreshLabel", 0);
    // HandleDrag calls this one and not refreshLabel: a drag inside the label changes m_FocusIndex
    // but no text.
    m.queueCursorRebuild = FindUiMethod(l.inputField, "QueueCursorRebuild", 0);
    m.refreshCursorMaterial = FindUiMethod(l.inputField, "RefreshCursorMaterial", 0);
    // AppendChar and AppendText both take one parameter, so the count cannot tell them apart; the
    // name does. The first takes a character and the second a string, and nothing in the lookup
    // states which.
    m.appendChar = FindUiMethod(l.inputField, "AppendChar", 1);
    m.appendText = FindUiMethod(l.inputField, "AppendText", 1);
    m.handleDeselect = FindUiMethod(l.inputField, "HandleDeselect", 1);
    // The one lookup made on the text class and not on the field, because the setter belongs to
    // the label. The text class must have its methods by now, not just its name and size.
    m.labelSetContent = FindUiMethod(u.text, "set_Content", 1);
    // HandlePointerDown calls this with its pointer record when the field does not edit in place
    // and no touch keyboard is active. The parameter is declared as the general UI event, so the
    // call relies on a pointer event being one.
    m.handleSelect = FindUiMethod(l.inputField, "HandleSelect", 1);
}
} // namespace KorvaUI
