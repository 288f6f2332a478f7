// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Masking.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Canvas;
using KorvaEngine::CanvasRenderer;
using KorvaEngine::Material;
using KorvaEngine::Rect;
using KorvaEngine::Transform;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// The cache's entries (static storage the collector scans; one list per domain).
VelmirList* s_StencilEntries = nullptr;

// Handles for calling back into managed code, plus the two interface classes used as filters. The
// registration function empties the struct at its start and fills it at its end, so the notify
// helpers and `CallIsMaskingActive` can be used only after registration has finished.
struct MaskingMethods
{
    // Looked up on the interface and not on a concrete class, so one handle serves every component
    // that implements the interface.
    const VelmirMethod* refreshStencilState = nullptr;
    const VelmirMethod* refreshClipping = nullptr;
    // Looked up on `Mask` itself, where the method is registered as virtual.
    const VelmirMethod* isMaskingActive = nullptr;
    // The interface classes `MaskingNotifyChildren` tests components against. Each must be paired
    // with the method handle of the same interface.
    VelmirClass* stencilMaskable = nullptr;
    VelmirClass* rectClippable = nullptr;
};
// One instance for the module, overwritten as a whole when the classes are registered again.
MaskingMethods s_MaskingMethods;

// The six stencil properties a base material must have, in the order they are checked and set.
constexpr const char* kStencilProperties[6] = {"_UiStencilRef",      "_UiStencilOp",        "_UiStencilCompare",
                                               "_UiStencilReadMask", "_UiStencilWriteMask", "_UiColorWriteMask"};
// Optional, unlike the six above: a base material without it still gets a stencil copy, and the
// float is then not set.
constexpr char kStencilAlphaClipProperty[] = "_UiAlphaClip";

// A null object is an instance of nothing, so it gives false before its class is read.
// `isInterface` has to be true when `klass` is an interface.
bool MaskingIsA(VelmirObject* object, VelmirClass* klass, bool isInterface)
{
    return object != nullptr && VelmirClassIsSubclassOf(VelmirObjectGetClass(object), klass, isInterface);
}

// `method` on every component below `component`'s object (its own object excluded) that implements `kind`.
void MaskingNotifyChildren(KorvaEngine::Component* component, VelmirClass* kind, const VelmirMethod* method)
{
    // The components are gathered into a pooled list first and called afterwards, so a callback
    // that changes the hierarchy does not disturb the walk over the children.
    MaskingComponentList components;
    // The search asks for the general component class and the interface is tested per element
    // below.
    KorvaEngine::GetComponentsInChildrenOfType(component, KorvaEngine::GetCoreModuleClasses().component, false, components.list);
    KorvaEngine::GameObject* own = component->get_gameObject();
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        auto* child = static_cast<KorvaEngine::Component*>(components.At(i));
        // The liveness test is repeated for each element because an earlier callback in this loop
        // may have destroyed a later component. Components on the sender's own object are skipped:
        // a mask does not count as a mask above its own graphic.
        if (!IsAlive(child) || SameObject(child->get_gameObject(), own) || !MaskingIsA(child, kind, true))
            continue;
        CallManaged(method, child);
    }
}

// The mask on the component's own object. Callers check the result with `IsAlive`, which also
// covers an object that has no mask.
Mask* MaskingMaskOn(KorvaEngine::Component* component)
{
    return static_cast<Mask*>(KorvaEngine::GetComponentOfType(component, GetUIClasses().mask));
}

// Builds the readable name of a stencil copy from the entry's fields, so the entry must be filled
// in before this is called. For a copy with reference 3 the name starts with "Stencil Id:3, Op:"
// and ends with the base material's name in parentheses.
std::string MaskingCopyName(const StencilMaterialEntry& e, Material* base)
{
    return "Stencil Id:" + std::to_string(e.m_StencilRef) + ", Op:" + std::to_string(e.m_StencilOp) +
           ", Comp:" + std::to_string(e.m_StencilCompare) + ", WriteMask:" + std::to_string(e.m_WriteMask) +
           ", ReadMask:" + std::to_string(e.m_ReadMask) + ", ColorMask:" + std::to_string(e.m_ColorWriteMask) +
           ", AlphaClip:" + (e.m_AlphaClip ? "1" : "0") + " (" + VelmirStringToUTF8(base->get_name()) + ")";
}
} // namespace

// ---- MaskingComponentList ---------------------------------------------------------------------------------------

MaskingComponentList::MaskingComponentList() : list(ListRecycler::Get(ListKind::Component)) {}

// Gives the pooled list back when the scope ends, on an early return or an exception too. The list
// must not be used after that.
MaskingComponentList::~MaskingComponentList()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process. The
    // release therefore runs through `RunGuarded`.
    RunGuarded([this] { ListRecycler::Release(ListKind::Component, list); });
}

int32_t MaskingComponentList::Count() const
{
    return list->_size;
}

// The element comes back untyped. The caller casts it to the class it searched for, and the index
// must lie in 0 to `Count()` - 1.
VelmirObject* MaskingComponentList::At(int32_t i) const
{
    return UiListItem(list, i);
}

// Clears the list before the search, so the same instance can be filled more than once without
// keeping results of the last search.
void MaskingComponentList::FillInParents(KorvaEngine::Component* component, VelmirClass* klass)
{
    UiListClear(list);
    KorvaEngine::GetComponentsInParentOfType(component, klass, false, list);
}

// ---- StencilMaterialCache ----------------------------------------------------------------------------------------

VelmirList* StencilMaterialCache::Entries()
{
    // Created on first use, because the element class exists only after registration. After
    // `Reset` the next call makes a new, empty list.
    if (s_StencilEntries == nullptr)
        s_StencilEntries = NewUiList(GetUIClasses().stencilMaterialEntry);
    return s_StencilEntries;
}

// Short form with read and write masks of 255, meaning all eight stencil bits are compared and
// written.
Material* StencilMaterialCache::AcquireStencilMaterial(Material* baseMaterial, int32_t stencilRef, int32_t operation,
                                                       int32_t comparison, int32_t colorWriteMask)
{
    return AcquireStencilMaterial(baseMaterial, stencilRef, operation, comparison, colorWriteMask, 255, 255);
}

// Returns a copy of the base material with the given stencil state, shared by reference count
// between callers that ask for the same state. Each copy obtained here must be given back once
// with `ReleaseStencilMaterial`. The result may also be the base material itself, which is not
// counted.
Material* StencilMaterialCache::AcquireStencilMaterial(Material* baseMaterial, int32_t stencilRef, int32_t operation,
                                                       int32_t comparison, int32_t colorWriteMask, int32_t readMask,
                                                       int32_t writeMask)
{
    // With no stencil bits to test or write and full colour output, a copy would add nothing. A
    // reference of 0 with a reduced colour mask still goes on to make a copy, since the colour
    // mask has to be applied.
    if ((stencilRef <= 0 && colorWriteMask == kColorWriteAll) || baseMaterial == nullptr)
        return baseMaterial;
    // All six properties are checked before anything is created, so a material that lacks one
    // leaves no entry behind.
    for (const char* property : kStencilProperties)
        if (!baseMaterial->HasProperty(NewUiText(property)))
        {
            // The warning names the first missing property and stops there; later ones are not
            // listed.
            LogUiWarning("Material " + VelmirStringToUTF8(baseMaterial->get_name()) + " doesn't have " + property +
                             " property: it is drawn without the mask",
                         baseMaterial);
            return baseMaterial;
        }
    VelmirList* entries = Entries();
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        auto* e = static_cast<StencilMaterialEntry*>(UiListItem(entries, i));
        // The key is the base material and the six stencil values. The alpha clip flag is left out
        // because it is computed from the operation and the write mask, which are both compared
        // already.
        if (SameObject(e->m_BaseMaterial, baseMaterial) && e->m_StencilRef == stencilRef && e->m_StencilOp == operation &&
            e->m_StencilCompare == comparison && e->m_ReadMask == readMask && e->m_WriteMask == writeMask &&
            e->m_ColorWriteMask == colorWriteMask)
        {
            // A hit hands out the existing copy and adds one reference. Two graphics with the same
            // material at the same depth thus share one copy with a count of 2, and the copy
            // survives the first release.
            ++e->m_RefCount;
            return e->m_StencilCopy;
        }
    }
    auto* e = static_cast<StencilMaterialEntry*>(VelmirObjectNew(GetUIClasses().stencilMaterialEntry));
    // The caller's own reference. `ReleaseStencilMaterial` destroys the copy when this reaches 0.
    e->m_RefCount = 1;
    e->m_BaseMaterial = baseMaterial;
    // The stencil values are written to a new material, so other users of the base material are
    // not affected.
    e->m_StencilCopy = Material::New(baseMaterial);
    e->m_StencilCopy->set_hideFlags(static_cast<KorvaEngine::HideFlags>(kStencilCopyHideFlags));
    e->m_StencilRef = stencilRef;
    e->m_StencilOp = operation;
    e->m_StencilCompare = comparison;
    e->m_ReadMask = readMask;
    e->m_WriteMask = writeMask;
    e->m_ColorWriteMask = colorWriteMask;
    // True for copies that change the stencil buffer. A mask's write and pop copies (replace or
    // zero, write mask above 0) get it; a masked graphic's copy (keep, write mask 0) does not.
    e->m_AlphaClip = operation != kStencilOpKeep && writeMask > 0;
    Material* copy = e->m_StencilCopy;
    // Has to follow the field assignments above, since the name is put together from them.
    copy->set_name(NewUiText(MaskingCopyName(*e, baseMaterial)));
    // The order must match `kStencilProperties` index by index: reference, operation, comparison,
    // read mask, write mask, colour mask. Changing one array without the other would write values
    // into the wrong properties.
    const int32_t values[6] = {stencilRef, operation, comparison, readMask, writeMask, colorWriteMask};
    for (int i = 0; i < 6; ++i)
        copy->SetFloat(kStencilProperties[i], static_cast<float>(values[i]));
    if (copy->HasProperty(NewUiText(kStencilAlphaClipProperty)))
        copy->SetFloat(kStencilAlphaClipProperty, e->m_AlphaClip ? 1.0f : 0.0f);
    // The keyword is switched explicitly in both directions, so the copy's state follows the flag
    // and not whatever the base material had set.
    if (e->m_AlphaClip)
        copy->EnableKeyword(NewUiText(kStencilAlphaClipKeyword));
    else
        copy->DisableKeyword(NewUiText(kStencilAlphaClipKeyword));
    // Added last, so an exception during the setup above does not leave a half-filled entry for
    // later lookups to find.
    UiListAddObject(entries, e);
    return copy;
}

// Gives back one reference. Null, a destroyed material, or a material that is not in the cache is
// ignored, which is why callers can pass whatever `AcquireStencilMaterial` returned, even when
// that was the base material.
void StencilMaterialCache::ReleaseStencilMaterial(Material* copy)
{
    if (!IsAlive(copy))
        return;
    VelmirList* entries = Entries();
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        auto* e = static_cast<StencilMaterialEntry*>(UiListItem(entries, i));
        // Compared by the copy and not by the base material, because one base can have several
        // copies with different stencil states.
        if (!SameObject(e->m_StencilCopy, copy))
            continue;
        // With a count of 2 the first release only lowers it to 1; the second one destroys the
        // copy and removes the entry.
        if (--e->m_RefCount == 0)
        {
            UiObjectUtility::DestroyDeferred(e->m_StencilCopy);
            e->m_BaseMaterial = nullptr;
            // Removing shifts the later entries down, which does not matter here because the loop
            // is left right after.
            UiListRemoveAt(entries, i);
        }
        return;
    }
}

// Destroys every copy whatever its reference count. A component that still holds one and releases
// it later finds no entry, so that release does nothing.
void StencilMaterialCache::DestroyAllStencilMaterials()
{
    VelmirList* entries = Entries();
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        auto* e = static_cast<StencilMaterialEntry*>(UiListItem(entries, i));
        UiObjectUtility::DestroyDeferred(e->m_StencilCopy);
        // Clears the reference so that the entry no longer keeps the base material reachable.
        e->m_BaseMaterial = nullptr;
    }
    UiListClear(entries);
}

// Only forgets the list; the copies in it are not destroyed. `DestroyAllStencilMaterials` is the
// call that destroys them.
void StencilMaterialCache::Reset()
{
    s_StencilEntries = nullptr;
}

// ---- UiObjectUtility ---------------------------------------------------------------------------------------------

void UiObjectUtility::DestroyDeferred(KorvaEngine::Object* object)
{
    // A null or already destroyed object is skipped, so callers need no check of their own.
    if (IsAlive(object))
        KorvaEngine::Object::Destroy(object);
}

// Destroys an object so that it also leaves its parent's children at once. Outside play mode the
// destruction is immediate; in play mode a game object is detached first and then destroyed.
void UiObjectUtility::DestroyDetached(KorvaEngine::Object* object)
{
    if (!IsAlive(object))
        return;
    if (!KorvaEngine::Application::get_isPlaying())
    {
        KorvaEngine::Object::DestroyImmediate(object);
        return;
    }
    // `Destroy` is not immediate, so without the detach the object would still show up among its
    // parent's children until it is gone. Other kinds of object, such as a material or a
    // component, have no parent to leave.
    if (MaskingIsA(object, KorvaEngine::GetCoreModuleClasses().gameObject, false))
        NullCheck(static_cast<KorvaEngine::GameObject*>(object)->get_transform())->set_parent(nullptr);
    KorvaEngine::Object::Destroy(object);
}

// ---- MaskHierarchyUtility ----------------------------------------------------------------------------------------

void MaskHierarchyUtility::NotifyStencilChildren(KorvaEngine::Component* component)
{
    // Each receiver marks its cached stencil depth as outdated. Called when a mask, or the graphic
    // a mask depends on, is switched on or off.
    MaskingNotifyChildren(component, s_MaskingMethods.stencilMaskable, s_MaskingMethods.refreshStencilState);
}

void MaskHierarchyUtility::NotifyClipChildren(KorvaEngine::Component* component)
{
    // The same walk with the clipping interface. Class and method must come from the same pair, as
    // the method is called on whatever passes the class test.
    MaskingNotifyChildren(component, s_MaskingMethods.rectClippable, s_MaskingMethods.refreshClipping);
}

// Finds where a stencil count has to end. The first canvas in the list that overrides sorting
// wins; if none does, the last one in the list is used. For canvases A, B, C the result is B when
// only B overrides sorting, and C when none does. Null when there is no canvas.
Transform* MaskHierarchyUtility::FindSortingRootTransform(Transform* transform)
{
    MaskingComponentList canvases;
    canvases.FillInParents(transform, KorvaEngine::GetUIModuleClasses().canvas);
    Canvas* found = nullptr;
    for (int32_t i = 0; i < canvases.Count(); ++i)
    {
        // Assigned before the test, so that after a loop without a break `found` holds the last
        // canvas.
        found = static_cast<Canvas*>(canvases.At(i));
        if (found->get_overrideSorting())
            break;
    }
    return found != nullptr ? found->get_transform() : nullptr;
}

// Counts the ancestors of `transform` that hold an active mask, up to and including `stop`. The
// transform's own mask is not counted. With a null `stop` the walk goes up to the root of the
// hierarchy.
int32_t MaskHierarchyUtility::CountStencilDepth(Transform* transform, Transform* stop)
{
    // The walk below begins at the parent and would go past `stop` if it started on it, so this
    // case is answered first.
    if (SameObject(transform, stop))
        return 0;
    int32_t depth = 0;
    MaskingComponentList masks;
    for (Transform* t = transform->get_parent(); IsAlive(t); t = t->get_parent())
    {
        // The one list is reused for each ancestor; without clearing it, masks of lower objects
        // would be counted again.
        UiListClear(masks.list);
        KorvaEngine::GetComponentsOfType(static_cast<KorvaEngine::Component*>(t), GetUIClasses().mask, masks.list);
        for (int32_t i = 0; i < masks.Count(); ++i)
        {
            auto* mask = static_cast<Mask*>(masks.At(i));
            // A mask counts only while it reports active and its graphic is alive and active,
            // since it is the graphic's drawing that writes the stencil bits.
            if (IsAlive(mask) && mask->CallIsMaskingActive() && IsAlive(mask->get_MaskGraphic()) &&
                UiComponentBase::CallIsActive(mask->get_MaskGraphic()))
            {
                ++depth;
                // At most one level per object, even when several masks sit on it.
                break;
            }
        }
        // Tested after the masks of this object were counted, which makes `stop` inclusive.
        if (SameObject(t, stop))
            break;
    }
    return depth;
}

// True as well when both are the same transform. If either is null the answer is false.
bool MaskHierarchyUtility::IsAncestorOrSelf(Transform* ancestor, Transform* transform)
{
    if (ancestor == nullptr || transform == nullptr)
        return false;
    for (Transform* t = transform; IsAlive(t); t = t->get_parent())
        if (SameObject(t, ancestor))
            return true;
    return false;
}

// ---- Mask --------------------------------------------------------------------------------------------------------

void Mask::set_DrawMaskGraphic(bool value)
{
    // An unchanged value causes no material rebuild.
    if (m_DrawMaskGraphic == value)
        return;
    m_DrawMaskGraphic = value;
    // The flag is read only when the material is built, as the colour mask of the write copy, so
    // the graphic has to rebuild its material to show the change. The stencil bits stay the same
    // and the children need no notice.
    if (IsAlive(get_MaskGraphic()))
        get_MaskGraphic()->CallMarkMaterialDirty();
}

// Looked up on first use and then kept. While the lookup finds nothing, it is repeated on the next
// call.
KorvaEngine::RectTransform* Mask::get_MaskRectTransform()
{
    if (m_MaskRectTransformCache == nullptr)
        m_MaskRectTransformCache = static_cast<KorvaEngine::RectTransform*>(
            KorvaEngine::GetComponentOfType(this, KorvaEngine::GetCoreModuleClasses().rectTransform));
    return m_MaskRectTransformCache;
}

// Cached in the same way as the rect transform. The result can be null or a destroyed graphic, so
// most uses test it with `IsAlive` first.
UiGraphic* Mask::get_MaskGraphic()
{
    if (m_MaskGraphicCache == nullptr)
        m_MaskGraphicCache = static_cast<UiGraphic*>(KorvaEngine::GetComponentOfType(this, GetUIClasses().uiGraphic));
    return m_MaskGraphicCache;
}

// Needs both an active component and a live graphic on the same object: without a graphic nothing
// would be drawn into the stencil buffer.
bool Mask::IsMaskingActive()
{
    return UiComponentBase::CallIsActive(this) && IsAlive(get_MaskGraphic());
}

// Goes through the managed method and not straight to the C++ function, because the method is
// registered as virtual. Native code that asks whether a mask counts should use this one.
bool Mask::CallIsMaskingActive()
{
    return CallManagedValue<bool>(s_MaskingMethods.isMaskingActive, this);
}

// Builds the two materials of a mask: a write copy that marks the graphic's shape in the stencil
// buffer and is returned for drawing, and a pop copy, set on the renderer, that takes the mark
// away again. Each nesting level uses one bit, so a pixel inside n nested masks has the lowest n
// bits set.
Material* Mask::ModifyRenderMaterial(Material* baseMaterial)
{
    if (!CallIsMaskingActive())
        return baseMaterial;
    Transform* own = get_transform();
    // The number of masks above this one, which is also the index of the bit this mask owns: 0 for
    // an outermost mask.
    const int32_t depth = MaskHierarchyUtility::CountStencilDepth(own, MaskHierarchyUtility::FindSortingRootTransform(own));
    // Each level needs a stencil bit of its own, so the depth has to stay below the limit before
    // it is used as a shift count.
    if (depth >= kMaxStencilDepth)
    {
        LogUiError("Stencil depth is exhausted: a mask under " + std::to_string(depth) +
                       " masks draws its graphic unmasked, and nothing below it is masked",
                   get_gameObject());
        return baseMaterial;
    }
    // With the graphic hidden the mask is still drawn for its stencil effect, but writes no
    // colour.
    const int32_t colorMask = m_DrawMaskGraphic ? kColorWriteAll : kColorWriteNone;
    CanvasRenderer* renderer = get_MaskGraphic()->get_OwnCanvasRenderer();
    Material* write = nullptr;
    Material* pop = nullptr;
    // An outermost mask has no outer bits to respect. It writes 1 over the full byte without a
    // test, and its pop copy sets the byte to 0.
    if (depth == 0)
    {
        write = StencilMaterialCache::AcquireStencilMaterial(baseMaterial, 1, kStencilOpReplace, kStencilCompareAlways, colorMask,
                                                             255, 255);
        // The new copy is acquired before the old one is released. If both are the same cached
        // copy its count goes 1, 2, 1; the other way round it would reach 0 and the copy would be
        // destroyed and made anew.
        StencilMaterialCache::ReleaseStencilMaterial(m_StencilWriteMaterial);
        m_StencilWriteMaterial = write;
        pop = StencilMaterialCache::AcquireStencilMaterial(baseMaterial, 1, kStencilOpZero, kStencilCompareAlways,
                                                           kColorWriteNone, 255, 255);
    }
    else
    {
        // Example for depth 2: bit is 4 and bit - 1 is 3. The write copy has reference 7, read
        // mask 3 and write mask 7, so it passes where the two outer bits are both set and stores 7
        // there.
        const int32_t bit = 1 << depth;
        write = StencilMaterialCache::AcquireStencilMaterial(baseMaterial, bit | (bit - 1), kStencilOpReplace,
                                                             kStencilCompareEqual, colorMask, bit - 1, bit | (bit - 1));
        StencilMaterialCache::ReleaseStencilMaterial(m_StencilWriteMaterial);
        m_StencilWriteMaterial = write;
        renderer->set_hasPopInstruction(true);
        // For depth 2 the reference is 3 with read mask 3 and write mask 7: where the outer bits
        // are set, 7 becomes 3 again. This mask's bit is cleared and those of the outer masks
        // stay.
        pop = StencilMaterialCache::AcquireStencilMaterial(baseMaterial, bit - 1, kStencilOpReplace, kStencilCompareEqual,
                                                           kColorWriteNone, bit - 1, bit | (bit - 1));
    }
    // Released only after the new pop copy was acquired, for the same reason as the write copy
    // above.
    StencilMaterialCache::ReleaseStencilMaterial(m_StencilPopMaterial);
    m_StencilPopMaterial = pop;
    // The count is set first so that slot 0 exists when the material is put into it.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(pop, 0);
    return write;
}

// A raycast filter: an active mask lets through only points inside its rectangle. The test uses
// the rect and not the shape of the graphic, so a point on a transparent corner is still accepted.
bool Mask::AcceptsRaycastAt(Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    // A mask that is switched off hides nothing and must not block input either.
    if (!get_isActiveAndEnabled())
        return true;
    return KorvaEngine::RectTransformUtility::PointInRectangle(screenPoint, get_MaskRectTransform(), eventCamera);
}

// Switching a mask on affects its own graphic, which now needs the write and pop materials, and
// the components below it, whose stencil depth may have changed.
void Mask::OnEnable()
{
    if (UiGraphic* graphic = get_MaskGraphic(); IsAlive(graphic))
    {
        graphic->get_OwnCanvasRenderer()->set_hasPopInstruction(true);
        graphic->CallMarkMaterialDirty();
    }
    // The mask's own graphic is left out by this call, which is why it was marked dirty separately
    // above.
    MaskHierarchyUtility::NotifyStencilChildren(this);
}

// Undoes `OnEnable` and gives both stencil copies back to the cache.
void Mask::OnDisable()
{
    if (UiGraphic* graphic = get_MaskGraphic(); IsAlive(graphic))
    {
        graphic->CallMarkMaterialDirty();
        CanvasRenderer* renderer = graphic->get_OwnCanvasRenderer();
        // The renderer stops using the pop material before the reference to it is released below,
        // as that release may destroy it.
        renderer->set_hasPopInstruction(false);
        renderer->set_popMaterialCount(0);
    }
    StencilMaterialCache::ReleaseStencilMaterial(m_StencilWriteMaterial);
    // Set to null so that a later release, here or in `ModifyRenderMaterial`, does not give the
    // same reference back twice.
    m_StencilWriteMaterial = nullptr;
    StencilMaterialCache::ReleaseStencilMaterial(m_StencilPopMaterial);
    m_StencilPopMaterial = nullptr;
    MaskHierarchyUtility::NotifyStencilChildren(this);
}

// ---- MaskableUiGraphic (stencil side) ----------------------------------------------------------------------------

void MaskableUiGraphic::Construct()
{
    UiGraphic::Construct();
    // No depth has been counted yet, so the first material request has to do it.
    m_RecomputeStencil = true;
    m_AcceptsMasks = true;
    m_ShouldRecalculateObsolete = true;
    m_CullStateChanged = KorvaEngine::Events::KorvaEvent::New(GetUIClasses().cullStateEvent);
}

// A graphic that does not accept masks is given depth 0 and so keeps its base material. The depth
// is cached, hence the flag set here; without it the old depth would stay in use.
void MaskableUiGraphic::set_AcceptsMasks(bool value)
{
    if (m_AcceptsMasks == value)
        return;
    m_AcceptsMasks = value;
    m_RecomputeStencil = true;
    CallMarkMaterialDirty();
}

// Makes the graphic draw only where all masks above it have set their bits. The depth is counted
// on demand and kept until something sets `m_RecomputeStencil`, since counting walks up the
// hierarchy.
Material* MaskableUiGraphic::ModifyRenderMaterial(Material* baseMaterial)
{
    if (m_RecomputeStencil)
    {
        Transform* own = get_transform();
        m_StencilDepth = m_AcceptsMasks
                             ? MaskHierarchyUtility::CountStencilDepth(own, MaskHierarchyUtility::FindSortingRootTransform(own))
                             : 0;
        m_RecomputeStencil = false;
    }
    // No mask above: nothing to test, and the base material is used directly.
    if (m_StencilDepth <= 0)
        return baseMaterial;
    // On an object with an active mask of its own, the mask's `ModifyRenderMaterial` already tests
    // the outer bits. A second stencil state from here would conflict with it.
    if (Mask* mask = MaskingMaskOn(this); IsAlive(mask) && UiComponentBase::CallIsActive(mask))
        return baseMaterial;
    // The lowest `m_StencilDepth` bits: depth 1 gives 1, depth 3 gives 7. This is the value a mask
    // one level up leaves in the buffer. Limiting the shift count to 31 keeps the shift defined
    // for any depth.
    const int32_t value = static_cast<int32_t>((1u << (static_cast<uint32_t>(m_StencilDepth) & 31u)) - 1u);
    // A pure test: the value serves as reference and read mask, the operation is keep and the
    // write mask 0, so the graphic leaves the stencil buffer as it found it for its siblings.
    Material* copy = StencilMaterialCache::AcquireStencilMaterial(baseMaterial, value, kStencilOpKeep, kStencilCompareEqual,
                                                                  kColorWriteAll, value, 0);
    // Acquire first, release second, so an unchanged copy is not destroyed and rebuilt.
    StencilMaterialCache::ReleaseStencilMaterial(m_StencilMaterial);
    m_StencilMaterial = copy;
    return copy;
}

// Called through the stencil interface when a mask above changes. It does not count anything
// itself; several notices before the next material request lead to a single count there.
void MaskableUiGraphic::RefreshStencilState()
{
    m_RecomputeStencil = true;
    CallMarkMaterialDirty();
}

KorvaEngine::GameObject* MaskableUiGraphic::ClippableObject()
{
    return get_gameObject();
}

// The stencil depth may be outdated after a time switched off, because hierarchy changes are
// ignored while the component is inactive. Everything that depends on the ancestors is therefore
// refreshed here.
void MaskableUiGraphic::OnEnable()
{
    UiGraphic::OnEnable();
    m_RecomputeStencil = true;
    RefreshClippingMask();
    CallMarkMaterialDirty();
    // A mask on the same object is active only together with this graphic. Enabling the graphic
    // thus changes the depth of everything below, although the mask itself was not switched.
    if (IsAlive(MaskingMaskOn(this)))
        MaskHierarchyUtility::NotifyStencilChildren(this);
}

// Gives back the stencil copy and refreshes the clipping mask. The recompute flag makes the next
// material request count afresh.
void MaskableUiGraphic::OnDisable()
{
    UiGraphic::OnDisable();
    m_RecomputeStencil = true;
    CallMarkMaterialDirty();
    RefreshClippingMask();
    StencilMaterialCache::ReleaseStencilMaterial(m_StencilMaterial);
    // Cleared along with the release, so the next acquire does not release the same reference
    // again.
    m_StencilMaterial = nullptr;
    // As in `OnEnable`: a mask here stops counting without its graphic, and the components below
    // have to learn of it.
    if (IsAlive(MaskingMaskOn(this)))
        MaskHierarchyUtility::NotifyStencilChildren(this);
}

// A new parent can mean other masks above, another clipping mask and another canvas at which the
// count ends.
void MaskableUiGraphic::OnTransformParentChanged()
{
    UiGraphic::OnTransformParentChanged();
    RefreshAfterHierarchyChange();
}

// The count ends at a canvas, so a change among the canvases above can change the depth even when
// no mask was touched.
void MaskableUiGraphic::OnCanvasHierarchyChanged()
{
    UiGraphic::OnCanvasHierarchyChanged();
    RefreshAfterHierarchyChange();
}

// Shared by the two hierarchy events. An inactive component skips the work, as `OnEnable` does the
// same refresh later.
void MaskableUiGraphic::RefreshAfterHierarchyChange()
{
    if (!get_isActiveAndEnabled())
        return;
    m_RecomputeStencil = true;
    RefreshClippingMask();
    CallMarkMaterialDirty();
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIMaskingClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The slots of this structure are filled step by step below, and later declarations read
    // earlier ones. The base classes, the material modifier and raycast filter interfaces and the
    // obsolete attribute are read but not set here, so they must be registered before.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* materialType = VelmirClassGetType(c.material);
    const VelmirType* cameraType = VelmirClassGetType(c.camera);
    const VelmirType* transformType = VelmirClassGetType(c.transform);
    const VelmirType* componentType = VelmirClassGetType(c.component);
    // For caches and runtime state that are not to be saved with the object.
    constexpr uint32_t kTransient = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr VelmirClassKind kInterface = kVelmirClassKindInterface;
    // Cleared before any class is added, so that no list or method handle from an earlier
    // registration is used with the new classes.
    s_StencilEntries = nullptr;
    s_MaskingMethods = MaskingMethods{};

    // The interfaces come first because the graphic class declares below that it implements them.
    u.stencilMaskable = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IStencilMaskable", .kind = kInterface});
    VelmirClassBuilder(u.stencilMaskable).AbstractMethod("RefreshStencilState", voidType, {});
    u.rectClippable = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IRectClippable", .kind = kInterface});
    VelmirClassBuilder(u.rectClippable)
        .AbstractMethod("ClippableObject", VelmirClassGetType(c.gameObject), {})
        .AbstractMethod("RefreshClipping", voidType, {})
        .AbstractMethod("ClippableRect", VelmirClassGetType(c.rectTransform), {})
        .AbstractMethod("CullAgainst", voidType, {{rectType, "clipRect"}, {boolType, "validRect"}})
        .AbstractMethod("ApplyClipRect", voidType, {{rectType, "value"}, {boolType, "validRect"}});

    // The cull event: the engine's persistent event with one bool argument.
    u.cullStateEvent = VelmirGenericInstanceGet(Events::GetEventClasses().korvaEvent[1], {boolType});

    // The size is that of the C++ struct, since the cache allocates entries through this class and
    // then writes to them as `StencilMaterialEntry`.
    u.stencilMaterialEntry = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "StencilMaterialEntry", .size = sizeof(StencilMaterialEntry)});
    using E = StencilMaterialEntry;
    VelmirClassBuilder(u.stencilMaterialEntry)
        .Field("m_BaseMaterial", materialType, &E::m_BaseMaterial)
        .Field("m_StencilCopy", materialType, &E::m_StencilCopy)
        .Field("m_RefCount", intType, &E::m_RefCount)
        .Field("m_StencilRef", intType, &E::m_StencilRef)
        .Field("m_StencilOp", intType, &E::m_StencilOp)
        .Field("m_StencilCompare", intType, &E::m_StencilCompare)
        .Field("m_ReadMask", intType, &E::m_ReadMask)
        .Field("m_WriteMask", intType, &E::m_WriteMask)
        .Field("m_AlphaClip", boolType, &E::m_AlphaClip)
        .Field("m_ColorWriteMask", intType, &E::m_ColorWriteMask);

    using FullAcquire = Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    using ShortAcquire = Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t);
    // Abstract and sealed together describe a static class: it can be neither created nor derived
    // from.
    u.stencilMaterialCache = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "StencilMaterialCache",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    // Three managed overloads share the name `AcquireStencilMaterial`, with seven, five and two
    // parameters. The two C++ overloads need the casts to say which one is meant.
    VelmirClassBuilder(u.stencilMaterialCache)
        .StaticField("s_StencilEntries",
                     VelmirClassGetType(
                         VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.stencilMaterialEntry)})),
                     &s_StencilEntries, kCoreStaticField)
        .Method<static_cast<FullAcquire>(&StencilMaterialCache::AcquireStencilMaterial)>("AcquireStencilMaterial", materialType,
                                                                                         {{materialType, "baseMat"},
                                                                                          {intType, "stencilID"},
                                                                                          {intType, "operation"},
                                                                                          {intType, "compareFunction"},
                                                                                          {intType, "colorWriteMask"},
                                                                                          {intType, "readMask"},
                                                                                          {intType, "writeMask"}},
                                                                                         kStatic)
        .Method<static_cast<ShortAcquire>(&StencilMaterialCache::AcquireStencilMaterial)>("AcquireStencilMaterial", materialType,
                                                                                          {{materialType, "baseMat"},
                                                                                           {intType, "stencilID"},
                                                                                           {intType, "operation"},
                                                                                           {intType, "compareFunction"},
                                                                                           {intType, "colorWriteMask"}},
                                                                                          kStatic)
        .Method<&StencilMaterialCache::AcquireObsolete>("AcquireStencilMaterial", materialType,
                                                        {{materialType, "baseMat"}, {intType, "stencilID"}}, kStatic)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kMaskNotUsedObsoleteText, false>)
        .Method<&StencilMaterialCache::ReleaseStencilMaterial>("ReleaseStencilMaterial", voidType, {{materialType, "customMat"}},
                                                               kStatic)
        .Method<&StencilMaterialCache::DestroyAllStencilMaterials>("DestroyAllStencilMaterials", voidType, {}, kStatic);

    // A static class again; its methods take the component or transform they work on as an
    // argument.
    u.maskHierarchyUtility = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "MaskHierarchyUtility",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    // The parameter name `stopAfter` tells managed callers that the last transform is still
    // counted.
    VelmirClassBuilder(u.maskHierarchyUtility)
        .Method<&MaskHierarchyUtility::NotifyStencilChildren>("NotifyStencilChildren", voidType, {{componentType, "mask"}},
                                                              kStatic)
        .Method<&MaskHierarchyUtility::NotifyClipChildren>("NotifyClipChildren", voidType, {{componentType, "mask"}}, kStatic)
        .Method<&MaskHierarchyUtility::FindSortingRootTransform>("FindSortingRootTransform", transformType,
                                                                 {{transformType, "start"}}, kStatic)
        .Method<&MaskHierarchyUtility::CountStencilDepth>("CountStencilDepth", intType,
                                                          {{transformType, "transform"}, {transformType, "stopAfter"}}, kStatic)
        .Method<&MaskHierarchyUtility::IsAncestorOrSelf>("IsAncestorOrSelf", boolType,
                                                         {{transformType, "father"}, {transformType, "child"}}, kStatic);

    u.uiObjectUtility = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "UiObjectUtility",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(u.uiObjectUtility)
        .Method<&UiObjectUtility::DestroyDeferred>("DestroyDeferred", voidType, {{VelmirClassGetType(c.object), "obj"}}, kStatic)
        .Method<&UiObjectUtility::DestroyDetached>("DestroyDetached", voidType, {{VelmirClassGetType(c.object), "obj"}}, kStatic);

    // Only declared here; its members follow below, once the graphic type they refer to has been
    // fetched.
    u.mask = VelmirImageAddClass(image,
                                 {.nameSpace = kUINamespace, .name = "Mask", .parent = u.uiComponentBase, .size = sizeof(Mask)});
    // The rect mask is declared before the maskable graphic, whose field names it.
    u.rectMask2D = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "RectMask2D", .parent = u.uiComponentBase, .size = sizeof(RectMask2D)});
    const VelmirType* graphicType = VelmirClassGetType(u.uiGraphic);
    // Of the fields only `m_DrawMaskGraphic` is saved with the object. The two lookups and the two
    // stencil copies are transient and are obtained again at run time.
    VelmirClassBuilder(u.mask)
        .Field("m_MaskRectTransformCache", VelmirClassGetType(c.rectTransform), &Mask::m_MaskRectTransformCache, kTransient)
        .Field("m_DrawMaskGraphic", boolType, &Mask::m_DrawMaskGraphic, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_MaskGraphicCache", graphicType, &Mask::m_MaskGraphicCache, kTransient)
        .Field("m_StencilWriteMaterial", materialType, &Mask::m_StencilWriteMaterial, kTransient)
        .Field("m_StencilPopMaterial", materialType, &Mask::m_StencilPopMaterial, kTransient)
        .Method<&Mask::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&Mask::get_DrawMaskGraphic>("get_DrawMaskGraphic", boolType, {}, kCoreSpecialMethod)
        .Method<&Mask::set_DrawMaskGraphic>("set_DrawMaskGraphic", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Mask::get_MaskRectTransform>("get_MaskRectTransform", VelmirClassGetType(c.rectTransform), {},
                                              kCoreSpecialMethod)
        .Method<&Mask::get_MaskGraphic>("get_MaskGraphic", graphicType, {}, kCoreSpecialMethod)
        .Method<&Mask::IsMaskingActive>("IsMaskingActive", boolType, {}, kVirtual)
        .Method<&Mask::SiblingGraphicToggled>("SiblingGraphicToggled", voidType, {}, kVirtual)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kMaskNotUsedObsoleteText, false>)
        .Method<&Mask::ModifyRenderMaterial>("ModifyRenderMaterial", materialType, {{materialType, "baseMaterial"}}, kVirtual)
        .Method<&Mask::AcceptsRaycastAt>("AcceptsRaycastAt", boolType, {{v2, "sp"}, {cameraType, "eventCamera"}}, kVirtual)
        .Method<&Mask::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&Mask::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Property("DrawMaskGraphic", "get_DrawMaskGraphic", "set_DrawMaskGraphic")
        .Property("MaskRectTransform", "get_MaskRectTransform", nullptr)
        .Property("MaskGraphic", "get_MaskGraphic", nullptr)
        .Implements(u.renderMaterialModifier)
        .Implements(u.raycastLocationFilter)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kMaskMenuPath, kMaskMenuOrder>);

    // Abstract, so it can only serve as a base class for concrete graphics.
    u.maskableUiGraphic = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                      .name = "MaskableUiGraphic",
                                                      .parent = u.uiGraphic,
                                                      .size = sizeof(MaskableUiGraphic),
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    using M = MaskableUiGraphic;
    const VelmirType* cullEventType = VelmirClassGetType(u.cullStateEvent);
    // Implementing the two mask interfaces is what lets the notify walks find these graphics;
    // without them the interface test would skip the class. `m_AcceptsMasks` is not saved, so an
    // instance starts with the true set in `Construct`.
    VelmirClassBuilder(u.maskableUiGraphic)
        .Field("m_RecomputeStencil", boolType, &M::m_RecomputeStencil, kTransient)
        .Field("m_StencilMaterial", materialType, &M::m_StencilMaterial, kTransient)
        .Field("m_ClippingMask", VelmirClassGetType(u.rectMask2D), &M::m_ClippingMask, kTransient)
        .Field("m_AcceptsMasks", boolType, &M::m_AcceptsMasks, kTransient)
        .Field("m_IncludeForMaskingObsolete", boolType, &M::m_IncludeForMaskingObsolete, kTransient)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kMaskNotUsedObsoleteText, true>)
        .Field("m_CullStateChanged", cullEventType, &M::m_CullStateChanged, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_ShouldRecalculateObsolete", boolType, &M::m_ShouldRecalculateObsolete, kTransient)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kMaskNotUsedObsoleteText, true>)
        .Field("m_StencilDepth", intType, &M::m_StencilDepth, kTransient)
        .Method<&M::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&M::get_AcceptsMasks>("get_AcceptsMasks", boolType, {}, kCoreSpecialMethod)
        .Method<&M::set_AcceptsMasks>("set_AcceptsMasks", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_CullStateChanged>("get_CullStateChanged", cullEventType, {}, kCoreSpecialMethod)
        .Method<&M::set_CullStateChanged>("set_CullStateChanged", voidType, {{cullEventType, "value"}}, kCoreSpecialMethod)
        .Method<&M::ModifyRenderMaterial>("ModifyRenderMaterial", materialType, {{materialType, "baseMaterial"}}, kVirtual)
        .Method<&M::RefreshStencilState>("RefreshStencilState", voidType, {}, kVirtual)
        .Method<&M::ClippableObject>("ClippableObject", VelmirClassGetType(c.gameObject), {}, kVirtual)
        .Method<&M::RefreshClipping>("RefreshClipping", voidType, {}, kVirtual)
        .Method<&M::ClippableRect>("ClippableRect", VelmirClassGetType(c.rectTransform), {}, kVirtual)
        .Method<&M::CullAgainst>("CullAgainst", voidType, {{rectType, "clipRect"}, {boolType, "validRect"}}, kVirtual)
        .Method<&M::ApplyClipRect>("ApplyClipRect", voidType, {{rectType, "clipRect"}, {boolType, "validRect"}}, kVirtual)
        .Method<&M::ParentMaskChangedObsolete>("ParentMaskStateChanged", voidType, {}, kVirtual)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kMaskNotUsedObsoleteText, true>)
        .Method<&M::RefreshClippingMask>("RefreshClippingMask", voidType, {}, kCoreMethod)
        .Method<&M::SetCulled>("SetCulled", voidType, {{boolType, "culled"}}, kCoreMethod)
        .Method<&M::RectInRootCanvasSpace>("RectInRootCanvasSpace", rectType, {}, kCoreMethod)
        .Method<&M::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&M::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Method<&M::OnTransformParentChanged>("OnTransformParentChanged", voidType, {}, kProtectedOverride)
        .Method<&M::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", voidType, {}, kProtectedOverride)
        .Property("AcceptsMasks", "get_AcceptsMasks", "set_AcceptsMasks")
        .Property("CullStateChanged", "get_CullStateChanged", "set_CullStateChanged")
        .Implements(u.renderMaterialModifier)
        .Implements(u.stencilMaskable)
        .Implements(u.rectClippable);

    // Called once the clipping interface, the cull event and the `RectMask2D` and
    // `MaskableUiGraphic` classes have been declared.
    RegisterUIRectClippingClasses(image);

    // Looked up last, when the methods exist on their classes. The search goes by name and
    // parameter count, so renaming a method above means changing its string here too.
    s_MaskingMethods.refreshStencilState = FindUiMethod(u.stencilMaskable, "RefreshStencilState", 0);
    s_MaskingMethods.refreshClipping = FindUiMethod(u.rectClippable, "RefreshClipping", 0);
    s_MaskingMethods.isMaskingActive = FindUiMethod(u.mask, "IsMaskingActive", 0);
    s_MaskingMethods.stencilMaskable = u.stencilMaskable;
    s_MaskingMethods.rectClippable = u.rectClippable;
}
} // namespace KorvaUI
