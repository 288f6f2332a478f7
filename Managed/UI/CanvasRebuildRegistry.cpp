// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/CanvasRebuildRegistry.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// Queues UI elements for layout and graphic rebuilds and works both queues off when the canvases
// are about to render. Elements enter through the TryRegister methods; RunRebuild, which Instance
// subscribes to the will-render event, prunes the queues, runs the layout passes by depth, lets
// the clip providers cull, then runs the graphic passes. The two pass flags tell the other methods
// which queue is being walked. Calls into elements go through the method handles in
// s_RebuildMethods, so RegisterUIRebuildClasses has to run before an instance is made or an
// element is called.
struct RebuildMethods
{
    const VelmirMethod* rebuild = nullptr;
    const VelmirMethod* getTransform = nullptr;
    const VelmirMethod* layoutFinished = nullptr;
    const VelmirMethod* graphicFinished = nullptr;
    const VelmirMethod* isDestroyed = nullptr;
    const VelmirMethod* runRebuild = nullptr;
    const VelmirMethod* toString = nullptr;
};
RebuildMethods s_RebuildMethods;

// The registry of this domain; static storage the collector scans.
CanvasRebuildRegistry* s_RebuildInstance = nullptr;

constexpr char kRebuildRefusedGraphicText[] =
    "Cannot queue %s for a graphic rebuild while the graphic rebuild passes are running.";
constexpr char kRebuildRefusedRemovalText[] = "Cannot remove %s from a rebuild queue while its rebuild passes are running.";

std::string RebuildElementText(VelmirObject* element)
{
    VelmirObject* text = CallManaged(s_RebuildMethods.toString, element);
    return text != nullptr ? VelmirStringToUTF8(reinterpret_cast<VelmirString*>(text)) : UiClassName(element);
}

// Replaces the first %s by hand instead of formatting, so percent signs in the element's own text
// stay as they are. The format must contain %s: without it find returns npos and replace throws
// std::out_of_range.
std::string RebuildFormat(const char* format, VelmirObject* element)
{
    std::string text = format;
    text.replace(text.find("%s"), 2, RebuildElementText(element));
    return text;
}

bool RebuildIsEngineObject(VelmirObject* element)
{
    return VelmirClassHasParent(VelmirObjectGetClass(element), KorvaEngine::GetCoreModuleClasses().object);
}

// An element of a plain managed class counts as valid when it is not null; an engine object must
// also pass IsAlive. The order of the tests keeps null away from the class lookup and other
// classes away from the cast.
bool RebuildIsValid(VelmirObject* element)
{
    return element != nullptr && (!RebuildIsEngineObject(element) || IsAlive(static_cast<KorvaEngine::Object*>(element)));
}

// The element's transform as the context of a logged error; null when it has none or asking fails.
KorvaEngine::Object* RebuildContext(VelmirObject* element)
{
    // Stays null if GetTransform raises. That exception is dropped because this runs while another
    // one is being logged, and a second failure must not end the walk.
    KorvaEngine::Object* context = nullptr;
    try
    {
        context = CanvasElement::GetTransform(element);
    }
    catch (const VelmirRaisedException&)
    {
    }
    return context;
}

// Runs one call of an element; a managed exception is logged with the element's transform and the walk goes on.
template <typename F> void RebuildElementCall(VelmirObject* element, F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        LogUiException(raised.GetException(), RebuildContext(element));
    }
}

// Drops null and destroyed entries (walking down, so the swap-removal only moves entries already visited) and
// tells the destroyed ones they are done.
void RebuildDropInvalid(IndexedUniqueList* queue, void (*finished)(VelmirObject*))
{
    // With [A, B, C, D] and B destroyed, removal at i = 1 moves D into slot 1; D was checked at i
    // = 3, so going on with i = 0 skips nothing.
    for (int32_t i = queue->get_Count() - 1; i >= 0; --i)
    {
        if (i >= queue->get_Count())
            continue; // a done notification removed entries
        VelmirObject* element = queue->get_Item(i);
        if (element == nullptr)
        {
            queue->RemoveAt(i);
            continue;
        }
        // Keeps its false value if the query raises, so an element that cannot answer stays
        // queued.
        bool destroyed = false;
        RebuildElementCall(element, [&] { destroyed = CanvasElement::IsDestroyed(element); });
        if (!destroyed)
            continue;
        // Removed before it is told, so the notification finds the element gone from this queue.
        // RunRebuild prunes before it sets a pass flag, which is why a notification can unregister
        // others and shrink the queue.
        queue->RemoveAt(i);
        RebuildElementCall(element, [&] { finished(element); });
    }
}

// Walks the queue once per pass; the count is read again on every step, so elements queued meanwhile are reached.
void RebuildRunPasses(IndexedUniqueList* queue, RebuildPass first, RebuildPass last)
{
    // The whole queue finishes one pass before the next begins: for layout, [A, B] runs A0 B0 A1
    // B1 A2 B2. An element queued during pass 1 still gets passes 1 and 2 but not pass 0, and it
    // is not placed by depth because sorting is over by then.
    for (int32_t pass = first; pass <= last; ++pass)
        for (int32_t i = 0; i < queue->get_Count(); ++i)
        {
            VelmirObject* element = queue->get_Item(i);
            // Checked in each pass, because an earlier Rebuild call may have destroyed the element
            // since the queue was pruned.
            if (RebuildIsValid(element))
                RebuildElementCall(element, [&] { CanvasElement::Rebuild(element, static_cast<RebuildPass>(pass)); });
        }
}

// Called while this queue's pass flag is still set, so a notification that tries to unregister its
// element from it is refused and logged, and entries do not move under the index.
void RebuildNotifyAll(IndexedUniqueList* queue, void (*finished)(VelmirObject*))
{
    for (int32_t i = 0; i < queue->get_Count(); ++i)
    {
        VelmirObject* element = queue->get_Item(i);
        RebuildElementCall(element, [&] { finished(element); });
    }
}

void RebuildProfilerCall(void (*sample)(KorvaEngine::UISystemProfilerApi::SampleType))
{
    RunGuarded([&] { sample(static_cast<KorvaEngine::UISystemProfilerApi::SampleType>(0)); });
}
} // namespace

void CanvasElement::Rebuild(VelmirObject* element, RebuildPass pass)
{
    CallManaged(s_RebuildMethods.rebuild, element, {&pass});
}

KorvaEngine::Transform* CanvasElement::GetTransform(VelmirObject* element)
{
    return static_cast<KorvaEngine::Transform*>(CallManaged(s_RebuildMethods.getTransform, element));
}

void CanvasElement::LayoutRebuildFinished(VelmirObject* element)
{
    CallManaged(s_RebuildMethods.layoutFinished, element);
}

void CanvasElement::GraphicRebuildFinished(VelmirObject* element)
{
    CallManaged(s_RebuildMethods.graphicFinished, element);
}

bool CanvasElement::IsDestroyed(VelmirObject* element)
{
    return CallManagedValue<bool>(s_RebuildMethods.isDestroyed, element);
}

CanvasRebuildRegistry* CanvasRebuildRegistry::Instance()
{
    if (s_RebuildInstance != nullptr)
        return s_RebuildInstance;
    auto* registry = static_cast<CanvasRebuildRegistry*>(VelmirObjectNew(GetUIClasses().canvasRebuildRegistry));
    // The runtime allocates the object and no C++ constructor runs, so the fields are filled here;
    // the other methods use both queues without a null check.
    registry->inLayoutPasses = false;
    registry->inGraphicPasses = false;
    registry->layoutQueue = IndexedUniqueList::New();
    registry->graphicQueue = IndexedUniqueList::New();
    // Stored before subscribing, so a nested Instance() call made meanwhile returns this registry
    // and does not add a second handler.
    s_RebuildInstance = registry;
    VelmirDelegate* handler =
        VelmirDelegateCreate(KorvaEngine::GetUIModuleClasses().willRenderCanvasesHandler, registry, s_RebuildMethods.runRebuild);
    KorvaEngine::Canvas::add_willRenderCanvases(handler);
    return registry;
}

void CanvasRebuildRegistry::Reset()
{
    s_RebuildInstance = nullptr;
}

bool CanvasRebuildRegistry::TryRegisterForLayoutRebuild(VelmirObject* element)
{
    return Instance()->layoutQueue->AddIfAbsent(element);
}

bool CanvasRebuildRegistry::TryRegisterForGraphicRebuild(VelmirObject* element)
{
    CanvasRebuildRegistry* registry = Instance();
    // Layout registration has no such check. The flag covers the graphic passes and their done
    // notifications, so an element queued during layout or clipping is still accepted and rebuilt
    // in the same frame.
    if (registry->inGraphicPasses)
    {
        LogUiError(RebuildFormat(kRebuildRefusedGraphicText, element));
        return false;
    }
    return registry->graphicQueue->AddIfAbsent(element);
}

void CanvasRebuildRegistry::UnregisterFromRebuild(VelmirObject* element)
{
    if (element == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull("element"));
    CanvasRebuildRegistry* registry = Instance();
    // The two halves are judged separately: during the layout passes the layout half is refused
    // while the graphic half still notifies and removes the element, and the reverse holds in the
    // graphic passes.
    if (registry->inLayoutPasses)
        LogUiError(RebuildFormat(kRebuildRefusedRemovalText, element));
    else
    {
        CanvasElement::LayoutRebuildFinished(element);
        registry->layoutQueue->Remove(element);
    }
    if (registry->inGraphicPasses)
        LogUiError(RebuildFormat(kRebuildRefusedRemovalText, element));
    else
    {
        CanvasElement::GraphicRebuildFinished(element);
        registry->graphicQueue->Remove(element);
    }
}

bool CanvasRebuildRegistry::IsRebuildingLayout()
{
    return Instance()->inLayoutPasses;
}

bool CanvasRebuildRegistry::IsRebuildingGraphics()
{
    return Instance()->inGraphicPasses;
}

int32_t CanvasRebuildRegistry::HierarchyDepth(KorvaEngine::Transform* transform)
{
    int32_t depth = 0;
    if (!IsAlive(transform))
        return 0;
    // For a button in a panel in a root canvas this counts the panel and the canvas and returns 2;
    // a null or destroyed parent ends the climb.
    for (KorvaEngine::Transform* parent = transform->get_parent(); IsAlive(parent); parent = parent->get_parent())
        ++depth;
    return depth;
}

int32_t CanvasRebuildRegistry::CompareByDepth(VelmirObject* a, VelmirObject* b)
{
    // Depths are not negative, so the subtraction cannot overflow: depth 1 against depth 3 gives
    // -2 and a goes first. Exceptions from GetTransform pass through; the sort in RunRebuild
    // catches them.
    return HierarchyDepth(CanvasElement::GetTransform(a)) - HierarchyDepth(CanvasElement::GetTransform(b));
}

void CanvasRebuildRegistry::RunRebuild()
{
    // Whatever leaves this function, the next frame starts with clear flags and empty queues: a rebuild that
    // stopped half-way must not refuse every later graphic registration and unregistration.
    struct ExitReset
    {
        CanvasRebuildRegistry* registry;
        ~ExitReset()
        {
            // Resetting the flags cannot fail and comes first. The queues are cleared under a
            // guard because this destructor may run while an exception unwinds, and a second one
            // leaving it would end the program.
            registry->inLayoutPasses = false;
            registry->inGraphicPasses = false;
            RunGuarded(
                [this]
                {
                    registry->layoutQueue->Clear();
                    registry->graphicQueue->Clear();
                });
        }
    } exitReset{this};

    RebuildProfilerCall(&KorvaEngine::UISystemProfilerApi::BeginSample);
    RebuildDropInvalid(layoutQueue, &CanvasElement::LayoutRebuildFinished);
    RebuildDropInvalid(graphicQueue, &CanvasElement::GraphicRebuildFinished);

    inLayoutPasses = true;
    // Depths are read once per element before sorting; an element whose transform cannot be asked sorts as a root.
    layoutQueue->Sort(
        [](VelmirObject* a, VelmirObject* b)
        {
            // Stays 0 when a transform query raises, which makes the comparison false. The
            // exception is logged with a as the element, whichever of the two raised it.
            int32_t order = 0;
            RebuildElementCall(a, [&] { order = CompareByDepth(a, b); });
            return order < 0;
        });
    RebuildRunPasses(layoutQueue, kRebuildPassBeforeLayout, kRebuildPassAfterLayout);
    RebuildNotifyAll(layoutQueue, &CanvasElement::LayoutRebuildFinished);
    layoutQueue->Clear();
    inLayoutPasses = false;

    // Runs with both flags clear: layout is settled, and elements that clipping affects can still
    // be queued for the graphic passes below.
    ClipProviderRegistry::Instance()->Cull();

    inGraphicPasses = true;
    RebuildRunPasses(graphicQueue, kRebuildPassBeforeRender, kRebuildPassLateBeforeRender);
    RebuildNotifyAll(graphicQueue, &CanvasElement::GraphicRebuildFinished);
    graphicQueue->Clear();
    inGraphicPasses = false;

    RebuildProfilerCall(&KorvaEngine::UISystemProfilerApi::EndSample);
}

void RegisterUIRebuildClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    // A registry from an earlier load belongs to classes that are being replaced, so the next
    // Instance() call has to make a new one.
    s_RebuildInstance = nullptr;

    // The order follows the types: the enum is the parameter type of the interface's Rebuild, and
    // the interface is the parameter type of the registry's methods.
    u.rebuildPass = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "RebuildPass", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.rebuildPass, "BeforeLayout", kRebuildPassBeforeLayout);
    VelmirEnumAddMember(u.rebuildPass, "Layout", kRebuildPassLayout);
    VelmirEnumAddMember(u.rebuildPass, "AfterLayout", kRebuildPassAfterLayout);
    VelmirEnumAddMember(u.rebuildPass, "BeforeRender", kRebuildPassBeforeRender);
    VelmirEnumAddMember(u.rebuildPass, "LateBeforeRender", kRebuildPassLateBeforeRender);

    u.canvasElement =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "CanvasElement", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(u.canvasElement)
        .AbstractMethod("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "executing"}})
        .AbstractMethod("GetTransform", VelmirClassGetType(c.transform), {})
        .AbstractMethod("LayoutRebuildFinished", voidType, {})
        .AbstractMethod("GraphicRebuildFinished", voidType, {})
        .AbstractMethod("IsDestroyed", boolType, {});

    const VelmirType* listType = VelmirClassGetType(u.indexedUniqueList);
    u.canvasRebuildRegistry = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "CanvasRebuildRegistry", .size = sizeof(CanvasRebuildRegistry)});
    using R = CanvasRebuildRegistry;
    const VelmirType* elementType = VelmirClassGetType(u.canvasElement);
    // Member pointers tie the managed fields to the C++ members. RunRebuild is private to managed
    // code but must stay registered, because the will-render delegate is made from its handle.
    VelmirClassBuilder(u.canvasRebuildRegistry)
        .Field("inLayoutPasses", boolType, &R::inLayoutPasses, kVelmirFieldAttributePrivate)
        .Field("inGraphicPasses", boolType, &R::inGraphicPasses, kVelmirFieldAttributePrivate)
        .Field("layoutQueue", listType, &R::layoutQueue, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("graphicQueue", listType, &R::graphicQueue, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .StaticField("s_Instance", VelmirClassGetType(u.canvasRebuildRegistry), &s_RebuildInstance, kCoreStaticField)
        .Method<&R::Instance>("get_instance", VelmirClassGetType(u.canvasRebuildRegistry), {}, kCoreSpecialMethod)
        .Method<&R::TryRegisterForLayoutRebuild>("TryRegisterForLayoutRebuild", boolType, {{elementType, "element"}})
        .Method<&R::RegisterForLayoutRebuild>("RegisterForLayoutRebuild", voidType, {{elementType, "element"}})
        .Method<&R::TryRegisterForGraphicRebuild>("TryRegisterForGraphicRebuild", boolType, {{elementType, "element"}})
        .Method<&R::RegisterForGraphicRebuild>("RegisterForGraphicRebuild", voidType, {{elementType, "element"}})
        .Method<&R::UnregisterFromRebuild>("UnregisterFromRebuild", voidType, {{elementType, "element"}})
        .Method<&R::IsRebuildingLayout>("IsRebuildingLayout", boolType, {})
        .Method<&R::IsRebuildingGraphics>("IsRebuildingGraphics", boolType, {})
        .Method<&R::RunRebuild>("RunRebuild", voidType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Property("instance", "get_instance", nullptr);

    RebuildMethods& m = s_RebuildMethods;
    m = RebuildMethods{};
    // The number is the parameter count and must match the signatures above. The lookups need the
    // methods to be added already, so they close the function.
    m.rebuild = FindUiMethod(u.canvasElement, "Rebuild", 1);
    m.getTransform = FindUiMethod(u.canvasElement, "GetTransform", 0);
    m.layoutFinished = FindUiMethod(u.canvasElement, "LayoutRebuildFinished", 0);
    m.graphicFinished = FindUiMethod(u.canvasElement, "GraphicRebuildFinished", 0);
    m.isDestroyed = FindUiMethod(u.canvasElement, "IsDestroyed", 0);
    m.runRebuild = FindUiMethod(u.canvasRebuildRegistry, "RunRebuild", 0);
    m.toString = FindUiMethod(VelmirGetCorlibClass(kVelmirCorlibObject), "ToString", 0);
}
} // namespace KorvaUI
