// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/ControlFactory.h"

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/Dropdown.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/InputField.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/RawImage.h"
#include "Managed/UI/ScrollView.h"
#include "Managed/UI/Selectable.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/ValueControls.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Color;
using KorvaEngine::GameObject;
using KorvaEngine::RectTransform;
using KorvaEngine::Vector2;

namespace
{
// Builds ready-made UI controls as trees of rect objects. Each Make method creates a root, hangs
// named children under it, adds images, texts and the control component, links the component to
// its parts, and returns the root without a parent. Small helpers carry the shared steps:
// creation, anchoring, sliced images, text styling and layer copying. Parts have to exist before
// the control that refers to them is wired, and colours set after a styling helper override it.
// The registration at the end exposes the Make methods and their sprite bundle to managed code.
const Vector2 kFactoryThickSize{160.0f, 30.0f};
const Vector2 kFactoryThinSize{160.0f, 20.0f};
const Vector2 kFactoryImageSize{100.0f, 100.0f};
const Color kFactorySelectableColor{1.0f, 1.0f, 1.0f, 1.0f};
// White at about 100/255 opacity, so what lies behind a panel or scroll view shows through its
// background.
const Color kFactoryPanelColor{1.0f, 1.0f, 1.0f, 0.392f};
const Color kFactoryTextColor{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};

// The cast is unchecked. It holds for objects from NewRectObject, which adds a RectTransform; an
// object with a plain transform must not be passed here.
RectTransform* FactoryRect(GameObject* object)
{
    return static_cast<RectTransform*>(object->get_transform());
}

// T and klass have to name the same component class, since the result is cast without a check.
template <typename T> T* FactoryAdd(GameObject* object, VelmirClass* klass)
{
    return static_cast<T*>(object->AddComponent(VelmirTypeGetObject(VelmirClassGetType(klass))));
}

GameObject* FactoryRoot(const char* name, Vector2 size)
{
    GameObject* object = NewRectObject(name);
    FactoryRect(object)->set_sizeDelta(size);
    return object;
}

// The child joins its parent at once and takes the parent's layer, so trees are built from the top
// down.
GameObject* FactoryChild(const char* name, GameObject* parent)
{
    GameObject* object = NewRectObject(name);
    DefaultControlFactory::AttachTo(object, parent);
    return object;
}

// Leaves the pivot alone; callers that need another one set it afterwards. Where the two anchors
// differ on an axis, sizeDelta is added to the span between them: anchors 0 to 1 with -20 give the
// parent's size less 20. Where they are equal, it is the size itself.
void FactorySetRect(GameObject* object, Vector2 anchorMin, Vector2 anchorMax, Vector2 anchoredPosition, Vector2 sizeDelta)
{
    RectTransform* rect = FactoryRect(object);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
    rect->set_anchoredPosition(anchoredPosition);
    rect->set_sizeDelta(sizeDelta);
}

// Stretches the rect over its parent. The anchored position is not touched, so a caller that needs
// it at zero sets it itself, as MakePanel does.
void FactoryFull(GameObject* object)
{
    RectTransform* rect = FactoryRect(object);
    rect->set_anchorMin(Vector2{0.0f, 0.0f});
    rect->set_anchorMax(Vector2{1.0f, 1.0f});
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
}

// Insets are measured from the stretched corners, so FactoryFull has to come first. A positive
// offsetMin moves the lower left corner inwards, a negative offsetMax the upper right one. In a
// 160 by 30 parent, (10, 6) and (-10, -7) leave 140 by 17.
void FactoryFullWithOffsets(GameObject* object, Vector2 offsetMin, Vector2 offsetMax)
{
    FactoryFull(object);
    FactoryRect(object)->set_offsetMin(offsetMin);
    FactoryRect(object)->set_offsetMax(offsetMax);
}

// Sets the sprite only; draw mode and tint keep the component's own values unless the caller
// changes them.
Image* FactoryImage(GameObject* object, KorvaEngine::Sprite* sprite)
{
    auto* image = FactoryAdd<Image>(object, GetUIClasses().imageClass);
    image->set_SourceSprite(sprite);
    return image;
}

// A viewport clips its content to its own sliced mask sprite, which itself is not drawn.
void FactoryViewportMask(GameObject* viewport, KorvaEngine::Sprite* maskSprite)
{
    FactoryAdd<Mask>(viewport, GetUIClasses().mask)->set_DrawMaskGraphic(false);
    FactoryImage(viewport, maskSprite)->set_DrawMode(kImageDrawNineSliced);
}

Image* FactorySlicedImage(GameObject* object, KorvaEngine::Sprite* sprite, Color color = kFactorySelectableColor)
{
    Image* image = FactoryImage(object, sprite);
    image->set_DrawMode(kImageDrawNineSliced);
    image->set_TintColor(color);
    return image;
}

// StyleText runs last and sets the tint and font, so a caller that wants another colour has to set
// it after this returns.
Text* FactoryText(GameObject* object, const char* content)
{
    auto* text = FactoryAdd<Text>(object, GetUIClasses().text);
    text->set_Content(NewUiText(content));
    DefaultControlFactory::StyleText(text);
    return text;
}

// Covers the whole subtree, which matters for objects that already have children when they are
// attached, such as a finished scrollbar.
void FactorySetLayerRecursively(KorvaEngine::Transform* transform, int32_t layer)
{
    NullCheck(transform->get_gameObject())->set_layer(layer);
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        FactorySetLayerRecursively(transform->GetChild(i), layer);
}

// A scrollbar of the recipe under `parent`, renamed, pointing towards the top when vertical.
Scrollbar* FactoryAttachedScrollbar(Resources resources, const char* name, GameObject* parent, bool vertical)
{
    // The bar is built as a standalone control, then renamed and attached; attaching also gives
    // its handle area and handle the new parent's layer.
    GameObject* object = DefaultControlFactory::MakeScrollbar(resources);
    object->set_name(NewUiText(name));
    DefaultControlFactory::AttachTo(object, parent);
    // MakeScrollbar returns the object, so the component is fetched back from it by class.
    auto* bar =
        static_cast<Scrollbar*>(object->GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetUILayoutClasses().scrollbar))));
    RectTransform* rect = FactoryRect(object);
    if (vertical)
    {
        // MakeScrollbar builds the bar 160 by 20. The direction is changed before the width is
        // read back below, because that read takes the size this call leaves.
        bar->ChangeDirection(kTowardsTop, true);
        rect->set_anchorMin(Vector2{1.0f, 0.0f});
        rect->set_anchorMax(Vector2{1.0f, 1.0f});
        rect->set_pivot(Vector2{1.0f, 1.0f});
        // With anchors from 0 to 1 vertically, a height delta of 0 makes the bar as tall as its
        // parent, while its width is kept.
        rect->set_sizeDelta(Vector2{rect->get_sizeDelta().x, 0.0f});
    }
    else
    {
        // Along the bottom edge the roles swap: the width follows the parent and the height of 20
        // from MakeScrollbar is kept.
        rect->set_anchorMin(Vector2{0.0f, 0.0f});
        rect->set_anchorMax(Vector2{1.0f, 0.0f});
        rect->set_pivot(Vector2{0.0f, 0.0f});
        rect->set_sizeDelta(Vector2{0.0f, rect->get_sizeDelta().y});
    }
    return bar;
}
} // namespace

// The RectTransform is added right after construction, and every helper that casts the transform
// depends on it.
GameObject* NewRectObject(const char* name)
{
    auto* object = static_cast<GameObject*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().gameObject));
    object->Construct(NewUiText(name));
    object->AddComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().rectTransform)));
    return object;
}

// With a null or destroyed parent nothing happens: the child stays a root and keeps its own layer.
// The layer is copied once, so a later change on the parent is not followed.
void DefaultControlFactory::AttachTo(GameObject* child, GameObject* parent)
{
    if (!IsAlive(parent))
        return;
    // The false argument keeps the child's local placement instead of its world position, so the
    // rect values set by the recipes hold relative to the new parent.
    NullCheck(child->get_transform())->SetParent(parent->get_transform(), false);
    FactorySetLayerRecursively(child->get_transform(), parent->get_layer());
}

// The colours are read, three are replaced and the set is written back, so the remaining
// transition settings keep the values the control already had.
void DefaultControlFactory::StyleSelectable(Selectable* selectable)
{
    TransitionColors colors = selectable->get_colors();
    colors.highlightedColor = Color(0.882f, 0.882f, 0.882f, 1.0f);
    colors.pressedColor = Color(0.698f, 0.698f, 0.698f, 1.0f);
    colors.disabledColor = Color(0.521f, 0.521f, 0.521f, 1.0f);
    selectable->set_colors(colors);
}

void DefaultControlFactory::StyleText(Text* text)
{
    text->set_TintColor(kFactoryTextColor);
    text->UseBuiltinFont();
}

// The starting size does not survive: FactoryFull sets the size delta to zero, so the panel fills
// whatever parent it is later given.
GameObject* DefaultControlFactory::MakePanel(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryPanelName, kFactoryThickSize);
    FactoryFull(root);
    FactoryRect(root)->set_anchoredPosition(Vector2{0.0f, 0.0f});
    FactorySlicedImage(root, resources.backgroundSprite, kFactoryPanelColor);
    return root;
}

GameObject* DefaultControlFactory::MakeButton(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryButtonName, kFactoryThickSize);
    GameObject* label = FactoryChild(kFactoryCaptionName, root);
    FactorySlicedImage(root, resources.standard);
    StyleSelectable(FactoryAdd<Button>(root, GetUIClasses().button));
    // The anchor is set after FactoryText has created and styled the label, through the pointer it
    // returns.
    FactoryText(label, kFactoryButtonCaption)->set_Anchor(4);
    FactoryFull(label);
    return root;
}

// The sprite bundle is not used, but the parameter keeps the signature the same as that of the
// other Make methods, which are registered alike.
GameObject* DefaultControlFactory::MakeText(Resources)
{
    GameObject* root = FactoryRoot(kFactoryTextName, kFactoryThickSize);
    FactoryText(root, kFactoryPlainText);
    return root;
}

// No sprite is assigned, so the image keeps the component's own defaults; the caller supplies the
// picture.
GameObject* DefaultControlFactory::MakeImage(Resources)
{
    GameObject* root = FactoryRoot(kFactoryImageName, kFactoryImageSize);
    FactoryAdd<Image>(root, GetUIClasses().imageClass);
    return root;
}

GameObject* DefaultControlFactory::MakeRawImage(Resources)
{
    GameObject* root = FactoryRoot(kFactoryRawImageName, kFactoryImageSize);
    FactoryAdd<RawImage>(root, GetUIClasses().rawImage);
    return root;
}

// The fill and the knob each sit in an area of their own, and the slider is given the inner rects,
// not the areas. The areas set the range in which the parts can move, so resizing the root carries
// over to both.
GameObject* DefaultControlFactory::MakeSlider(Resources resources)
{
    GameObject* root = FactoryRoot(kFactorySliderName, kFactoryThinSize);
    GameObject* track = FactoryChild(kFactoryTrackName, root);
    GameObject* fillArea = FactoryChild(kFactoryFillAreaName, root);
    GameObject* fill = FactoryChild(kFactoryFillName, fillArea);
    GameObject* handleArea = FactoryChild(kFactoryHandleAreaName, root);
    GameObject* handle = FactoryChild(kFactoryHandleName, handleArea);
    FactorySlicedImage(track, resources.backgroundSprite);
    // The track takes the middle half of the height: 10 of the root's 20. Passing the current
    // anchored position back leaves it unchanged.
    FactorySetRect(track, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f}, FactoryRect(track)->get_anchoredPosition(),
                   Vector2{0.0f, 0.0f});
    FactorySetRect(fillArea, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f}, Vector2{-5.0f, 0.0f}, Vector2{-20.0f, 0.0f});
    FactorySlicedImage(fill, resources.standard);
    FactoryRect(fill)->set_sizeDelta(Vector2{10.0f, 0.0f});
    // The area is 20 narrower than the root, 140 of 160, which matches the knob's width of 20:
    // half a knob fits beyond each end of its travel. A wider knob needs a larger inset.
    FactorySetRect(handleArea, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f}, FactoryRect(handleArea)->get_anchoredPosition(),
                   Vector2{-20.0f, 0.0f});
    Image* knob = FactoryImage(handle, resources.knobSprite);
    knob->set_TintColor(kFactorySelectableColor);
    FactoryRect(handle)->set_sizeDelta(Vector2{20.0f, 0.0f});
    // Added once the fill and knob exist, since the next lines hand it their rects and the knob
    // image as the graphic that shows its state.
    auto* slider = FactoryAdd<Slider>(root, GetUILayoutClasses().slider);
    slider->set_fillBarRect(FactoryRect(fill));
    slider->set_knobRect(FactoryRect(handle));
    slider->set_highlightGraphic(knob);
    slider->set_sliderDirection(kTowardsRight);
    StyleSelectable(slider);
    return root;
}

GameObject* DefaultControlFactory::MakeScrollbar(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryScrollbarName, kFactoryThinSize);
    GameObject* area = FactoryChild(kFactoryHandleAreaName, root);
    GameObject* handle = FactoryChild(kFactoryHandleName, area);
    FactorySlicedImage(root, resources.backgroundSprite);
    Image* handleImage = FactorySlicedImage(handle, resources.standard);
    // The inset of 20 and the handle's size of 20 belong together. The area becomes 140 by 0, and
    // the handle adds 20 to its share of it: it is 20 high and between 20 and 160 long as its
    // anchors span from none to all of the area. Change both together, or the handle no longer
    // fits the bar.
    FactorySetRect(area, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f}, FactoryRect(area)->get_anchoredPosition(),
                   Vector2{-20.0f, -20.0f});
    FactoryRect(handle)->set_sizeDelta(Vector2{20.0f, 20.0f});
    auto* bar = FactoryAdd<Scrollbar>(root, GetUILayoutClasses().scrollbar);
    bar->set_thumbRect(FactoryRect(handle));
    bar->set_highlightGraphic(handleImage);
    StyleSelectable(bar);
    return root;
}

// The placeholder and the entered text are two sibling labels with the same insets, so the hint
// appears exactly where typing will. The field is given both at the end, when they are fully
// styled.
GameObject* DefaultControlFactory::MakeInputField(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryInputFieldName, kFactoryThickSize);
    GameObject* hintObject = FactoryChild(kFactoryPlaceholderName, root);
    GameObject* entryObject = FactoryChild(kFactoryEnteredTextName, root);
    FactorySlicedImage(root, resources.inputFieldSprite);
    auto* field = FactoryAdd<InputField>(root, GetUILayoutClasses().inputField);
    StyleSelectable(field);

    Text* hint = FactoryText(hintObject, kFactoryPlaceholderText);
    hint->set_Style(2);
    Text* entry = FactoryText(entryObject, "");
    // Rich text is off so that markup the user types is shown as characters instead of being
    // interpreted.
    entry->set_RichText(false);
    // The hint takes the entry's colour at half its alpha, 1.0 to 0.5. This has to follow both
    // FactoryText calls, because each one resets the tint to the standard text colour.
    Color faded = entry->get_TintColor();
    faded.a *= 0.5f;
    hint->set_TintColor(faded);
    FactoryFullWithOffsets(hintObject, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
    FactoryFullWithOffsets(entryObject, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
    field->set_textLabel(entry);
    field->set_hintGraphic(hint);
    return root;
}

// The box is the graphic that reacts to the pointer, while the check mark inside it shows the
// value. They are separate images, so state tinting and the checked state do not affect each
// other.
GameObject* DefaultControlFactory::MakeToggle(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryToggleName, kFactoryThinSize);
    GameObject* box = FactoryChild(kFactoryBoxName, root);
    GameObject* check = FactoryChild(kFactoryCheckName, box);
    GameObject* label = FactoryChild(kFactoryLabelName, root);
    auto* toggle = FactoryAdd<Toggle>(root, GetUILayoutClasses().toggle);
    toggle->set_isChecked(true);
    Image* boxImage = FactorySlicedImage(box, resources.standard);
    Image* checkImage = FactoryImage(check, resources.checkmarkSprite);
    FactoryText(label, kFactoryToggleLabel);
    toggle->m_CheckGraphic = checkImage;
    toggle->set_highlightGraphic(boxImage);
    StyleSelectable(toggle);
    // Equal anchors at the top left corner fix the box at 20 by 20, however large the root
    // becomes.
    FactorySetRect(box, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.0f}, Vector2{10.0f, -10.0f}, Vector2{20.0f, 20.0f});
    FactorySetRect(check, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f}, Vector2{0.0f, 0.0f}, Vector2{20.0f, 20.0f});
    // The label starts at 23, clear of the 20-wide box. In the 160 by 20 root it measures 132 by
    // 17.
    FactoryFullWithOffsets(label, Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
    return root;
}

// The root holds the caption, the arrow and a list template; the template holds a viewport with
// content and one sample row, plus a scrollbar. Objects are created first, then components from
// the row outwards, then positions. The template is a complete scroll view with its single row
// wired as a toggle.
GameObject* DefaultControlFactory::MakeDropdown(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryDropdownName, kFactoryThickSize);
    GameObject* label = FactoryChild(kFactoryLabelName, root);
    GameObject* arrow = FactoryChild(kFactoryArrowName, root);
    GameObject* listTemplate = FactoryChild(kFactoryTemplateName, root);
    GameObject* viewport = FactoryChild(kFactoryViewportName, listTemplate);
    GameObject* content = FactoryChild(kFactoryContentName, viewport);
    GameObject* row = FactoryChild(kFactoryRowName, content);
    // Created before the check mark and the label, so it comes first among the row's children.
    GameObject* rowBackground = FactoryChild(kFactoryRowBackgroundName, row);
    GameObject* rowCheck = FactoryChild(kFactoryRowCheckName, row);
    GameObject* rowLabel = FactoryChild(kFactoryRowLabelName, row);
    // The bar hangs from the template and not from the viewport, so the viewport's mask does not
    // clip it.
    Scrollbar* bar = FactoryAttachedScrollbar(resources, kFactoryListBarName, listTemplate, true);

    Text* rowText = FactoryText(rowLabel, kFactoryOptionTexts[0]);
    rowText->set_Anchor(3);
    Image* rowBackgroundImage = FactoryAdd<Image>(rowBackground, GetUIClasses().imageClass);
    rowBackgroundImage->set_TintColor(Color(245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f));
    Image* rowCheckImage = FactoryImage(rowCheck, resources.checkmarkSprite);
    auto* rowToggle = FactoryAdd<Toggle>(row, GetUILayoutClasses().toggle);
    rowToggle->set_highlightGraphic(rowBackgroundImage);
    rowToggle->m_CheckGraphic = rowCheckImage;
    rowToggle->set_isChecked(true);

    FactoryImage(listTemplate, resources.standard)->set_DrawMode(kImageDrawNineSliced);
    auto* view = FactoryAdd<ScrollRect>(listTemplate, GetUILayoutClasses().scrollRect);
    view->set_ScrolledContent(FactoryRect(content));
    view->set_ViewportRect(FactoryRect(viewport));
    // The list scrolls vertically only, which is why just one bar is created and assigned.
    view->m_AllowHorizontal = false;
    view->m_EdgeBehaviour = kEdgeHard;
    view->set_VerticalBar(bar);
    view->set_VerticalBarMode(kBarHideAndGrowViewport);
    view->set_VerticalBarGap(-3.0f);
    FactoryViewportMask(viewport, resources.maskSprite);

    Text* labelText = FactoryText(label, "");
    labelText->set_Anchor(3);
    FactoryImage(arrow, resources.arrowSprite);
    Image* body = FactorySlicedImage(root, resources.standard);
    auto* dropdown = FactoryAdd<Dropdown>(root, GetUILayoutClasses().dropdown);
    dropdown->set_highlightGraphic(body);
    StyleSelectable(dropdown);
    dropdown->set_listTemplate(FactoryRect(listTemplate));
    dropdown->set_labelText(labelText);
    dropdown->set_rowText(rowText);
    for (const char* option : kFactoryOptionTexts)
        UiListAddObject(dropdown->get_options(), DropdownOption::New(NewUiText(option), nullptr));
    // Has to come after the caption label is assigned and the options are added, as it refreshes
    // the caption from them.
    dropdown->UpdateCaption();

    // The right inset of 25 makes room for the arrow, whose 20-wide rect is placed 15 from the
    // right edge; a larger arrow needs a larger inset.
    FactoryFullWithOffsets(label, Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});
    FactorySetRect(arrow, Vector2{1.0f, 0.5f}, Vector2{1.0f, 0.5f}, Vector2{-15.0f, 0.0f}, Vector2{20.0f, 20.0f});
    // Anchored to the root's bottom edge, as wide as the root and 150 high. With the pivot moved
    // to the top edge just below, the list hangs downwards from 2 units above that edge.
    FactorySetRect(listTemplate, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f}, Vector2{0.0f, 2.0f}, Vector2{0.0f, 150.0f});
    FactoryRect(listTemplate)->set_pivot(Vector2{0.5f, 1.0f});
    // The viewport is 18 narrower than the template, 142 of 160, and its left pivot puts the free
    // strip on the right, where the scrollbar sits.
    FactorySetRect(viewport, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f}, FactoryRect(viewport)->get_anchoredPosition(),
                   Vector2{-18.0f, 0.0f});
    FactoryRect(viewport)->set_pivot(Vector2{0.0f, 1.0f});
    // The content is 28 high and the row 20, centred in it, which leaves 4 above and 4 below.
    FactorySetRect(content, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f}, Vector2{0.0f, 0.0f}, Vector2{0.0f, 28.0f});
    FactoryRect(content)->set_pivot(Vector2{0.5f, 1.0f});
    FactorySetRect(row, Vector2{0.0f, 0.5f}, Vector2{1.0f, 0.5f}, FactoryRect(row)->get_anchoredPosition(), Vector2{0.0f, 20.0f});
    FactoryFull(rowBackground);
    FactorySetRect(rowCheck, Vector2{0.0f, 0.5f}, Vector2{0.0f, 0.5f}, Vector2{10.0f, 0.0f}, Vector2{20.0f, 20.0f});
    // The left inset of 20 equals the check mark's width, so the text starts next to it.
    FactoryFullWithOffsets(rowLabel, Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});
    // Done last, when the template is wired and placed, so the control is returned with its list
    // closed.
    listTemplate->SetActive(false);
    return root;
}

GameObject* DefaultControlFactory::MakeScrollView(Resources resources)
{
    GameObject* root = FactoryRoot(kFactoryScrollViewName, Vector2{200.0f, 200.0f});
    GameObject* viewport = FactoryChild(kFactoryViewportName, root);
    GameObject* content = FactoryChild(kFactoryContentName, viewport);
    // Both bars are children of the root, beside the viewport, so they stay outside its mask.
    Scrollbar* horizontal = FactoryAttachedScrollbar(resources, kFactoryHorizontalBarName, root, false);
    Scrollbar* vertical = FactoryAttachedScrollbar(resources, kFactoryVerticalBarName, root, true);
    FactoryFull(viewport);
    FactoryRect(viewport)->set_pivot(Vector2{0.0f, 1.0f});
    // The content is as wide as the viewport and 300 high against the root's 200, so a new view
    // can scroll vertically by about 100 and has nothing to scroll sideways until the content is
    // widened.
    FactorySetRect(content, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f}, FactoryRect(content)->get_anchoredPosition(),
                   Vector2{0.0f, 300.0f});
    FactoryRect(content)->set_pivot(Vector2{0.0f, 1.0f});
    auto* view = FactoryAdd<ScrollRect>(root, GetUILayoutClasses().scrollRect);
    view->set_ScrolledContent(FactoryRect(content));
    view->set_ViewportRect(FactoryRect(viewport));
    view->set_HorizontalBar(horizontal);
    view->set_VerticalBar(vertical);
    // Both bars hide when not needed and give their strip back to the viewport, so the viewport
    // needs no fixed inset for them here.
    view->set_HorizontalBarMode(kBarHideAndGrowViewport);
    view->set_VerticalBarMode(kBarHideAndGrowViewport);
    view->set_HorizontalBarGap(-3.0f);
    view->set_VerticalBarGap(-3.0f);
    FactorySlicedImage(root, resources.backgroundSprite, kFactoryPanelColor);
    FactoryViewportMask(viewport, resources.maskSprite);
    return root;
}

// The sprite bundle is registered first because its type appears in the signature of each factory
// method.
void RegisterUIControlFactoryClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* spriteType = VelmirClassGetType(c.sprite);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    l.factoryResources = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = "Resources",
                                                     .kind = kVelmirClassKindValueType,
                                                     .size = sizeof(Resources),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using R = Resources;
    // Managed code reads and writes the struct through these offsets, so a sprite added to
    // Resources also needs a line here to be visible to it.
    VelmirClassBuilder(l.factoryResources)
        .Field("standard", spriteType, offsetof(R, standard), kVelmirFieldAttributePublic)
        .Field("backgroundSprite", spriteType, offsetof(R, backgroundSprite), kVelmirFieldAttributePublic)
        .Field("inputFieldSprite", spriteType, offsetof(R, inputFieldSprite), kVelmirFieldAttributePublic)
        .Field("knobSprite", spriteType, offsetof(R, knobSprite), kVelmirFieldAttributePublic)
        .Field("checkmarkSprite", spriteType, offsetof(R, checkmarkSprite), kVelmirFieldAttributePublic)
        .Field("arrowSprite", spriteType, offsetof(R, arrowSprite), kVelmirFieldAttributePublic)
        .Field("maskSprite", spriteType, offsetof(R, maskSprite), kVelmirFieldAttributePublic);
    const VelmirType* resourcesType = VelmirClassGetType(l.factoryResources);
    l.controlFactory = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "DefaultControlFactory",
                .size = sizeof(VelmirObject),
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    using F = DefaultControlFactory;
    // Only the Make methods are exposed; attaching and styling stay native helpers. The class is
    // abstract and sealed and so has no instances, which is why each method carries the static
    // flag.
    VelmirClassBuilder(l.controlFactory)
        .Method<&F::MakePanel>("MakePanel", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeButton>("MakeButton", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeText>("MakeText", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeImage>("MakeImage", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeRawImage>("MakeRawImage", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeSlider>("MakeSlider", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeScrollbar>("MakeScrollbar", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeToggle>("MakeToggle", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeInputField>("MakeInputField", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeDropdown>("MakeDropdown", gameObjectType, {{resourcesType, "resources"}}, kStatic)
        .Method<&F::MakeScrollView>("MakeScrollView", gameObjectType, {{resourcesType, "resources"}}, kStatic);
}
} // namespace KorvaUI
