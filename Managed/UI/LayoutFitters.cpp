// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/LayoutFitters.h"

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::RectTransform;
using KorvaEngine::Vector2;

namespace
{
// Applies a stored sizing rule to the component's own rect and registers both component classes
// with the Velmir runtime. In the ratio fitter, the setters, the first frame after enabling and
// the dimension callback all lead to UpdateRect, which writes the rect at once. The content fitter
// writes only when its arrange methods are called, and its setters and callbacks just request a
// rebuild. Both cache their rect in m_OwnRect and record the properties they control in
// m_DrivenProps, which is cleared before a new set of writes and on disable.
constexpr int32_t kFitterDrivenAnchorsPositionSize = 0x3F06;
// The separate bits let a fitter claim one axis alone. Both bits are also contained in the wider
// mask above.
constexpr int32_t kFitterDrivenSizeX = 0x1000;
constexpr int32_t kFitterDrivenSizeY = 0x2000;
} // namespace

// ---- AspectRatioFitter -------------------------------------------------------------------------------------------

void AspectRatioFitter::Construct()
{
    // UpdateRect divides by the ratio, so a new component starts at 1, which means square: a width
    // of 200 gives a height of 200.
    m_AspectRatio = 1.0f;
}

void AspectRatioFitter::set_aspectMode(int32_t value)
{
    // The rect is recomputed only when the stored mode really changes, so assigning the same value
    // again costs nothing.
    if (AssignValueIfChanged(m_AspectMode, value))
        UpdateRect();
}

void AspectRatioFitter::set_aspectRatio(float value)
{
    if (AssignValueIfChanged(m_AspectRatio, value))
        UpdateRect();
}

RectTransform* AspectRatioFitter::get_OwnRect()
{
    // The transform is looked up on first use and again whenever the cached pointer no longer
    // refers to a live object, so callers go through this getter and not the field.
    if (!IsAlive(m_OwnRect))
        m_OwnRect = LayoutCalls::AsRect(get_transform());
    return m_OwnRect;
}

void AspectRatioFitter::Update()
{
    // OnEnable only raises the flag and the work happens here, one frame step later. Clearing the
    // flag first means one enable leads to one deferred update, while later frames return at once.
    if (!m_PendingUpdate)
        return;
    m_PendingUpdate = false;
    UpdateRect();
}

void AspectRatioFitter::OnDisable()
{
    // The claims are dropped before the rebuild request, so the rebuild does not find the rect
    // still marked as controlled by a disabled fitter.
    m_DrivenProps.Clear();
    LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

// Converts a wanted absolute size into a sizeDelta by subtracting the part the anchors already
// span. With a parent 400 wide and anchors at 0.25 and 0.75, the span is 200, so a wanted width of
// 150 gives -50.
float AspectRatioFitter::SizeDeltaFor(float size, int32_t axis)
{
    RectTransform* own = get_OwnRect();
    const Vector2 parent = own->GetParentSize();
    const Vector2 anchorMin = own->get_anchorMin();
    const Vector2 anchorMax = own->get_anchorMax();
    return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectRatioFitter::UpdateRect()
{
    if (!CallIsActive(this))
        return;
    // Claims from the previous mode go first, because each mode claims a different set of
    // properties. Switching from width-driven to height-driven would otherwise leave the old
    // height claim in place.
    m_DrivenProps.Clear();
    RectTransform* own = get_OwnRect();
    switch (m_AspectMode)
    {
    case kAspectWidthDrivesHeight:
        m_DrivenProps.Add(this, own, kFitterDrivenSizeY);
        // Only the derived side is written. The other side is read as it stands: width 320 at
        // ratio 1.6 gives height 200.
        own->SetSizeWithCurrentAnchors(1, own->get_rect().m_Width / m_AspectRatio);
        break;
    case kAspectHeightDrivesWidth:
        m_DrivenProps.Add(this, own, kFitterDrivenSizeX);
        own->SetSizeWithCurrentAnchors(0, own->get_rect().m_Height * m_AspectRatio);
        break;
    case kAspectFitInside:
    case kAspectCoverParent:
    {
        m_DrivenProps.Add(this, own, kFitterDrivenAnchorsPositionSize);
        // The anchors are stretched over the whole parent before any size is computed.
        // SizeDeltaFor reads them back, so setting them later would make it subtract the wrong
        // span.
        own->set_anchorMin(Vector2{0.0f, 0.0f});
        own->set_anchorMax(Vector2{1.0f, 1.0f});
        own->set_anchoredPosition(Vector2{0.0f, 0.0f});
        const Vector2 parent = own->GetParentSize();
        Vector2 sizeDelta{0.0f, 0.0f};
        // True when the parent is wider than the ratio asks for. For a 400 by 200 parent at ratio
        // 1, 200 < 400, so fitting inside takes the full height and narrows the width to 200
        // (sizeDelta.x = -200), while covering takes the full width and raises the height to 400
        // (sizeDelta.y = 200). The side left at 0 matches the parent.
        const bool wide = parent.y * m_AspectRatio < parent.x;
        if (wide != (m_AspectMode == kAspectFitInside))
            sizeDelta.y = SizeDeltaFor(parent.x / m_AspectRatio, 1);
        else
            sizeDelta.x = SizeDeltaFor(parent.y * m_AspectRatio, 0);
        own->set_sizeDelta(sizeDelta);
        break;
    }
    // With no mode selected the earlier claims are already cleared, and the rect keeps its last
    // size.
    default:
        break;
    }
}

// ---- ContentSizeFitter -------------------------------------------------------------------------------------------

void ContentSizeFitter::set_horizontalFit(int32_t value)
{
    if (AssignValueIfChanged(m_HorizontalFit, value))
        SetDirty();
}

void ContentSizeFitter::set_verticalFit(int32_t value)
{
    if (AssignValueIfChanged(m_VerticalFit, value))
        SetDirty();
}

RectTransform* ContentSizeFitter::get_OwnRect()
{
    if (!IsAlive(m_OwnRect))
        m_OwnRect = LayoutCalls::AsRect(get_transform());
    return m_OwnRect;
}

void ContentSizeFitter::SetDirty()
{
    // An inactive fitter requests nothing here; OnEnable calls this again once it is enabled.
    if (CallIsActive(this))
        LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

void ContentSizeFitter::OnDisable()
{
    // Unlike SetDirty, this requests the rebuild without the active check, so that disabling still
    // triggers a new layout.
    m_DrivenProps.Clear();
    LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

void ContentSizeFitter::ArrangeWidths()
{
    // The width pass starts a new round of claims. The height pass only adds to them, so it must
    // run after this one or its claim would be wiped.
    m_DrivenProps.Clear();
    FitAxis(0);
}

void ContentSizeFitter::FitAxis(int32_t axis)
{
    const int32_t fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    // A free axis is neither claimed nor written, so its size stays under the control of whatever
    // else sets it.
    if (fit == kFitFree)
        return;
    RectTransform* own = get_OwnRect();
    m_DrivenProps.Add(this, own, axis == 0 ? kFitterDrivenSizeX : kFitterDrivenSizeY);
    // Any value other than free or minimum takes the ideal size. The axis is claimed before the
    // size is written.
    const float size = fit == kFitUseMinimum ? LayoutQuery::MinimumSize(own, axis) : LayoutQuery::IdealSize(own, axis);
    own->SetSizeWithCurrentAnchors(axis, size);
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUILayoutFitterClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The writable class table is filled here. Its arranger interface entries must already be set,
    // because the builders below read them.
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    const VelmirType* trackerType = VelmirClassGetType(c.drivenRectTransformTracker);

    // The enums are added before the fitters because the field and accessor signatures below need
    // their types.
    l.aspectMode = AddUiEnum(image, "AspectMode",
                             {{"None", kAspectNone},
                              {"WidthDrivesHeight", kAspectWidthDrivesHeight},
                              {"HeightDrivesWidth", kAspectHeightDrivesWidth},
                              {"FitInside", kAspectFitInside},
                              {"CoverParent", kAspectCoverParent}});
    // The managed name UsePreferred maps to kFitUseIdeal; the two spellings share one numeric
    // value.
    l.fitMode = AddUiEnum(image, "FitMode", {{"Free", kFitFree}, {"UseMinimum", kFitUseMinimum}, {"UsePreferred", kFitUseIdeal}});
    const VelmirType* aspectType = VelmirClassGetType(l.aspectMode);
    const VelmirType* fitType = VelmirClassGetType(l.fitMode);

    l.aspectRatioFitter = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "AspectRatioFitter", .parent = u.uiComponentBase, .size = sizeof(AspectRatioFitter)});
    using A = AspectRatioFitter;
    // Only the mode and the ratio are registered as stored and serialized. The pending flag,
    // cached rect and claims are transient and are rebuilt at run time.
    VelmirClassBuilder(l.aspectRatioFitter)
        .Field("m_AspectMode", aspectType, &A::m_AspectMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_AspectRatio", floatType, &A::m_AspectRatio, kStored)
        .Attribute(c.serializeField)
        .Field("m_PendingUpdate", boolType, &A::m_PendingUpdate, kTransient)
        .Field("m_OwnRect", rectType, &A::m_OwnRect, kTransient)
        .Field("m_DrivenProps", trackerType, &A::m_DrivenProps, kTransient)
        .Method<&A::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&A::get_aspectMode>("get_aspectMode", aspectType, {}, kAccessor)
        .Method<&A::set_aspectMode>("set_aspectMode", voidType, {{aspectType, "value"}}, kAccessor)
        .Method<&A::get_aspectRatio>("get_aspectRatio", floatType, {}, kAccessor)
        .Method<&A::set_aspectRatio>("set_aspectRatio", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&A::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&A::Update>("Update", voidType, {}, kProtectedVirtual)
        .Method<&A::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&A::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&A::ArrangeWidths>("ArrangeWidths", voidType, {}, kVirtual)
        .Method<&A::ArrangeHeights>("ArrangeHeights", voidType, {}, kVirtual)
        .Property("aspectMode", "get_aspectMode", "set_aspectMode")
        .Property("aspectRatio", "get_aspectRatio", "set_aspectRatio")
        .Implements(l.arranger)
        .Implements(l.selfArranger)
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kAspectRatioFitterMenuPath, kAspectRatioFitterMenuOrder>);

    l.contentSizeFitter = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "ContentSizeFitter", .parent = u.uiComponentBase, .size = sizeof(ContentSizeFitter)});
    using F = ContentSizeFitter;
    // Each axis has its own serialized fit rule, so one axis can follow the content while the
    // other stays free.
    VelmirClassBuilder(l.contentSizeFitter)
        .Field("m_HorizontalFit", fitType, &F::m_HorizontalFit, kStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalFit", fitType, &F::m_VerticalFit, kStored)
        .Attribute(c.serializeField)
        .Field("m_OwnRect", rectType, &F::m_OwnRect, kTransient)
        .Field("m_DrivenProps", trackerType, &F::m_DrivenProps, kTransient)
        .Method<&F::get_horizontalFit>("get_horizontalFit", fitType, {}, kAccessor)
        .Method<&F::set_horizontalFit>("set_horizontalFit", voidType, {{fitType, "value"}}, kAccessor)
        .Method<&F::get_verticalFit>("get_verticalFit", fitType, {}, kAccessor)
        .Method<&F::set_verticalFit>("set_verticalFit", voidType, {{fitType, "value"}}, kAccessor)
        .Method<&F::SetDirty>("SetDirty", voidType, {}, kProtectedVirtual)
        .Method<&F::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&F::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&F::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&F::ArrangeWidths>("ArrangeWidths", voidType, {}, kVirtual)
        .Method<&F::ArrangeHeights>("ArrangeHeights", voidType, {}, kVirtual)
        .Property("horizontalFit", "get_horizontalFit", "set_horizontalFit")
        .Property("verticalFit", "get_verticalFit", "set_verticalFit")
        .Implements(l.arranger)
        .Implements(l.selfArranger)
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kContentSizeFitterMenuPath, kContentSizeFitterMenuOrder>);
}
} // namespace KorvaUI
