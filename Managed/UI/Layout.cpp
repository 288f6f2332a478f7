// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Layout.h"

#include <limits>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// Measures and arranges trees of UI rectangles and describes the layout types to the Velmir
// runtime. A changed LayoutElement asks LayoutRebuildTask for a rebuild, which climbs to the
// topmost connected container, attaches a pooled task to it and hands the task to the canvas
// registry. Running the task walks the tree four times, measuring and then placing widths before
// heights, and LayoutQuery picks the winning size among the components of one rectangle.
// Components are reached through managed interfaces, using class and method tables shared by the
// whole code. RegisterUILayoutInterfaces resets and fills those tables, so it must run before
// RegisterUILayoutClasses and before a layout call.
UILayoutClasses s_LayoutClasses;

// Interface methods looked up once during registration, so a layout call needs no search by name.
// The entries are null until RegisterUILayoutInterfaces has run.
struct LayoutMethods
{
    const VelmirMethod* computeWidthInputs = nullptr;
    const VelmirMethod* computeHeightInputs = nullptr;
    // Slots 0 to 2 are minimum, ideal and stretch width, and 3 to 5 the same for height.
    // ResolveProperty indexes by enum value while the LayoutCalls getters use literal numbers, so
    // a new order must be made in the enum, in those getters and in the name list at registration.
    const VelmirMethod* sizes[6] = {}; // in LayoutProperty order
    const VelmirMethod* sourcePriority = nullptr;
    const VelmirMethod* excludeFromLayout = nullptr;
    const VelmirMethod* arrangeWidths = nullptr;
    const VelmirMethod* arrangeHeights = nullptr;
};
LayoutMethods s_LayoutMethods;

// The task pool of this domain (an ObjectPool); static storage the collector scans.
VelmirObject* s_LayoutTaskPool = nullptr;

constexpr char kLayoutTaskTextPrefix[] = "(Layout Rebuild Task for) ";

// Answers false for a null object and for an interface that is not registered yet. The last
// argument is true because the target is an interface; the tests against the behaviour class
// elsewhere pass false.
bool LayoutImplements(VelmirObject* object, VelmirClass* interfaceClass)
{
    return object != nullptr && interfaceClass != nullptr &&
           VelmirClassIsSubclassOf(VelmirObjectGetClass(object), interfaceClass, true);
}

// Gives Detach the plain function form that the pool takes as a callback. The cast relies on the
// pool being created for the LayoutRebuildTask class.
void LayoutTaskDetach(VelmirObject* item)
{
    static_cast<LayoutRebuildTask*>(item)->Detach();
}

// A component list borrowed from the recycler and handed back on every path.
struct LayoutBorrowedList
{
    // Borrowed for the lifetime of the object. The recursive walks declare one per call, so a
    // child's components cannot overwrite the list its parent is still reading.
    VelmirList* list = ListRecycler::Get(ListKind::Component);
    LayoutBorrowedList() = default;
    // A copy would hand the same list back twice, and two later borrowers could then share it.
    LayoutBorrowedList(const LayoutBorrowedList&) = delete;
    LayoutBorrowedList& operator=(const LayoutBorrowedList&) = delete;
    ~LayoutBorrowedList()
    {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process; the release therefore goes through RunGuarded instead of a bare call.
        RunGuarded([this] { ListRecycler::Release(ListKind::Component, list); });
    }
};

// Any component of the object implementing the container interface, enabled or not.
bool LayoutHasAnyContainer(KorvaEngine::RectTransform* rect, VelmirList* scratch)
{
    LayoutCalls::FillImplementations(rect, s_LayoutClasses.container, scratch);
    const bool found = scratch->_size > 0;
    // The count is read first, then the list is emptied so that it holds no component references
    // after the call.
    UiListClear(scratch);
    return found;
}

// This and the next three functions give the interface calls the plain ComponentAction form, which
// lets the two tree walks serve both axes.
void LayoutComputeWidth(VelmirObject* component)
{
    LayoutCalls::ComputeWidthInputs(component);
}
void LayoutComputeHeight(VelmirObject* component)
{
    LayoutCalls::ComputeHeightInputs(component);
}
void LayoutArrangeWidth(VelmirObject* component)
{
    LayoutCalls::ArrangeWidths(component);
}
void LayoutArrangeHeight(VelmirObject* component)
{
    LayoutCalls::ArrangeHeights(component);
}

// The order matters. Widths are measured and applied before heights are measured, because a height
// can depend on the final width, as with wrapped text. Within an axis, measuring must come first
// since arranging divides space by the measured sizes.
void LayoutRunFourWalks(KorvaEngine::RectTransform* root)
{
    LayoutRebuildTask::GatherSizes(root, &LayoutComputeWidth);
    LayoutRebuildTask::ApplyArrangement(root, &LayoutArrangeWidth);
    LayoutRebuildTask::GatherSizes(root, &LayoutComputeHeight);
    LayoutRebuildTask::ApplyArrangement(root, &LayoutArrangeHeight);
}
} // namespace

// Values are given explicitly by the caller, so the order of the list does not decide the numbers.
VelmirClass* AddUiEnum(VelmirImage* image, const char* name, std::initializer_list<std::pair<const char*, int32_t>> members)
{
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = name, .kind = kVelmirClassKindEnum});
    for (const auto& [member, value] : members)
        VelmirEnumAddMember(klass, member, value);
    return klass;
}

// Creates a named event class on top of the one-argument engine event closed over the given type.
// The event class table must be filled beforehand.
VelmirClass* AddUiValueEvent(VelmirImage* image, const char* name, const VelmirType* argument)
{
    const KorvaEngine::Events::EventClasses& e = KorvaEngine::Events::GetEventClasses();
    VelmirClass* parent = VelmirGenericInstanceRegister(e.korvaEvent[1], {argument});
    // The action type with the same argument is registered along with the event; its result is not
    // needed here.
    VelmirGenericInstanceRegister(e.eventAction[1], {argument});
    // The new class adds no fields, so it takes over the instance size of its parent.
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = name,
                                                     .parent = parent,
                                                     .size = VelmirClassInstanceSize(parent),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    // There is no state of its own to set up, so the constructor of the base event is bound
    // directly.
    VelmirClassBuilder(klass).Method<&KorvaEngine::Events::KorvaEvent::Construct>(".ctor", VelmirCorlibType(kVelmirCorlibVoid),
                                                                                  {}, KorvaEngine::kCoreConstructor);
    return klass;
}

void RaiseRoutineReset()
{
    VelmirBaseRaise(VelmirGetBaseClasses().notSupportedException, "Specified method is not supported.");
}

// Attribute initializer: stores the managed type object of RectTransform as the required
// component. It reads the core class table when it runs, not when it is registered.
void RequireRectTransform(VelmirObject* attribute)
{
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type0 =
        VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().rectTransform));
}

// The attribute must be a ComponentMenuPath, since the cast is unchecked. The path is turned into
// a new managed string on each call.
void FillOrderedComponentMenu(VelmirObject* attribute, const char* path, int32_t order)
{
    auto* menu = static_cast<KorvaEngine::ComponentMenuPath*>(attribute);
    menu->m_ComponentMenu = NewUiText(path);
    menu->m_Ordering = order;
}

const UILayoutClasses& GetUILayoutClasses()
{
    return s_LayoutClasses;
}

// Returns the same table as GetUILayoutClasses but writable, for code that adds classes during
// loading.
UILayoutClasses& GetUILayoutClassesForLoading()
{
    return s_LayoutClasses;
}

// ---- interface calls ---------------------------------------------------------------------------------------------

bool LayoutCalls::IsSizeSource(VelmirObject* component)
{
    // This and the four tests after it accept null and answer false for it, so callers can pass a
    // list entry without checking it first.
    return LayoutImplements(component, s_LayoutClasses.sizeSource);
}
bool LayoutCalls::IsExemption(VelmirObject* component)
{
    return LayoutImplements(component, s_LayoutClasses.exemption);
}
bool LayoutCalls::IsArranger(VelmirObject* component)
{
    return LayoutImplements(component, s_LayoutClasses.arranger);
}
bool LayoutCalls::IsContainer(VelmirObject* component)
{
    return LayoutImplements(component, s_LayoutClasses.container);
}
bool LayoutCalls::IsSelfArranger(VelmirObject* component)
{
    return LayoutImplements(component, s_LayoutClasses.selfArranger);
}
// The method belongs to the interface, and the call ends up in the source's own implementation.
// The argument must implement ILayoutSizeSource; the walks ensure this by filtering with
// FillImplementations before they call. The other wrappers below have the same precondition for
// their interfaces.
void LayoutCalls::ComputeWidthInputs(VelmirObject* source)
{
    CallManaged(s_LayoutMethods.computeWidthInputs, source);
}
void LayoutCalls::ComputeHeightInputs(VelmirObject* source)
{
    CallManaged(s_LayoutMethods.computeHeightInputs, source);
}
float LayoutCalls::MinimumWidth(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[0], source);
}
float LayoutCalls::IdealWidth(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[1], source);
}
float LayoutCalls::StretchWidth(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[2], source);
}
float LayoutCalls::MinimumHeight(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[3], source);
}
float LayoutCalls::IdealHeight(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[4], source);
}
float LayoutCalls::StretchHeight(VelmirObject* source)
{
    return CallManagedValue<float>(s_LayoutMethods.sizes[5], source);
}
int32_t LayoutCalls::SourcePriority(VelmirObject* source)
{
    return CallManagedValue<int32_t>(s_LayoutMethods.sourcePriority, source);
}
// Takes an ILayoutExemption, so a component should first pass IsExemption.
bool LayoutCalls::ExcludeFromLayout(VelmirObject* exemption)
{
    return CallManagedValue<bool>(s_LayoutMethods.excludeFromLayout, exemption);
}
void LayoutCalls::ArrangeWidths(VelmirObject* arranger)
{
    CallManaged(s_LayoutMethods.arrangeWidths, arranger);
}
void LayoutCalls::ArrangeHeights(VelmirObject* arranger)
{
    CallManaged(s_LayoutMethods.arrangeHeights, arranger);
}

// A component that is not a Behaviour has no enabled state and counts as active; a Behaviour
// counts when it is enabled and its object is active. Null counts as inactive.
bool LayoutCalls::CountsAsActive(VelmirObject* component)
{
    if (component == nullptr)
        return false;
    if (!VelmirClassIsSubclassOf(VelmirObjectGetClass(component), KorvaEngine::GetCoreModuleClasses().behaviour, false))
        return true;
    return static_cast<KorvaEngine::Behaviour*>(component)->get_isActiveAndEnabled();
}

// Replaces the contents of the list with the owner's components that implement the interface, in
// the order GetComponents gave them and regardless of whether they are enabled. The owner must not
// be null.
void LayoutCalls::FillImplementations(KorvaEngine::Component* owner, VelmirClass* interfaceClass, VelmirList* list)
{
    UiListClear(list);
    owner->GetComponents(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().component)),
                         reinterpret_cast<VelmirObject*>(list));
    // Runs backwards because a removal shifts the later items down. With A, B, C where only B
    // matches, C goes at index 2, B stays at index 1 and A goes at index 0, leaving B. A forward
    // loop would skip the item after each removal.
    for (int32_t i = list->_size - 1; i >= 0; --i)
        if (!LayoutImplements(UiListItem(list, i), interfaceClass))
            UiListRemoveAt(list, i);
}

// Returns null for a null or destroyed transform and for one that is not a RectTransform. Callers
// rely on this: null ends the climb in RequestRebuild and makes a tree walk return at once.
KorvaEngine::RectTransform* LayoutCalls::AsRect(KorvaEngine::Transform* transform)
{
    if (!IsAlive(transform) ||
        !VelmirClassIsSubclassOf(VelmirObjectGetClass(transform), KorvaEngine::GetCoreModuleClasses().rectTransform, false))
        return nullptr;
    return static_cast<KorvaEngine::RectTransform*>(transform);
}

// ---- LayoutElement -----------------------------------------------------------------------------------------------

void LayoutElement::Construct()
{
    // A negative size means that the element states no value: ResolveProperty skips it and another
    // component can supply the size. Zero would be a real request, so the fields cannot simply
    // start at zero.
    m_MinimumWidth = -1.0f;
    m_MinimumHeight = -1.0f;
    m_IdealWidth = -1.0f;
    m_IdealHeight = -1.0f;
    m_StretchWidth = -1.0f;
    m_StretchHeight = -1.0f;
    // With priority 1 an untouched element takes precedence over a source that reports 0, for
    // those sizes it actually sets.
    m_SourcePriority = 1;
}

// This setter and the ones below ask for a relayout only when the stored value really changes, so
// assigning the same value repeatedly costs no rebuild.
void LayoutElement::set_excludeFromLayout(bool value)
{
    if (AssignValueIfChanged(m_ExcludeFromLayout, value))
        MarkForRelayout();
}
// Setting a negative number withdraws the element's say on this size, as in the constructor.
void LayoutElement::set_minimumWidth(float value)
{
    if (AssignValueIfChanged(m_MinimumWidth, value))
        MarkForRelayout();
}
void LayoutElement::set_minimumHeight(float value)
{
    if (AssignValueIfChanged(m_MinimumHeight, value))
        MarkForRelayout();
}
void LayoutElement::set_idealWidth(float value)
{
    if (AssignValueIfChanged(m_IdealWidth, value))
        MarkForRelayout();
}
void LayoutElement::set_idealHeight(float value)
{
    if (AssignValueIfChanged(m_IdealHeight, value))
        MarkForRelayout();
}
void LayoutElement::set_stretchWidth(float value)
{
    if (AssignValueIfChanged(m_StretchWidth, value))
        MarkForRelayout();
}
void LayoutElement::set_stretchHeight(float value)
{
    if (AssignValueIfChanged(m_StretchHeight, value))
        MarkForRelayout();
}
// Changes which component wins in ResolveProperty, so sizes can change even though none of the
// stored sizes did.
void LayoutElement::set_sourcePriority(int32_t value)
{
    if (AssignValueIfChanged(m_SourcePriority, value))
        MarkForRelayout();
}

// Does nothing while the element is inactive, as its values do not count then. A transform that is
// not a RectTransform becomes null, which RequestRebuild ignores.
void LayoutElement::MarkForRelayout()
{
    if (!CallIsActive(this))
        return;
    LayoutRebuildTask::RequestRebuild(LayoutCalls::AsRect(get_transform()));
}

// Calls RequestRebuild directly because the activity test in MarkForRelayout could already fail
// during disabling, and the surroundings would keep the space this element had asked for.
void LayoutElement::OnDisable()
{
    LayoutRebuildTask::RequestRebuild(LayoutCalls::AsRect(get_transform()));
}

// ---- LayoutQuery -------------------------------------------------------------------------------------------------

float LayoutQuery::MinimumSize(KorvaEngine::RectTransform* rect, int32_t axis)
{
    // Axis 0 is width and every other value is treated as height. The next two functions follow
    // the same rule.
    return axis == 0 ? MinimumWidth(rect) : MinimumHeight(rect);
}
float LayoutQuery::IdealSize(KorvaEngine::RectTransform* rect, int32_t axis)
{
    return axis == 0 ? IdealWidth(rect) : IdealHeight(rect);
}
float LayoutQuery::StretchSize(KorvaEngine::RectTransform* rect, int32_t axis)
{
    return axis == 0 ? StretchWidth(rect) : StretchHeight(rect);
}
float LayoutQuery::MinimumWidth(KorvaEngine::RectTransform* rect)
{
    return ResolveProperty(rect, LayoutProperty::MinimumWidth, 0.0f);
}
float LayoutQuery::MinimumHeight(KorvaEngine::RectTransform* rect)
{
    return ResolveProperty(rect, LayoutProperty::MinimumHeight, 0.0f);
}
// The ideal width is raised to the minimum width if it is smaller: a minimum of 80 and an ideal of
// 50 give 80. The two values are resolved separately and may come from different components.
float LayoutQuery::IdealWidth(KorvaEngine::RectTransform* rect)
{
    const float minimum = ResolveProperty(rect, LayoutProperty::MinimumWidth, 0.0f);
    const float ideal = ResolveProperty(rect, LayoutProperty::IdealWidth, 0.0f);
    return minimum > ideal ? minimum : ideal;
}
float LayoutQuery::IdealHeight(KorvaEngine::RectTransform* rect)
{
    const float minimum = ResolveProperty(rect, LayoutProperty::MinimumHeight, 0.0f);
    const float ideal = ResolveProperty(rect, LayoutProperty::IdealHeight, 0.0f);
    return minimum > ideal ? minimum : ideal;
}
// Stretch is returned as resolved, without being compared with the minimum or ideal size.
float LayoutQuery::StretchWidth(KorvaEngine::RectTransform* rect)
{
    return ResolveProperty(rect, LayoutProperty::StretchWidth, 0.0f);
}
float LayoutQuery::StretchHeight(KorvaEngine::RectTransform* rect)
{
    return ResolveProperty(rect, LayoutProperty::StretchHeight, 0.0f);
}

// Picks one value from the active size sources on a rectangle: the highest priority that states a
// value wins, and among equal priorities the largest value. The fallback is returned when no
// source states one, but a null or destroyed rectangle gives 0 whatever the fallback is. The
// optional source receives the winning component, or null if there is none.
float LayoutQuery::ResolveProperty(KorvaEngine::RectTransform* rect, LayoutProperty property, float fallback,
                                   VelmirObject** source)
{
    // Cleared before the early return, so the caller does not read a stale pointer when nothing is
    // found.
    if (source != nullptr)
        *source = nullptr;
    if (!IsAlive(rect))
        return 0.0f;
    LayoutBorrowedList borrowed;
    LayoutCalls::FillImplementations(rect, s_LayoutClasses.sizeSource, borrowed.list);
    const VelmirMethod* reader = s_LayoutMethods.sizes[static_cast<int32_t>(property)];
    float best = fallback;
    // Starting at the lowest integer lets a source with a higher priority replace the fallback
    // even when its value is smaller than the fallback.
    int32_t bestPriority = std::numeric_limits<int32_t>::min();
    for (int32_t i = 0; i < borrowed.list->_size; ++i)
    {
        VelmirObject* component = UiListItem(borrowed.list, i);
        if (!LayoutCalls::CountsAsActive(component))
            continue;
        const int32_t priority = LayoutCalls::SourcePriority(component);
        // Tested before the size is read, which saves a managed call for a source that cannot win.
        if (priority < bestPriority)
            continue;
        const float value = CallManagedValue<float>(reader, component);
        // Skipped before bestPriority is raised, so a high-priority source without an opinion does
        // not block lower ones. With priority 1 at 50 and priority 2 at -1 the result is 50.
        if (value < 0.0f)
            continue;
        // With sources of priority 1 at 50, then priority 2 at 30, then priority 2 at 40, best
        // goes from 50 to 30 to 40: a higher priority wins with a smaller value, and a tie goes to
        // the larger one.
        if (priority > bestPriority || value > best)
        {
            best = value;
            bestPriority = priority;
            if (source != nullptr)
                *source = component;
        }
    }
    return best;
}

// ---- LayoutRebuildTask -------------------------------------------------------------------------------------------

// The class state made on first use: the task pool and the subscription to re-applied driven properties. The
// subscription removes an equal handler first, so a state made again (a new domain) never subscribes twice.
VelmirObject* LayoutRebuildTask::Pool()
{
    if (s_LayoutTaskPool != nullptr)
        return s_LayoutTaskPool;
    // Stored before the handler is set up, so a nested call to Pool would return this pool instead
    // of making a second one.
    s_LayoutTaskPool = ObjectPool::New(s_LayoutClasses.rebuildTask, nullptr, &LayoutTaskDetach);
    VelmirClass* handlerClass = KorvaEngine::GetCoreModuleClasses().reapplyDrivenPropertiesHandler;
    const VelmirMethod* method = FindUiMethod(s_LayoutClasses.rebuildTask, "OnDrivenPropertiesReapply", 1);
    // If the handler class or the method is not found, the subscription is left out and the pool
    // still works.
    if (handlerClass != nullptr && method != nullptr)
    {
        VelmirDelegate* handler = VelmirDelegateCreate(handlerClass, nullptr, method);
        KorvaEngine::RectTransform::remove_reapplyDrivenProperties(handler);
        KorvaEngine::RectTransform::add_reapplyDrivenProperties(handler);
    }
    return s_LayoutTaskPool;
}

void LayoutRebuildTask::OnDrivenPropertiesReapply(KorvaEngine::RectTransform* rect)
{
    RequestRebuild(rect);
}

// Drops the reference to the pool; the next call to Pool makes a new one and renews the
// subscription.
void LayoutRebuildTask::Reset()
{
    s_LayoutTaskPool = nullptr;
}

// Finds the highest rectangle whose layout the change can affect and queues that one. A container
// sizes its children and reports its own size upward, so starting at the changed rectangle itself
// would leave the containers above it with old results.
void LayoutRebuildTask::RequestRebuild(KorvaEngine::RectTransform* rect)
{
    // Called ahead of the checks so that the subscription made on first use exists even if this
    // request leads to nothing.
    Pool();
    if (!IsAlive(rect) || !IsAlive(rect->get_gameObject()))
        return;
    LayoutBorrowedList borrowed;
    KorvaEngine::RectTransform* root = rect;
    KorvaEngine::RectTransform* parent = LayoutCalls::AsRect(rect->get_parent());
    // The climb needs an unbroken chain of parents with an active container. If A and B are
    // containers and the rectangle lies in B inside A, the root becomes A. If B has no active
    // container, the climb stops below B and A is not considered.
    while (parent != nullptr && IsAlive(parent->get_gameObject()))
    {
        LayoutCalls::FillImplementations(parent, s_LayoutClasses.container, borrowed.list);
        bool activeContainer = false;
        for (int32_t i = 0; i < borrowed.list->_size && !activeContainer; ++i)
        {
            VelmirObject* component = UiListItem(borrowed.list, i);
            // Stricter than CountsAsActive: a container that is not a Behaviour does not extend
            // the chain here.
            activeContainer =
                component != nullptr &&
                VelmirClassIsSubclassOf(VelmirObjectGetClass(component), KorvaEngine::GetCoreModuleClasses().behaviour, false) &&
                static_cast<KorvaEngine::Behaviour*>(component)->get_isActiveAndEnabled();
        }
        if (!activeContainer)
            break;
        root = parent;
        parent = LayoutCalls::AsRect(parent->get_parent());
    }
    // A root other than the rectangle means that a container was found, so a rebuild is due.
    // Otherwise the rectangle matters only if it arranges something itself; a lone rectangle
    // without arrangers queues no task. The borrowed list is passed on as scratch space, as its
    // contents are no longer needed.
    if (root != rect || HasActiveArranger(rect, borrowed.list))
        QueueRoot(root);
}

// Containers count too, because their interface extends the arranger interface. The scratch list
// is overwritten and left empty, except when a dead rectangle causes an early return before it is
// touched.
bool LayoutRebuildTask::HasActiveArranger(KorvaEngine::RectTransform* rect, VelmirList* scratch)
{
    if (!IsAlive(rect) || !IsAlive(rect->get_gameObject()))
        return false;
    LayoutCalls::FillImplementations(rect, s_LayoutClasses.arranger, scratch);
    bool found = false;
    for (int32_t i = 0; i < scratch->_size && !found; ++i)
    {
        VelmirObject* component = UiListItem(scratch, i);
        found = component != nullptr &&
                VelmirClassIsSubclassOf(VelmirObjectGetClass(component), KorvaEngine::GetCoreModuleClasses().behaviour, false) &&
                static_cast<KorvaEngine::Behaviour*>(component)->get_isActiveAndEnabled();
    }
    UiListClear(scratch);
    return found;
}

void LayoutRebuildTask::QueueRoot(KorvaEngine::RectTransform* root)
{
    if (!IsAlive(root))
        return;
    auto* pool = static_cast<ObjectPool*>(Pool());
    auto* task = static_cast<LayoutRebuildTask*>(pool->Get());
    // Attached before registration, since comparing tasks relies on the hash that Attach stores.
    task->Attach(root);
    // An accepted task returns to the pool in LayoutRebuildFinished. A declined one gets no such
    // call from the registry, so it is returned here.
    if (!CanvasRebuildRegistry::TryRegisterForLayoutRebuild(task))
        pool->Release(task);
}

void LayoutRebuildTask::RebuildNow(KorvaEngine::RectTransform* root)
{
    // A missing root is the caller's error, raised before a task leaves the pool so that none is lost; a destroyed
    // one has nothing to walk.
    NullCheck(root);
    if (!IsAlive(root))
        return;
    auto* pool = static_cast<ObjectPool*>(Pool());
    // Runs within the call and bypasses the canvas registry, so the task goes back to the pool at
    // the end and not through LayoutRebuildFinished.
    auto* task = static_cast<LayoutRebuildTask*>(pool->Get());
    task->Attach(root);
    // Rebuild reacts to the layout pass alone; with another pass value this call would do nothing.
    task->Rebuild(kRebuildPassLayout);
    pool->Release(task);
}

void LayoutRebuildTask::DropInactiveBehaviours(VelmirList* components)
{
    // Backwards for the same reason as in FillImplementations: removing an item must not move one
    // that is still to be checked.
    for (int32_t i = components->_size - 1; i >= 0; --i)
        if (!LayoutCalls::CountsAsActive(UiListItem(components, i)))
            UiListRemoveAt(components, i);
}

// Visits children before their parent, so that a container adds up sizes its children have already
// computed. The action runs on the active size sources of each rectangle reached.
void LayoutRebuildTask::GatherSizes(KorvaEngine::RectTransform* rect, ComponentAction action)
{
    if (!IsAlive(rect))
        return;
    LayoutBorrowedList borrowed;
    LayoutCalls::FillImplementations(rect, s_LayoutClasses.sizeSource, borrowed.list);
    DropInactiveBehaviours(borrowed.list);
    // A rectangle with neither an active size source nor a container ends the walk for its whole
    // branch. A disabled container is enough to continue, as the helper ignores the enabled state,
    // so size sources below it are still refreshed.
    if (borrowed.list->_size == 0)
    {
        LayoutBorrowedList scratch;
        if (!LayoutHasAnyContainer(rect, scratch.list))
            return;
    }
    const int32_t children = rect->get_childCount();
    // A child that is not a RectTransform arrives as null and returns at once.
    for (int32_t i = 0; i < children; ++i)
        GatherSizes(LayoutCalls::AsRect(rect->GetChild(i)), action);
    for (int32_t i = 0; i < borrowed.list->_size; ++i)
        action(UiListItem(borrowed.list, i));
}

// Works from the top down, the reverse of GatherSizes: a parent must set the size of its children
// before they can divide that space among their own. A branch ends at the first rectangle without
// an active arranger, and arrangers deeper down are not reached from here.
void LayoutRebuildTask::ApplyArrangement(KorvaEngine::RectTransform* rect, ComponentAction action)
{
    if (!IsAlive(rect))
        return;
    LayoutBorrowedList borrowed;
    LayoutCalls::FillImplementations(rect, s_LayoutClasses.arranger, borrowed.list);
    DropInactiveBehaviours(borrowed.list);
    if (borrowed.list->_size == 0)
        return;
    // Arrangers that size their own rectangle go first, so that those placing children in the
    // second loop work with its final size.
    for (int32_t i = 0; i < borrowed.list->_size; ++i)
        if (LayoutCalls::IsSelfArranger(UiListItem(borrowed.list, i)))
            action(UiListItem(borrowed.list, i));
    for (int32_t i = 0; i < borrowed.list->_size; ++i)
        if (!LayoutCalls::IsSelfArranger(UiListItem(borrowed.list, i)))
            action(UiListItem(borrowed.list, i));
    // Counted after the actions have run, so the walk uses the number of children that exists once
    // this rectangle is arranged.
    const int32_t children = rect->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        ApplyArrangement(LayoutCalls::AsRect(rect->GetChild(i)), action);
}

// Stores the hash next to the target, so comparisons need not call into the target later, when it
// may have been destroyed. A null root gives hash 0.
void LayoutRebuildTask::Attach(KorvaEngine::RectTransform* root)
{
    m_Target = root;
    m_TargetHash = root != nullptr ? root->GetHashCode() : 0;
}

// Clears the reference so that an idle task in the pool does not keep a rectangle reachable for
// the collector.
void LayoutRebuildTask::Detach()
{
    m_Target = nullptr;
    m_TargetHash = 0;
}

void LayoutRebuildTask::Rebuild(int32_t pass)
{
    if (pass == kRebuildPassLayout)
        LayoutRunFourWalks(m_Target);
}

KorvaEngine::Transform* LayoutRebuildTask::GetTransform()
{
    return m_Target;
}

// After this the task may be handed out for another root, so the caller must not use it again.
void LayoutRebuildTask::LayoutRebuildFinished()
{
    static_cast<ObjectPool*>(Pool())->Release(this);
}

// Also true for a detached task, whose target is null.
bool LayoutRebuildTask::IsDestroyed()
{
    return !IsAlive(m_Target);
}

// Compares the other object's hash code with the stored target hash, so tasks can be matched by
// the rectangle they serve and not by their own identity. Null is unequal.
bool LayoutRebuildTask::Equals(VelmirObject* other)
{
    if (other == nullptr)
        return false;
    // Looked up once on the base object class; calling it on the other object uses that object's
    // own override.
    static const VelmirMethod* s_HashCode = FindUiMethod(VelmirGetCorlibClass(kVelmirCorlibObject), "GetHashCode", 0);
    return CallManagedValue<int32_t>(s_HashCode, other) == m_TargetHash;
}

// A null or destroyed target is written as the word null, giving "(Layout Rebuild Task for) null",
// so the text can be requested even for a detached task.
VelmirString* LayoutRebuildTask::ToString()
{
    const std::string target = IsAlive(m_Target) ? VelmirStringToUTF8(m_Target->ToString()) : std::string("null");
    return NewUiText(kLayoutTaskTextPrefix + target);
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUILayoutInterfaces(VelmirImage* image)
{
    UILayoutClasses& l = s_LayoutClasses;
    // Starts from empty tables and no pool, so that pointers from an earlier domain cannot survive
    // into this one.
    l = UILayoutClasses{};
    s_LayoutTaskPool = nullptr;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const auto addInterface = [image](const char* name)
    { return VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = name, .kind = kVelmirClassKindInterface}); };
    l.sizeSource = addInterface("ILayoutSizeSource");
    VelmirClassBuilder sizeSourceBuilder(l.sizeSource);
    sizeSourceBuilder.AbstractMethod("ComputeWidthInputs", voidType, {})
        .AbstractMethod("ComputeHeightInputs", voidType, {})
        .AbstractMethod("get_minimumWidth", floatType, {})
        .AbstractMethod("get_idealWidth", floatType, {})
        .AbstractMethod("get_stretchWidth", floatType, {})
        .AbstractMethod("get_minimumHeight", floatType, {})
        .AbstractMethod("get_idealHeight", floatType, {})
        .AbstractMethod("get_stretchHeight", floatType, {})
        .AbstractMethod("get_sourcePriority", intType, {});
    // The properties refer to the getters by name and are therefore added after them.
    AddUiProperties(sizeSourceBuilder, kSizeSourceProperties);
    l.exemption = addInterface("ILayoutExemption");
    VelmirClassBuilder(l.exemption)
        .AbstractMethod("get_excludeFromLayout", boolType, {})
        .Property("excludeFromLayout", "get_excludeFromLayout", nullptr);
    l.arranger = addInterface("ILayoutArranger");
    VelmirClassBuilder(l.arranger).AbstractMethod("ArrangeWidths", voidType, {}).AbstractMethod("ArrangeHeights", voidType, {});
    l.container = addInterface("ILayoutContainer");
    // Both the container and the self-arranger interface extend the arranger interface. Searching
    // for arrangers thus finds both kinds, and ApplyArrangement can separate them with
    // IsSelfArranger.
    VelmirClassBuilder(l.container).Implements(l.arranger);
    l.selfArranger = addInterface("ILayoutSelfArranger");
    VelmirClassBuilder(l.selfArranger).Implements(l.arranger);

    LayoutMethods& m = s_LayoutMethods;
    // The lookups come after the interfaces have received their methods; earlier they would find
    // nothing.
    m = LayoutMethods{};
    m.computeWidthInputs = FindUiMethod(l.sizeSource, "ComputeWidthInputs", 0);
    m.computeHeightInputs = FindUiMethod(l.sizeSource, "ComputeHeightInputs", 0);
    // Must match the order of LayoutProperty. For example, slot 4 receives get_idealHeight, the
    // slot that LayoutCalls::IdealHeight reads.
    const char* const sizeNames[6] = {"get_minimumWidth",  "get_idealWidth",  "get_stretchWidth",
                                      "get_minimumHeight", "get_idealHeight", "get_stretchHeight"};
    for (int i = 0; i < 6; ++i)
        m.sizes[i] = FindUiMethod(l.sizeSource, sizeNames[i], 0);
    m.sourcePriority = FindUiMethod(l.sizeSource, "get_sourcePriority", 0);
    m.excludeFromLayout = FindUiMethod(l.exemption, "get_excludeFromLayout", 0);
    m.arrangeWidths = FindUiMethod(l.arranger, "ArrangeWidths", 0);
    m.arrangeHeights = FindUiMethod(l.arranger, "ArrangeHeights", 0);
}

// Second half of the registration. It needs the interfaces from RegisterUILayoutInterfaces and the
// UI table entries for the component base, object pool, rebuild pass and canvas element.
void RegisterUILayoutClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = s_LayoutClasses;
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    // Accessors are virtual because the getters of LayoutElement implement methods of the size
    // source and exemption interfaces.
    constexpr uint32_t kAccessor = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;

    l.layoutElement = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "LayoutElement", .parent = u.uiComponentBase, .size = sizeof(LayoutElement)});
    using E = LayoutElement;
    // The getter names and signatures must equal those of the two interfaces listed at the end,
    // since that is how they are matched. An Attribute entry belongs to the field before it, so
    // the pairs have to stay together.
    VelmirClassBuilder(l.layoutElement)
        .Field("m_ExcludeFromLayout", boolType, &E::m_ExcludeFromLayout, kStored)
        .Attribute(c.serializeField)
        .Field("m_MinimumWidth", floatType, &E::m_MinimumWidth, kStored)
        .Attribute(c.serializeField)
        .Field("m_MinimumHeight", floatType, &E::m_MinimumHeight, kStored)
        .Attribute(c.serializeField)
        .Field("m_IdealWidth", floatType, &E::m_IdealWidth, kStored)
        .Attribute(c.serializeField)
        .Field("m_IdealHeight", floatType, &E::m_IdealHeight, kStored)
        .Attribute(c.serializeField)
        .Field("m_StretchWidth", floatType, &E::m_StretchWidth, kStored)
        .Attribute(c.serializeField)
        .Field("m_StretchHeight", floatType, &E::m_StretchHeight, kStored)
        .Attribute(c.serializeField)
        .Field("m_SourcePriority", intType, &E::m_SourcePriority, kStored)
        .Attribute(c.serializeField)
        .Method<&E::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&E::get_excludeFromLayout>("get_excludeFromLayout", boolType, {}, kAccessor)
        .Method<&E::set_excludeFromLayout>("set_excludeFromLayout", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&E::get_minimumWidth>("get_minimumWidth", floatType, {}, kAccessor)
        .Method<&E::set_minimumWidth>("set_minimumWidth", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_minimumHeight>("get_minimumHeight", floatType, {}, kAccessor)
        .Method<&E::set_minimumHeight>("set_minimumHeight", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_idealWidth>("get_idealWidth", floatType, {}, kAccessor)
        .Method<&E::set_idealWidth>("set_idealWidth", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_idealHeight>("get_idealHeight", floatType, {}, kAccessor)
        .Method<&E::set_idealHeight>("set_idealHeight", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_stretchWidth>("get_stretchWidth", floatType, {}, kAccessor)
        .Method<&E::set_stretchWidth>("set_stretchWidth", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_stretchHeight>("get_stretchHeight", floatType, {}, kAccessor)
        .Method<&E::set_stretchHeight>("set_stretchHeight", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&E::get_sourcePriority>("get_sourcePriority", intType, {}, kAccessor)
        .Method<&E::set_sourcePriority>("set_sourcePriority", voidType, {{intType, "value"}}, kAccessor)
        .Method<&E::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .Method<&E::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .Method<&E::MarkForRelayout>("MarkForRelayout", voidType, {}, kProtectedVirtual)
        .Method<&E::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&E::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&E::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", voidType, {}, kProtectedVirtual)
        .Method<&E::OnTransformParentChanged>("OnTransformParentChanged", voidType, {}, kProtectedVirtual)
        .Method<&E::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Property("excludeFromLayout", "get_excludeFromLayout", "set_excludeFromLayout")
        .Property("minimumWidth", "get_minimumWidth", "set_minimumWidth")
        .Property("minimumHeight", "get_minimumHeight", "set_minimumHeight")
        .Property("idealWidth", "get_idealWidth", "set_idealWidth")
        .Property("idealHeight", "get_idealHeight", "set_idealHeight")
        .Property("stretchWidth", "get_stretchWidth", "set_stretchWidth")
        .Property("stretchHeight", "get_stretchHeight", "set_stretchHeight")
        .Property("sourcePriority", "get_sourcePriority", "set_sourcePriority")
        .Implements(l.sizeSource)
        .Implements(l.exemption)
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kLayoutElementMenuPath, kLayoutElementMenuOrder>);

    // Abstract and sealed together is how the metadata marks a static class. It has no instances
    // and hence no fields, so the plain object size is enough.
    l.layoutQuery = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "LayoutQuery",
                .size = sizeof(VelmirObject),
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using Q = LayoutQuery;
    VelmirClassBuilder(l.layoutQuery)
        .Method<&Q::MinimumSize>("MinimumSize", floatType, {{rectType, "rect"}, {intType, "axis"}}, kStatic)
        .Method<&Q::IdealSize>("IdealSize", floatType, {{rectType, "rect"}, {intType, "axis"}}, kStatic)
        .Method<&Q::StretchSize>("StretchSize", floatType, {{rectType, "rect"}, {intType, "axis"}}, kStatic)
        .Method<&Q::MinimumWidth>("MinimumWidth", floatType, {{rectType, "rect"}}, kStatic)
        .Method<&Q::MinimumHeight>("MinimumHeight", floatType, {{rectType, "rect"}}, kStatic)
        .Method<&Q::IdealWidth>("IdealWidth", floatType, {{rectType, "rect"}}, kStatic)
        .Method<&Q::IdealHeight>("IdealHeight", floatType, {{rectType, "rect"}}, kStatic)
        .Method<&Q::StretchWidth>("StretchWidth", floatType, {{rectType, "rect"}}, kStatic)
        .Method<&Q::StretchHeight>("StretchHeight", floatType, {{rectType, "rect"}}, kStatic);

    l.rebuildTask =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "LayoutRebuildTask", .size = sizeof(LayoutRebuildTask)});
    using T = LayoutRebuildTask;
    // Virtual so that these methods can fill the slots of the canvas element interface, final so
    // that a derived class cannot replace them.
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                         kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
    // The static field is bound to the address of the native pool variable, so both sides see the
    // same pool and clearing it natively clears it for managed code. Equals, GetHashCode and
    // ToString are registered as overrides, which lets calls made through the base object class
    // reach them.
    VelmirClassBuilder(l.rebuildTask)
        .Field("m_Target", rectType, &T::m_Target, kVelmirFieldAttributePrivate)
        .Field("m_TargetHash", intType, &T::m_TargetHash, kVelmirFieldAttributePrivate)
        .StaticField("s_TaskPool", VelmirClassGetType(u.objectPool), &s_LayoutTaskPool, kCoreStaticField)
        .Method<&T::RequestRebuild>("RequestRebuild", voidType, {{rectType, "rect"}}, kStatic)
        .Method<&T::RebuildNow>("RebuildNow", voidType, {{rectType, "root"}}, kStatic)
        .Method<&T::OnDrivenPropertiesReapply>("OnDrivenPropertiesReapply", voidType, {{rectType, "rect"}},
                                               kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&T::Rebuild>("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "executing"}}, kImplementation)
        .Method<&T::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kImplementation)
        .Method<&T::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kImplementation)
        .Method<&T::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kImplementation)
        .Method<&T::IsDestroyed>("IsDestroyed", boolType, {}, kImplementation)
        .Method<&T::Equals>("Equals", boolType, {{objectType, "obj"}}, kCoreOverride)
        .Method<&T::GetHashCode>("GetHashCode", intType, {}, kCoreOverride)
        .Method<&T::ToString>("ToString", stringType, {}, kCoreOverride)
        .Implements(u.canvasElement);
}
} // namespace KorvaUI
