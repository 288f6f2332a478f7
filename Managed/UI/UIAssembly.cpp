// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIAssembly.h"

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/CanvasScaler.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/ControlFactory.h"
#include "Managed/UI/Dropdown.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/EventTrigger.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/GraphicRaycaster.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/InputField.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/LayoutFitters.h"
#include "Managed/UI/LayoutGroups.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/MeshEffects.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/PhysicsRaycasters.h"
#include "Managed/UI/RawImage.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/ScrollView.h"
#include "Managed/UI/Selectable.h"
#include "Managed/UI/SelectionTransitions.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/TextFontSettings.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UITweens.h"
#include "Managed/UI/UiComponentBase.h"
#include "Managed/UI/ValueControls.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace KorvaUI
{
namespace
{
// Filled in place by LoadUIAssembly and the registration functions it calls, and handed out by
// reference. A reference to the table therefore stays usable across a reload, but a class pointer
// copied out of it belongs to the load it was read in and has to be read again after the next one.
UIClasses s_UIClasses;

// Stored fields renamed since older scene data: (class, former key, field).
struct UIFormerKey
{
    // The registered class name without its namespace, for example "Toggle" and not
    // "Korva.UI.Toggle".
    const char* className;
    const char* formerKey;
    // The name the field is registered under now. Renaming the field again means changing this
    // column and adding a row for the name it had until then.
    const char* field;
};
// Each row leads from one old key straight to the current field, so a field with several earlier
// names has a row for each instead of a chain: "onSubmit", "m_OnSubmit" and "m_EndEdit" of
// InputField all lead to "m_EditEnded". The key "m_Mat" has a row for UiGraphic and one each for
// Image, RawImage and Text.
constexpr UIFormerKey kUIFormerKeys[] = {
    {"EventSystem", "m_Selected", "m_InitialSelection"},
    {"StandaloneInputModule", "m_AllowActivationOnMobileDevice", "m_ForceModuleActive"},
    {"TouchInputModule", "m_AllowActivationOnStandalone", "m_ForceModuleActive"},
    {"EventTrigger", "delegates", "m_Triggers"},
    {"UiGraphic", "m_Mat", "m_AssignedMaterial"},
    {"Mask", "m_ShowGraphic", "m_DrawMaskGraphic"},
    {"Image", "m_Mat", "m_AssignedMaterial"},
    {"Image", "m_Frame", "m_SourceSprite"},
    {"RawImage", "m_Mat", "m_AssignedMaterial"},
    {"RawImage", "m_Tex", "m_SourceTexture"},
    {"Navigation", "mode", "m_NavMode"},
    {"Navigation", "selectOnUp", "m_SelectOnUp"},
    {"Navigation", "selectOnDown", "m_DownNeighbour"},
    {"Navigation", "selectOnLeft", "m_LeftNeighbour"},
    {"Navigation", "selectOnRight", "m_RightNeighbour"},
    {"SpriteState", "highlightedSprite", "m_HighlightedSprite"},
    {"SpriteState", "m_SelectedSprite", "m_HighlightedSprite"},
    {"Selectable", "m_HighlightGraphic", "highlightGraphic"},
    {"Button", "m_HighlightGraphic", "highlightGraphic"},
    {"TransitionColors", "m_SelectedColor", "highlightedColor"},
    {"TransitionTriggers", "normalTrigger", "m_NormalTrigger"},
    {"TransitionTriggers", "highlightedTrigger", "m_HighlightedTrigger"},
    {"TransitionTriggers", "m_SelectedTrigger", "m_HighlightedTrigger"},
    {"TransitionTriggers", "pressedTrigger", "m_PressedTrigger"},
    {"TransitionTriggers", "disabledTrigger", "m_DisabledTrigger"},
    {"HorizontalLayoutGroup", "m_Alignment", "m_ChildPlacement"},
    {"VerticalLayoutGroup", "m_Alignment", "m_ChildPlacement"},
    {"GridLayoutGroup", "m_Alignment", "m_ChildPlacement"},
    {"Toggle", "m_IsActive", "m_IsChecked"},
    {"TextFontSettings", "font", "m_Font"},
    {"TextFontSettings", "fontSize", "m_FontSize"},
    {"TextFontSettings", "fontStyle", "m_FontStyle"},
    {"TextFontSettings", "alignment", "m_Alignment"},
    {"TextFontSettings", "richText", "m_RichText"},
    {"Text", "m_Mat", "m_AssignedMaterial"},
    {"InputField", "text", "m_LabelText"},
    {"InputField", "inputType", "m_InputKind"},
    {"InputField", "asteriskChar", "m_MaskChar"},
    {"InputField", "keyboardType", "m_KeyboardKind"},
    {"InputField", "hideMobileInput", "m_HideNativeInput"},
    {"InputField", "validation", "m_CharFilter"},
    {"InputField", "characterLimit", "m_MaxLength"},
    {"InputField", "onSubmit", "m_EditEnded"},
    {"InputField", "m_OnSubmit", "m_EditEnded"},
    {"InputField", "m_EndEdit", "m_EditEnded"},
    {"InputField", "onValueChange", "m_ValueChanged"},
    {"InputField", "m_OnValueChange", "m_ValueChanged"},
    {"InputField", "onValidateInput", "m_CharValidator"},
    {"InputField", "selectionColor", "m_HighlightColor"},
    {"InputField", "mValue", "m_Value"},
};

// Can run first because it needs nothing from this assembly: the parent is the base library's
// attribute class and both fields have corlib types.
void RegisterUIObsoleteNote(VelmirImage* image, UIClasses& u)
{
    // Native code reaches managed instances through the C++ struct, so the registered size has to
    // be that of the struct, and the fields below are given as its member pointers.
    u.obsoleteNote = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                 .name = "ObsoleteNoteAttribute",
                                                 .parent = VelmirGetBaseClasses().attribute,
                                                 .size = sizeof(ObsoleteNoteAttribute),
                                                 .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(u.obsoleteNote)
        .Field("message", VelmirCorlibType(kVelmirCorlibString), &ObsoleteNoteAttribute::message)
        .Field("isError", VelmirCorlibType(kVelmirCorlibBoolean), &ObsoleteNoteAttribute::isError);
}

// The component classes the event records and the dispatch name before their members are registered.
void DeclareUIEventComponents(VelmirImage* image, UIClasses& u)
{
    // Marks the three classes here that exist to be derived from; the concrete ones leave the
    // flags at their default.
    constexpr uint32_t kAbstract = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract;
    // Needs u.uiComponentBase to be filled already, so this function has to run after
    // RegisterUIComponentClasses. No fields or methods are added here; the classes just become
    // usable as types and parents.
    u.eventSystem = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "EventSystem", .parent = u.uiComponentBase, .size = sizeof(EventSystem)});
    u.raycasterBase = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                  .name = "RaycasterBase",
                                                  .parent = u.uiComponentBase,
                                                  .size = sizeof(RaycasterBase),
                                                  .flags = kAbstract});
    u.inputModuleBase = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                    .name = "InputModuleBase",
                                                    .parent = u.uiComponentBase,
                                                    .size = sizeof(InputModuleBase),
                                                    .flags = kAbstract});
    // Parents come before children: this class takes u.inputModuleBase from the step above, and
    // the two concrete modules below take u.pointerInputModuleBase. Moved up, it would be given a
    // null parent, because LoadUIAssembly clears the table first.
    u.pointerInputModuleBase = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                           .name = "PointerInputModuleBase",
                                                           .parent = u.inputModuleBase,
                                                           .size = sizeof(PointerInputModuleBase),
                                                           .flags = kAbstract});
    u.standaloneInputModule = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                          .name = "StandaloneInputModule",
                                                          .parent = u.pointerInputModuleBase,
                                                          .size = sizeof(StandaloneInputModule)});
    u.touchInputModule = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = "TouchInputModule",
                                                     .parent = u.pointerInputModuleBase,
                                                     .size = sizeof(TouchInputModule)});
    // Unlike the others here, it derives from the core module's script behaviour and not from
    // u.uiComponentBase.
    u.eventTrigger = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                 .name = "EventTrigger",
                                                 .parent = KorvaEngine::GetCoreModuleClasses().scriptBehaviour,
                                                 .size = sizeof(EventTrigger)});
}

// The loader callback passed on by RegisterUIAssembly. It clears the class table, opens the
// modules, drops native state left by an earlier domain and then registers the classes group by
// group. It may run again for a new domain, so whatever depends on the domain has to be rebuilt
// from here.
void LoadUIAssembly(VelmirImage* image)
{
    // Cleared before any registration, so that a class not yet registered in this load reads as
    // null and not as a pointer from the previous one.
    s_UIClasses = UIClasses{};
    s_UIClasses.image = image;
    VelmirDomain* domain = VelmirDomainGet();
    // The modules have to be open before the groups below ask for their classes. The container
    // group, for instance, reads the UI module's canvas class and the text rendering module's
    // vertex class for its pooled lists.
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kUIModuleAssembly);
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kTextRenderingModuleAssembly);
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kPhysicsModuleAssembly);
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kIMGUIModuleAssembly);
    // Selectables set their animate transition's triggers on an Animator.
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kAnimationModuleAssembly);
    // A new domain starts without the registries, pools and lists of the old one.
    EventSystem::Reset();
    // The pools of ListRecycler have no call in this block because RegisterUIContainerClasses
    // resets them itself.
    RaycasterRegistry::Reset();
    EventDispatch::Reset();
    PhysicsQueryDelegates::Reset();
    LayoutRebuildTask::Reset();
    for (const UIFormerKey& key : kUIFormerKeys)
        RegisterFieldNameConversion(key.className, key.formerKey, key.field);
    // Order: each group uses the classes of the ones before it.
    RegisterUIObsoleteNote(image, s_UIClasses);
    // Writes to s_UIClasses through GetUIClassesForLoading. IndexedUniqueList::New and
    // ObjectPool::New create their objects from the two entries it sets, so neither can be used
    // before this step.
    RegisterUIContainerClasses(image);
    RegisterUITweenClasses(image);
    RegisterUIComponentClasses(image);
    RegisterUIClippingClasses(image);
    RegisterUIRebuildClasses(image);
    // Has to stay between RegisterUIComponentClasses, which it needs for the parent class, and the
    // event record and dispatch groups, which name the classes it adds.
    DeclareUIEventComponents(image, s_UIClasses);
    RegisterUIEventDataClasses(image);
    RegisterUIDispatchClasses(image);
    RegisterUIRaycasterClasses(image);
    // Takes no image because DeclareUIEventComponents has already added EventSystem to it.
    RegisterUIEventSystemClasses();
    RegisterUIInputModuleClasses(image);
    RegisterUIEventTriggerClasses(image);
    RegisterUIPhysicsQueryClasses(image);
    RegisterUIPhysicsRaycasterClasses(image);
    RegisterUIVertexHelperClasses(image);
    RegisterUILayoutInterfaces(image);
    RegisterUIGraphicClasses(image);
    RegisterUIMaskingClasses(image);
    RegisterUIImageClasses(image);
    RegisterUIRawImageClasses(image);
    RegisterUIGraphicRaycasterClasses(image);
    RegisterUISelectionTransitionClasses(image);
    RegisterUISelectableClasses(image);
    RegisterUILayoutClasses(image);
    RegisterUILayoutGroupClasses(image);
    RegisterUICanvasScalerClasses(image);
    RegisterUILayoutFitterClasses(image);
    RegisterUIValueControlClasses(image);
    // Toggle derives from Selectable, so this cannot move above RegisterUISelectableClasses.
    RegisterUIToggleClasses(image);
    RegisterUIScrollViewClasses(image);
    RegisterUITextFontSettingsClasses(image);
    RegisterUITextClasses(image);
    RegisterUIFontTextureTrackerClasses(image);
    RegisterUIMeshEffectClasses(image);
    RegisterUIDropdownClasses(image);
    RegisterUIInputFieldClasses(image);
    RegisterUIControlFactoryClasses(image);
}
} // namespace

// After this call alone no class of the assembly exists yet: LoadUIAssembly is passed as a
// callback and builds them when the assembly is loaded. The engine modules are registered first so
// that the loader can open them by name.
void RegisterUIAssembly()
{
    KorvaEngine::RegisterUIModuleAssembly();
    KorvaEngine::RegisterTextRenderingModuleAssembly();
    KorvaEngine::RegisterPhysicsModuleAssembly();
    KorvaEngine::RegisterAnimationModuleAssembly();
    KorvaEngine::RegisterModuleAssemblyOnce(kUIAssembly, &LoadUIAssembly);
}

// During a load the entries fill up group by group, so code reached from a registration function
// can rely just on the groups before it.
const UIClasses& GetUIClasses()
{
    return s_UIClasses;
}

// A writable view of the same table for registration functions; a value stored here is wiped at
// the next load.
UIClasses& GetUIClassesForLoading()
{
    return s_UIClasses;
}
} // namespace KorvaUI
