// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Lays out immediate-mode GUI content: it measures a tree of entries and groups, then assigns
// rectangles, width completely before height. On a Layout event GUILayoutUtility starts a fresh
// tree for an id, and PerformLayout or LayoutToScreen sweeps it; on other events the tree kept for
// that id is taken up again with the rectangles it already has. Groups ask their children for
// sizes on the way up and hand out positions on the way down, with one set of helpers written for
// both axes. The classes and the id dictionaries must be registered, and the statics reset, before
// a layout can begin.
enum class LayoutEntryKind
{
    Entry,
    Group,
    Scroll,
};

// The methods of Dictionary<int, LayoutStateCache> the state selection calls.
struct LayoutStoreMethods
{
    // RegisterIMGUILayoutClasses fills these once, so SelectIDList does not search for methods by
    // name on every GUI event.
    VelmirClass* dictionary = nullptr;
    const VelmirMethod* constructor = nullptr;
    const VelmirMethod* tryGetValue = nullptr;
    const VelmirMethod* add = nullptr;
};
// ResetIMGUILayoutStatics reads the constructor from here, so registration has to run before the
// reset.
LayoutStoreMethods s_LayoutStore;
VelmirClass* s_LayoutEntryList = nullptr;
VelmirClass* s_LayoutGroupList = nullptr;

// Decides by exact class pointer, which takes the place of a C++ virtual call for these runtime
// objects. A class that is neither of the two group classes counts as a plain entry, so a new
// group class must be added here and to the switches below.
LayoutEntryKind LayoutKindOf(const GUILayoutEntry* entry)
{
    const IMGUIModuleClasses& m = GetIMGUIModuleClasses();
    const VelmirClass* klass = VelmirObjectGetClass(entry);
    if (klass == m.guiScrollGroup)
        return LayoutEntryKind::Scroll;
    if (klass == m.guiLayoutGroup)
        return LayoutEntryKind::Group;
    return LayoutEntryKind::Entry;
}

bool LayoutIsGroup(const GUILayoutEntry* entry)
{
    return LayoutKindOf(entry) != LayoutEntryKind::Entry;
}

// Matches on name and parameter count but not on parameter types, so of two overloads with equal
// counts the first one enumerated is taken. Gives null when nothing matches.
const VelmirMethod* LayoutFindMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            return method;
    return nullptr;
}

// The runtime hands back an exception through the out argument instead of raising it. Raising it
// again here means that callers can use the result without a check of their own.
VelmirObject* LayoutInvoke(const VelmirMethod* method, VelmirObject* self, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, self, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

VelmirList* LayoutNewList(VelmirClass* listClass)
{
    return VelmirListNew(listClass, 0);
}

// Empties the list but keeps its array, so the next pass can refill it without growing. Used slots
// are zeroed so that the old groups are no longer referenced from there, and the version goes up
// as for any other change to the list.
void LayoutListClear(VelmirList* list)
{
    NullCheck(list);
    // An empty list may have no slot 0 to take the address of.
    if (list->_size > 0)
        std::memset(VelmirArrayAddressAt(list->_items, sizeof(VelmirObject*), 0), 0,
                    static_cast<size_t>(list->_size) * sizeof(VelmirObject*));
    list->_size = 0;
    ++list->_version;
}

void LayoutListAdd(VelmirList* list, VelmirObject* item)
{
    // The runtime's add takes the address of the element, which for a reference is the address of
    // the pointer.
    VelmirListAdd(NullCheck(list), &item);
}

// A space is recognised by sharing the one space style object, not by its values. Until
// get_spaceStyle has made that object nothing is a space; without the null test an entry lacking a
// style would match.
bool LayoutIsSpace(const GUILayoutEntry* child)
{
    return GUILayoutUtility::s_SpaceStyle != nullptr && child->m_Style == GUILayoutUtility::s_SpaceStyle;
}

// Compares identity: a separate style whose values equal those of the none style still counts as a
// style, and so brings its padding into the layout.
bool LayoutStyleIsNone(const GUIStyle* style)
{
    return style == GUIStyle::get_none();
}

std::string LayoutIndent()
{
    // A negative level is clamped first, since converted to size_t it would ask for a huge string.
    return std::string(static_cast<size_t>(std::max(GUILayoutEntry::indentLevel, 0)), ' ');
}

std::string LayoutFloatText(float value)
{
    return StringFormatter::FormatText("{0}", {value});
}

// The arguments of one axis: which of the entry's values a sweep reads and writes, so that each distribution
// is written once for both axes.
struct LayoutAxis
{
    float GUILayoutEntry::*min;
    float GUILayoutEntry::*max;
    int32_t GUILayoutEntry::*stretch;
    float GUILayoutGroup::*childMin;
    float GUILayoutGroup::*childMax;
    int32_t GUILayoutGroup::*stretchCount;
    // Points at the dispatching SetHorizontal or SetVertical, so placing a nested group also
    // places that group's children.
    void (GUILayoutEntry::*place)(float, float);
    void (GUILayoutEntry::*basePlace)(float, float);
    int32_t (RectOffset::*lead)();  // left or top
    int32_t (RectOffset::*trail)(); // right or bottom
    int32_t (RectOffset::*both)();  // horizontal or vertical
};

// Both tables list their members in the field order of LayoutAxis. Many of those members share a
// type, so a swapped pair would compile and silently lay out with the wrong value.
const LayoutAxis kLayoutAxisX{&GUILayoutEntry::minWidth,      &GUILayoutEntry::maxWidth,           &GUILayoutEntry::stretchWidth,
                              &GUILayoutGroup::childMinWidth, &GUILayoutGroup::childMaxWidth,      &GUILayoutGroup::stretchCountX,
                              &GUILayoutEntry::SetHorizontal, &GUILayoutEntry::EntrySetHorizontal, &RectOffset::get_left,
                              &RectOffset::get_right,         &RectOffset::get_horizontal};
const LayoutAxis kLayoutAxisY{&GUILayoutEntry::minHeight,      &GUILayoutEntry::maxHeight,        &GUILayoutEntry::stretchHeight,
                              &GUILayoutGroup::childMinHeight, &GUILayoutGroup::childMaxHeight,   &GUILayoutGroup::stretchCountY,
                              &GUILayoutEntry::SetVertical,    &GUILayoutEntry::EntrySetVertical, &RectOffset::get_top,
                              &RectOffset::get_bottom,         &RectOffset::get_vertical};

// Sizes along the group's own direction: each child's extent plus spacing plus the larger facing margin.
// Returns the lead margin of the first child and the trail margin of the last non-space child.
void LayoutSumChildren(GUILayoutGroup* group, const LayoutAxis& axis, void (GUILayoutEntry::*calc)(), int32_t& leadMin,
                       int32_t& trailMin)
{
    // The trail margin of the last non-space child so far. Facing margins overlap instead of
    // adding up, so the gap is the larger of the two.
    int32_t last = 0;
    bool first = true;
    const int32_t count = group->ChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = group->Child(i);
        (child->*calc)();
        // Read after the child's own calculation, because an unstyled nested group rewrites its
        // margin while it measures itself.
        RectOffset* m = child->get_margin();
        if (!LayoutIsSpace(child))
        {
            // Widths 50 and 30 with spacing 4, the first child's trail margin 6 and the second's
            // lead margin 3: the first adds 54, the second 30 + 4 + 6 = 40. Taking one spacing off
            // after the loop leaves 90, which is 50 + 4 + 6 + 30. The outer margins are not in the
            // sum; they go back to the caller.
            const int32_t gap = first ? 0 : std::max(last, (m->*axis.lead)());
            group->*axis.childMin += child->*axis.min + group->spacing + static_cast<float>(gap);
            group->*axis.childMax += child->*axis.max + group->spacing + static_cast<float>(gap);
            last = (m->*axis.trail)();
            first = false;
        }
        else
        {
            // A space adds its bare extent and leaves the remembered margin alone, so the margins
            // of its two neighbours still meet as if it were not there.
            group->*axis.childMin += child->*axis.min;
            group->*axis.childMax += child->*axis.max;
        }
        group->*axis.stretchCount += child->*axis.stretch;
    }
    // The loop added one spacing per non-space child, but spacing belongs between children, so one
    // is taken off.
    group->*axis.childMin -= group->spacing;
    group->*axis.childMax -= group->spacing;
    leadMin = count > 0 ? (group->Child(0)->get_margin()->*axis.lead)() : 0;
    trailMin = last;
}

// Sizes across the group's direction: the widest child; the smallest facing margins of the non-space children.
void LayoutSpanChildren(GUILayoutGroup* group, const LayoutAxis& axis, void (GUILayoutEntry::*calc)(), bool addMargins,
                        int32_t& leadMin, int32_t& trailMin)
{
    // Until a non-space child is met the two margins keep what the caller passed in, which is 0 in
    // both callers.
    bool first = true;
    const int32_t count = group->ChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = group->Child(i);
        (child->*calc)();
        RectOffset* m = child->get_margin();
        if (!LayoutIsSpace(child))
        {
            const int32_t lead = (m->*axis.lead)();
            const int32_t trail = (m->*axis.trail)();
            // The first child sets the margins outright. Starting from the caller's 0 with a plain
            // minimum would hold them at 0 for good.
            leadMin = first ? lead : std::min(lead, leadMin);
            trailMin = first ? trail : std::min(trail, trailMin);
            first = false;
            // Widths 100 and 90 with margins 4 + 4 and 10 + 10 need 108 and 110, so 110 decides.
            // Taking off the smallest margins, 4 and 4, after the loop leaves 102 as the group's
            // own width, with those 8 left to become its margin or padding.
            const float extra = addMargins ? static_cast<float>((m->*axis.both)()) : 0.0f;
            group->*axis.childMin = std::max(child->*axis.min + extra, group->*axis.childMin);
            group->*axis.childMax = std::max(child->*axis.max + extra, group->*axis.childMax);
        }
        // Spaces count for stretch although their extent across the group is ignored.
        group->*axis.stretchCount += child->*axis.stretch;
    }
    if (addMargins)
    {
        group->*axis.childMin -= static_cast<float>(leadMin + trailMin);
        group->*axis.childMax -= static_cast<float>(leadMin + trailMin);
    }
}

// Steps 5 to 9 of a group's size sweep: paddings (or margins kept aside), minimum, maximum and stretch.
void LayoutFinishSize(GUILayoutGroup* group, const LayoutAxis& axis, bool crossOptionGiven, int32_t leadMin, int32_t trailMin,
                      bool styleStretch, float styleFixed, bool horizontal)
{
    GUIStyle* style = group->m_Style;
    float lead = 0.0f;
    float trail = 0.0f;
    // With a style, or with a size option on the other axis, the room at the edges lies inside the
    // group: the larger of padding and child margin. Otherwise lead and trail stay 0 and the
    // children's margins become the group's own margin, so that a parent can overlap them with a
    // neighbour's. LayoutSpan undoes this shift when it places the children.
    if (!LayoutStyleIsNone(style) || crossOptionGiven)
    {
        RectOffset* padding = style->get_padding();
        lead = static_cast<float>(std::max((padding->*axis.lead)(), leadMin));
        trail = static_cast<float>(std::max((padding->*axis.trail)(), trailMin));
    }
    else if (horizontal)
    {
        group->layoutMargin->set_left(leadMin);
        group->layoutMargin->set_right(trailMin);
    }
    else
    {
        group->layoutMargin->set_top(leadMin);
        group->layoutMargin->set_bottom(trailMin);
    }
    // A minimum given by an option is kept when it is the larger; content can raise it but not
    // lower it.
    group->*axis.min = std::max(group->*axis.min, group->*axis.childMin + lead + trail);
    // A maximum of 0 stands for "none given". The maximum then comes from the children, and the
    // group stretches by their weights, plus one if its style stretches, on top of the weight it
    // already had. The sweep itself usually leaves a nonzero maximum, so a second sweep over the
    // same group takes the other branch and drops the stretch.
    if (group->*axis.max == 0.0f)
    {
        group->*axis.stretch += group->*axis.stretchCount + (styleStretch ? 1 : 0);
        group->*axis.max = group->*axis.childMax + lead + trail;
    }
    else
    {
        group->*axis.stretch = 0;
    }
    // The minimum wins over a smaller maximum, which keeps the range valid for the clamps that use
    // it later.
    group->*axis.max = std::max(group->*axis.max, group->*axis.min);
    // A fixed size in the style comes last and therefore overrides both the content and the
    // options.
    if (styleFixed != 0.0f)
    {
        group->*axis.min = styleFixed;
        group->*axis.max = styleFixed;
        group->*axis.stretch = 0;
    }
}

// Places the children one after another along the axis, between minimum and maximum by one common factor and
// the surplus above the maxima by stretch weight.
void LayoutDistribute(GUILayoutGroup* group, const LayoutAxis& axis, float position, float extent)
{
    const int32_t count = group->ChildCount();
    // A styled group insets its children by the larger of its padding and the outer child's facing
    // margin, as its size calculation did. An unstyled one needs no inset here, since those
    // margins were moved outside it.
    if (!LayoutStyleIsNone(group->m_Style))
    {
        RectOffset* padding = group->m_Style->get_padding();
        int32_t lead = (padding->*axis.lead)();
        int32_t trail = (padding->*axis.trail)();
        if (count > 0)
        {
            lead = std::max(lead, (group->Child(0)->get_margin()->*axis.lead)());
            trail = std::max(trail, (group->Child(count - 1)->get_margin()->*axis.trail)());
        }
        position += static_cast<float>(lead);
        extent -= static_cast<float>(lead + trail);
    }
    extent -= group->spacing * static_cast<float>(count - 1);
    const float childMin = group->*axis.childMin;
    const float childMax = group->*axis.childMax;
    // Two children of 50 to 100 without spacing or margins sum to 100 and 200. An extent of 150
    // gives t = 0.5, so both get 75. Below 100, t stays 0 and the children keep their minimum and
    // run past the end. When both sums are equal the division is skipped and the minimum is used.
    const float t = childMin != childMax ? Mathf::Clamp((extent - childMin) / (childMax - childMin), 0.0f, 1.0f) : 0.0f;
    const int32_t stretchCount = group->*axis.stretchCount;
    // With the same two children and an extent of 260, t is 1 and 60 is left over. If just one of
    // them has stretch weight 1, it gets 160 and the other stays at 100. Without any weight the
    // surplus remains empty at the end.
    const float extra = extent > childMax && stretchCount >= 1 ? (extent - childMax) / static_cast<float>(stretchCount) : 0.0f;
    int32_t last = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = group->Child(i);
        float size = Mathf::Lerp(child->*axis.min, child->*axis.max, t);
        if (!LayoutIsSpace(child))
        {
            RectOffset* m = child->get_margin();
            // The first non-space child gets no lead gap, because its margin is either in the
            // inset above or outside the group.
            const int32_t gap = std::max(first ? 0 : (m->*axis.lead)(), last);
            position += static_cast<float>(gap);
            last = (m->*axis.trail)();
            first = false;
        }
        // The surplus per weight is multiplied by the child's weight, so a weight of 2 takes twice
        // the share of a weight of 1.
        size += extra * static_cast<float>(child->*axis.stretch);
        (child->*axis.place)(Mathf::Round(position), Mathf::Round(size));
        // Advances by the unrounded size, so rounding errors do not pile up. Three children of
        // 33.4 start at 0, 33.4 and 66.8 and are placed at 0, 33 and 67.
        position += size + group->spacing;
    }
}

// Gives every child the group's full extent across the axis, less margins or paddings.
void LayoutSpan(GUILayoutGroup* group, const LayoutAxis& axis, float position, float extent)
{
    const int32_t count = group->ChildCount();
    const bool styled = !LayoutStyleIsNone(group->m_Style);
    RectOffset* padding = styled ? group->m_Style->get_padding() : nullptr;
    // Without a style the group's rectangle excludes the margins it took over, so they are added
    // back before each child's own margin comes off. With a group at 20, 102 wide and margins 4
    // and 4, the base is 16 and 110; a child with margins 10 and 10 lands at 26 and is 90 wide.
    const float basePosition = position - static_cast<float>((group->layoutMargin->*axis.lead)());
    const float baseExtent = extent + static_cast<float>((group->layoutMargin->*axis.both)());
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = group->Child(i);
        RectOffset* m = child->get_margin();
        float childPosition = 0.0f;
        float childExtent = 0.0f;
        if (styled)
        {
            // Margin and padding overlap: a margin of 3 inside a padding of 10 gives 10, not 13.
            const int32_t lead = std::max((m->*axis.lead)(), (padding->*axis.lead)());
            childPosition = position + static_cast<float>(lead);
            childExtent =
                extent - static_cast<float>(std::max((m->*axis.trail)(), (padding->*axis.trail)())) - static_cast<float>(lead);
        }
        else
        {
            childPosition = basePosition + static_cast<float>((m->*axis.lead)());
            childExtent = baseExtent - static_cast<float>((m->*axis.both)());
        }
        // A child with no stretch is held within its own range. One with any stretch weight takes
        // the full extent, even beyond its maximum.
        if (child->*axis.stretch == 0)
            childExtent = Mathf::Clamp(childExtent, child->*axis.min, child->*axis.max);
        (child->*axis.place)(childPosition, childExtent);
    }
}

// A scroll view needs little room of its own, since what it shows scrolls: the size it was given before the
// sweep, else at most 32; a given maximum also ends its stretching.
void LayoutLimitScrollSize(GUIScrollGroup* group, const LayoutAxis& axis, float givenMin, float givenMax)
{
    // Zero means that no size was given. Content of at least 500 then shrinks to a minimum of 32,
    // while content of 20 stays at 20. The maximum is left at the content's size, so the view can
    // still grow when there is room.
    if (givenMin != 0.0f)
        group->*axis.min = givenMin;
    else if (group->*axis.min > 32.0f)
        group->*axis.min = 32.0f;
    if (givenMax != 0.0f)
    {
        group->*axis.max = givenMax;
        group->*axis.stretch = 0;
    }
}

// The size options of one axis: a fixed size ends stretching, a minimum raises the maximum with it, a maximum
// lowers the minimum with it and ends stretching.
void LayoutApplyFixed(GUILayoutEntry* entry, const LayoutAxis& axis, float value)
{
    // Any later size option on the same axis still changes this range, because options are applied
    // in array order.
    entry->*axis.min = entry->*axis.max = value;
    entry->*axis.stretch = 0;
}

void LayoutApplyMinimum(GUILayoutEntry* entry, const LayoutAxis& axis, float value)
{
    // The later option wins a conflict: maximum 100 followed by minimum 150 gives 150 to 150,
    // while the reverse order gives 100 to 100. Stretch stays as it was. On a new group, whose
    // maximum is 0, a minimum of 50 also makes the maximum 50, so LayoutFinishSize then treats a
    // maximum as given.
    entry->*axis.min = value;
    if (entry->*axis.max < value)
        entry->*axis.max = value;
}

void LayoutApplyMaximum(GUILayoutEntry* entry, const LayoutAxis& axis, float value)
{
    entry->*axis.max = value;
    if (entry->*axis.min > value)
        entry->*axis.min = value;
    entry->*axis.stretch = 0;
}

// The object is constructed before it is handed out, so callers can rely on both groups and the
// stack being present.
LayoutStateCache* LayoutNewStateCache()
{
    auto* cache = static_cast<LayoutStateCache*>(VelmirObjectNew(GetIMGUIModuleClasses().layoutStateCache));
    cache->Construct();
    return cache;
}

GUILayoutGroup* LayoutNewGroup()
{
    auto* group = static_cast<GUILayoutGroup*>(VelmirObjectNew(GetIMGUIModuleClasses().guiLayoutGroup));
    group->Construct();
    return group;
}

// Separates the event that builds and measures the tree from those that reuse it.
bool LayoutCurrentEventIsLayout()
{
    return NullCheck(Event::get_current())->get_type() == kGUIEventKindLayout;
}

// Fresh top-level and window groups for the current state and the cache, the stack holding the top level.
void LayoutStartFresh(LayoutStateCache* cache, GUILayoutGroup* topLevel)
{
    // SelectIDList must have run just before: it made the current state share the cache's group
    // stack, so clearing and refilling that stack here changes the cache too. The groups are not
    // shared that way once replaced, which is why they are written to both objects.
    LayoutStateCache* current = GUILayoutUtility::get_currentState();
    cache->topLevel = topLevel;
    current->topLevel = topLevel;
    LayoutListClear(current->groupStack);
    LayoutListAdd(current->groupStack, topLevel);
    // The windows of the previous Layout event are dropped together with their group, so a window
    // that is no longer drawn is not laid out again.
    GUILayoutGroup* windows = LayoutNewGroup();
    cache->windowGroup = windows;
    current->windowGroup = windows;
}

// Copies references, not groups: entries added through the current state end up in the cached
// tree, where later events with the same id find them.
void LayoutTakeCache(const LayoutStateCache* cache)
{
    LayoutStateCache* current = GUILayoutUtility::get_currentState();
    current->topLevel = cache->topLevel;
    current->groupStack = cache->groupStack;
    current->windowGroup = cache->windowGroup;
}

float LayoutScreenPoints(int32_t pixels)
{
    // Converts device pixels to GUI points; 1920 pixels at 2 pixels per point are 960 points.
    return static_cast<float>(pixels) / GUIUtility::get_pixelsPerPoint();
}

void LayoutSweep(GUILayoutGroup* top, float maxWidth, float maxHeight, bool limitToGroup)
{
    // The order is fixed. The group's maximum is known after CalcWidth, and heights depend on
    // placed widths: a scroll group learns in SetHorizontal whether it needs a horizontal bar, and
    // its CalcHeight adds that bar. With the limit on, a group of at most 300 on a 960 screen gets
    // 300; with it off it gets 960.
    top->CalcWidth();
    top->SetHorizontal(0.0f, limitToGroup ? std::min(maxWidth, top->maxWidth) : maxWidth);
    top->CalcHeight();
    top->SetVertical(0.0f, limitToGroup ? std::min(maxHeight, top->maxHeight) : maxHeight);
}
} // namespace

// ---- LayoutOption

LayoutOption* LayoutOption::New(int32_t kind, VelmirObject* value)
{
    auto* option = static_cast<LayoutOption*>(VelmirObjectNew(GetIMGUIModuleClasses().layoutOption));
    option->kind = kind;
    option->value = value;
    return option;
}

// The box can hold an int or a float, and the bits of one make no sense as the other, so the class
// is tested first. A box that is not an Int32 is read as a float with no further test.
float LayoutOption::FloatValue() const
{
    VelmirObject* box = NullCheck(value);
    if (VelmirObjectGetClass(box) == VelmirGetCorlibClass(kVelmirCorlibInt32))
        return static_cast<float>(*static_cast<const int32_t*>(VelmirObjectUnbox(box)));
    return *static_cast<const float*>(VelmirObjectUnbox(box));
}

// The mirror of FloatValue; a float is cut towards zero, so 2.9 becomes 2.
int32_t LayoutOption::IntValue() const
{
    VelmirObject* box = NullCheck(value);
    if (VelmirObjectGetClass(box) == VelmirGetCorlibClass(kVelmirCorlibSingle))
        return static_cast<int32_t>(*static_cast<const float*>(VelmirObjectUnbox(box)));
    return *static_cast<const int32_t*>(VelmirObjectUnbox(box));
}

LayoutOption* LayoutOptions::Width(float width)
{
    // Boxed as a Single, which FloatValue reads back without a conversion.
    return LayoutOption::New(kLayoutOptionFixedWidth, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &width));
}

LayoutOption* LayoutOptions::Height(float height)
{
    return LayoutOption::New(kLayoutOptionFixedHeight, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &height));
}

// ---- GUILayoutEntry

Rect GUILayoutEntry::kDummyRect(0.0f, 0.0f, 1.0f, 1.0f);
// Shared by nested ToString output. GroupText raises it by 4 around its children and lowers it
// again afterwards.
int32_t GUILayoutEntry::indentLevel = 0;

void GUILayoutEntry::Construct(float minW, float maxW, float minH, float maxH, GUIStyle* style)
{
    rect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    minWidth = minW;
    maxWidth = maxW;
    minHeight = minH;
    maxHeight = maxH;
    // Goes through set_style, which for a group ends in GroupApplyStyleSettings. A group's margin
    // object must therefore exist before this constructor runs.
    set_style(style != nullptr ? style : GUIStyle::get_none());
}

// Replaces both stretch weights with those of the style, so it has to come before ApplyOptions, or
// the weights set by options are lost.
void GUILayoutEntry::set_style(GUIStyle* value)
{
    m_Style = value;
    ApplyStyleSettings(value);
}

// A group answers with its own margin object, because measuring can rewrite it. A plain entry
// reads the style's margin at the time of the call.
RectOffset* GUILayoutEntry::get_margin()
{
    if (LayoutIsGroup(this))
        return static_cast<GUILayoutGroup*>(this)->layoutMargin;
    return NullCheck(m_Style)->get_margin();
}

// A plain entry has nothing to compute: its range was set at construction and by its options.
// Groups measure their children and overwrite their own range.
void GUILayoutEntry::CalcWidth()
{
    switch (LayoutKindOf(this))
    {
    case LayoutEntryKind::Scroll:
        static_cast<GUIScrollGroup*>(this)->ScrollCalcWidth();
        break;
    case LayoutEntryKind::Group:
        static_cast<GUILayoutGroup*>(this)->GroupCalcWidth();
        break;
    case LayoutEntryKind::Entry:
        break;
    }
}

void GUILayoutEntry::CalcHeight()
{
    switch (LayoutKindOf(this))
    {
    case LayoutEntryKind::Scroll:
        static_cast<GUIScrollGroup*>(this)->ScrollCalcHeight();
        break;
    case LayoutEntryKind::Group:
        static_cast<GUILayoutGroup*>(this)->GroupCalcHeight();
        break;
    case LayoutEntryKind::Entry:
        break;
    }
}

// Gives the entry its final x and width. The sizing pass for the same axis must come first, as
// groups divide the width by the sums that pass left in them.
void GUILayoutEntry::SetHorizontal(float x, float width)
{
    switch (LayoutKindOf(this))
    {
    case LayoutEntryKind::Scroll:
        static_cast<GUIScrollGroup*>(this)->ScrollSetHorizontal(x, width);
        break;
    case LayoutEntryKind::Group:
        static_cast<GUILayoutGroup*>(this)->GroupSetHorizontal(x, width);
        break;
    case LayoutEntryKind::Entry:
        EntrySetHorizontal(x, width);
        break;
    }
}

void GUILayoutEntry::SetVertical(float y, float height)
{
    switch (LayoutKindOf(this))
    {
    case LayoutEntryKind::Scroll:
        static_cast<GUIScrollGroup*>(this)->ScrollSetVertical(y, height);
        break;
    case LayoutEntryKind::Group:
        static_cast<GUILayoutGroup*>(this)->GroupSetVertical(y, height);
        break;
    case LayoutEntryKind::Entry:
        EntrySetVertical(y, height);
        break;
    }
}

void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style)
{
    if (LayoutIsGroup(this))
        static_cast<GUILayoutGroup*>(this)->GroupApplyStyleSettings(style);
    else
        EntryApplyStyleSettings(style);
}

void GUILayoutEntry::ApplyOptions(VelmirArray* options)
{
    if (LayoutIsGroup(this))
        static_cast<GUILayoutGroup*>(this)->GroupApplyOptions(options);
    else
        EntryApplyOptions(options);
}

VelmirString* GUILayoutEntry::ToString()
{
    const std::string text = LayoutIsGroup(this) ? static_cast<GUILayoutGroup*>(this)->GroupText() : EntryText();
    return VelmirStringNew(text.c_str());
}

void GUILayoutEntry::EntrySetHorizontal(float x, float width)
{
    // Writes just the horizontal half of the rectangle, so the later vertical pass does not
    // disturb it.
    rect.m_XMin = x;
    rect.m_Width = width;
}

void GUILayoutEntry::EntrySetVertical(float y, float height)
{
    rect.m_YMin = y;
    rect.m_Height = height;
}

void GUILayoutEntry::EntryApplyStyleSettings(GUIStyle* style)
{
    NullCheck(style);
    // A fixed width in the style rules out stretching even if the style also asks for it. The
    // weight is 0 or 1 here; an option can set other values later.
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Options run in array order over the range and weights already present, and null means there are
// none. Spacing falls to the default case, as it has meaning for groups alone and
// GroupApplyOptions handles it.
void GUILayoutEntry::EntryApplyOptions(VelmirArray* options)
{
    if (options == nullptr)
        return;
    const uintptr_t count = VelmirArrayGetLength(options);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const LayoutOption* option =
            NullCheck(*static_cast<LayoutOption**>(VelmirArrayAddressAt(options, sizeof(LayoutOption*), i)));
        switch (option->kind)
        {
        case kLayoutOptionFixedWidth:
            LayoutApplyFixed(this, kLayoutAxisX, option->FloatValue());
            break;
        case kLayoutOptionFixedHeight:
            LayoutApplyFixed(this, kLayoutAxisY, option->FloatValue());
            break;
        case kLayoutOptionMinWidth:
            LayoutApplyMinimum(this, kLayoutAxisX, option->FloatValue());
            break;
        case kLayoutOptionMaxWidth:
            LayoutApplyMaximum(this, kLayoutAxisX, option->FloatValue());
            break;
        case kLayoutOptionMinHeight:
            LayoutApplyMinimum(this, kLayoutAxisY, option->FloatValue());
            break;
        case kLayoutOptionMaxHeight:
            LayoutApplyMaximum(this, kLayoutAxisY, option->FloatValue());
            break;
        case kLayoutOptionStretchWidth:
            stretchWidth = option->IntValue();
            break;
        case kLayoutOptionStretchHeight:
            stretchHeight = option->IntValue();
            break;
        default:
            break;
        }
    }
    // Repairs a range that was constructed the wrong way round: 80 to 60 becomes 80 to 80. A
    // maximum of 0 is left alone because it means that none was given.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

std::string GUILayoutEntry::EntryText()
{
    VelmirString* styleName = m_Style != nullptr ? m_Style->get_name() : nullptr;
    // A missing style prints the placeholder text, while a style without a name prints an empty
    // name.
    const std::string name = m_Style != nullptr ? (styleName != nullptr ? VelmirStringToUTF8(styleName) : std::string())
                                                : std::string(GUILayoutTexts::kNoStyle);
    const std::string typeName = VelmirClassGetName(VelmirObjectGetClass(this));
    std::string text = LayoutIndent();
    // The rectangle goes in as edges, not sizes: x 10 with width 30 is passed as 10 and 40.
    text += StringFormatter::FormatText(GUILayoutTexts::kEntry, {name, typeName, rect.m_XMin, rect.m_XMin + rect.m_Width,
                                                                 rect.m_YMin, rect.m_YMin + rect.m_Height});
    text += GUILayoutTexts::kWidthLabel + LayoutFloatText(minWidth) + GUILayoutTexts::kRangeSeparator + LayoutFloatText(maxWidth);
    if (stretchWidth != 0)
        text += GUILayoutTexts::kStretchMark;
    text +=
        GUILayoutTexts::kHeightLabel + LayoutFloatText(minHeight) + GUILayoutTexts::kRangeSeparator + LayoutFloatText(maxHeight);
    if (stretchHeight != 0)
        text += GUILayoutTexts::kStretchMark;
    return text;
}

// ---- GUILayoutGroup

void GUILayoutGroup::Construct()
{
    // The fields first: the base constructor applies the style, which a group copies into its own margin.
    children = LayoutNewList(s_LayoutEntryList);
    isVertical = true;
    resetCoords = false;
    spacing = 0.0f;
    sameSize = true;
    isWindow = false;
    // PerformLayout reads -1 as "not a window" and then fits the group to the screen.
    windowId = -1;
    cursor = 0;
    stretchCountX = 100;
    stretchCountY = 100;
    heightOptionGiven = false;
    widthOptionGiven = false;
    childMinWidth = childMaxWidth = 100.0f;
    childMinHeight = childMaxHeight = 100.0f;
    // Must precede the base constructor, which copies the style's margin into this object. The
    // base call also sets the range to 0, the mark for "no size given".
    layoutMargin = RectOffset::New();
    GUILayoutEntry::Construct(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
}

void GUILayoutGroup::Add(GUILayoutEntry* child)
{
    LayoutListAdd(children, child);
}

int32_t GUILayoutGroup::ChildCount() const
{
    return NullCheck(children)->_size;
}

// Takes the address of the list slot, reads the reference in it and checks that reference too, so
// the sweeps can use a child without a test of their own.
GUILayoutEntry* GUILayoutGroup::Child(int32_t index) const
{
    return NullCheck(*static_cast<GUILayoutEntry**>(VelmirListAddressAt(children, index)));
}

void GUILayoutGroup::GroupCalcWidth()
{
    GUIStyle* style = NullCheck(m_Style);
    // An empty group is as wide as its style's padding, whatever range the options gave. The early
    // return also leaves its stretch weight and margin unchanged.
    if (ChildCount() == 0)
    {
        minWidth = maxWidth = static_cast<float>(style->get_padding()->get_horizontal());
        return;
    }
    // The helpers add onto these totals or take maxima with them, so a repeated calculation would
    // build on old values without the reset.
    childMinWidth = childMaxWidth = 0.0f;
    stretchCountX = 0;
    int32_t leftMin = 0;
    int32_t rightMin = 0;
    if (isVertical)
        LayoutSpanChildren(this, kLayoutAxisX, &GUILayoutEntry::CalcWidth, true, leftMin, rightMin);
    else
        LayoutSumChildren(this, kLayoutAxisX, &GUILayoutEntry::CalcWidth, leftMin, rightMin);
    // The flag for the height options goes in for the width sweep, and GroupCalcHeight passes the
    // one for the width options. It decides whether an unstyled group keeps its children's margins
    // inside.
    LayoutFinishSize(this, kLayoutAxisX, heightOptionGiven, leftMin, rightMin, style->get_stretchWidth(), style->get_fixedWidth(),
                     true);
}

// Mirrors GroupCalcWidth with the directions swapped: heights add up in a vertical group, and the
// tallest child decides in a horizontal one. In the second case the children's margins are left
// out of the comparison.
void GUILayoutGroup::GroupCalcHeight()
{
    GUIStyle* style = NullCheck(m_Style);
    if (ChildCount() == 0)
    {
        minHeight = maxHeight = static_cast<float>(style->get_padding()->get_vertical());
        return;
    }
    childMinHeight = childMaxHeight = 0.0f;
    stretchCountY = 0;
    int32_t topMin = 0;
    int32_t bottomMin = 0;
    if (isVertical)
        LayoutSumChildren(this, kLayoutAxisY, &GUILayoutEntry::CalcHeight, topMin, bottomMin);
    else
        LayoutSpanChildren(this, kLayoutAxisY, &GUILayoutEntry::CalcHeight, false, topMin, bottomMin);
    LayoutFinishSize(this, kLayoutAxisY, widthOptionGiven, topMin, bottomMin, style->get_stretchHeight(),
                     style->get_fixedHeight(), false);
}

void GUILayoutGroup::GroupSetHorizontal(float x, float width)
{
    // The group's own rectangle is stored before the origin changes, so it stays in the parent's
    // coordinates.
    EntrySetHorizontal(x, width);
    // With resetCoords the children are placed relative to the group: in a group at x = 40 they
    // start from 0 instead of 40.
    if (resetCoords)
        x = 0.0f;
    if (isVertical)
        LayoutSpan(this, kLayoutAxisX, x, width);
    else
        LayoutDistribute(this, kLayoutAxisX, x, width);
}

void GUILayoutGroup::GroupSetVertical(float y, float height)
{
    EntrySetVertical(y, height);
    // An empty group has its rectangle by now and no children to place.
    if (ChildCount() == 0)
        return;
    if (resetCoords)
        y = 0.0f;
    if (isVertical)
        LayoutDistribute(this, kLayoutAxisY, y, height);
    else
        LayoutSpan(this, kLayoutAxisY, y, height);
}

void GUILayoutGroup::GroupApplyStyleSettings(GUIStyle* style)
{
    EntryApplyStyleSettings(style);
    RectOffset* margin = style->get_margin();
    // The four numbers are copied instead of sharing the style's object, because LayoutFinishSize
    // rewrites this margin. With a shared object that would change the style for its other users.
    layoutMargin->set_left(margin->get_left());
    layoutMargin->set_right(margin->get_right());
    layoutMargin->set_top(margin->get_top());
    layoutMargin->set_bottom(margin->get_bottom());
}

void GUILayoutGroup::GroupApplyOptions(VelmirArray* options)
{
    if (options == nullptr)
        return;
    // Sizes and weights first, through the same code as for a plain entry. The loop below then
    // records which axes had a size option and picks up the spacing; the stretch options set
    // neither flag.
    EntryApplyOptions(options);
    const uintptr_t count = VelmirArrayGetLength(options);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const LayoutOption* option =
            NullCheck(*static_cast<LayoutOption**>(VelmirArrayAddressAt(options, sizeof(LayoutOption*), i)));
        switch (option->kind)
        {
        case kLayoutOptionFixedWidth:
        case kLayoutOptionMinWidth:
        case kLayoutOptionMaxWidth:
            widthOptionGiven = true;
            break;
        case kLayoutOptionFixedHeight:
        case kLayoutOptionMinHeight:
        case kLayoutOptionMaxHeight:
            heightOptionGiven = true;
            break;
        case kLayoutOptionSpacing:
            // Read as an integer, so a fractional spacing loses its fraction.
            spacing = static_cast<float>(option->IntValue());
            break;
        default:
            break;
        }
    }
}

std::string GUILayoutGroup::GroupText()
{
    std::string text =
        EntryText() + GUILayoutTexts::kChildHeightLabel + LayoutFloatText(childMinHeight) + GUILayoutTexts::kGroupOpen;
    // Raised after the group's own line was built and lowered before the closing text, so both
    // stand at the group's level. With a top group at level 0, its children get 4 spaces and their
    // children 8.
    indentLevel += 4;
    const int32_t count = ChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = Child(i);
        text += (LayoutIsGroup(child) ? static_cast<GUILayoutGroup*>(child)->GroupText() : child->EntryText()) + "\n";
    }
    indentLevel -= 4;
    return text + LayoutIndent() + GUILayoutTexts::kGroupClose;
}

// ---- GUIScrollGroup

void GUIScrollGroup::Construct()
{
    allowHorizontalScroll = true;
    allowVerticalScroll = true;
    GUILayoutGroup::Construct();
}

void GUIScrollGroup::ScrollCalcWidth()
{
    // Holds the range given by options while the content is measured. With scrolling allowed the
    // fields are set to 0 first, so the result is the content's own range, which calcMinWidth and
    // calcMaxWidth keep for placement. The fields then get the small range the parent should see:
    // content of 500 without options is kept as 500 but asks for 32.
    const float rememberedMin = minWidth;
    const float rememberedMax = maxWidth;
    if (allowHorizontalScroll)
        minWidth = maxWidth = 0.0f;
    GroupCalcWidth();
    calcMinWidth = minWidth;
    calcMaxWidth = maxWidth;
    if (allowHorizontalScroll)
        LayoutLimitScrollSize(this, kLayoutAxisX, rememberedMin, rememberedMax);
}

void GUIScrollGroup::ScrollSetHorizontal(float x, float width)
{
    float clientExtent = width;
    // The vertical bar and the margin on its left are taken from the room for the content, not
    // added to the view.
    if (needsVerticalScrollbar)
        clientExtent -=
            NullCheck(verticalScrollbar)->get_fixedWidth() + static_cast<float>(verticalScrollbar->get_margin()->get_left());
    // A width of 300 less a bar of 15 and its margin of 1 leaves 284. Content that needs 500 gets
    // the horizontal bar and is laid out at 500; content that needs 200 is laid out at 284 without
    // one.
    if (allowHorizontalScroll && clientExtent < calcMinWidth)
    {
        needsHorizontalScrollbar = true;
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
        GroupSetHorizontal(x, calcMinWidth);
        // GroupSetHorizontal stored the content's width in the rectangle. The view itself has the
        // width its parent gave it, so this has to come after that call.
        rect.m_Width = width;
        clientWidth = calcMinWidth;
        return;
    }
    needsHorizontalScrollbar = false;
    if (allowHorizontalScroll)
    {
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
    }
    GroupSetHorizontal(x, clientExtent);
    rect.m_Width = width;
    clientWidth = clientExtent;
}

void GUIScrollGroup::ScrollCalcHeight()
{
    const float rememberedMin = minHeight;
    const float rememberedMax = maxHeight;
    if (allowVerticalScroll)
        minHeight = maxHeight = 0.0f;
    GroupCalcHeight();
    calcMinHeight = minHeight;
    calcMaxHeight = maxHeight;
    // The flag comes from ScrollSetHorizontal, so the width must be placed before heights are
    // calculated. The bar is added after the content's height was saved, which keeps calcMinHeight
    // free of it, and before the limit: content of 25 plus a bar of 16 gives 41, which is cut to
    // 32.
    if (needsHorizontalScrollbar)
    {
        const float bar =
            NullCheck(horizontalScrollbar)->get_fixedHeight() + static_cast<float>(horizontalScrollbar->get_margin()->get_top());
        minHeight += bar;
        maxHeight += bar;
    }
    if (allowVerticalScroll)
        LayoutLimitScrollSize(this, kLayoutAxisY, rememberedMin, rememberedMax);
}

void GUIScrollGroup::ScrollSetVertical(float y, float height)
{
    float clientExtent = height;
    if (needsHorizontalScrollbar)
        clientExtent -=
            NullCheck(horizontalScrollbar)->get_fixedHeight() + static_cast<float>(horizontalScrollbar->get_margin()->get_top());
    // The content is too tall for the room left by the horizontal bar, so it is laid out at its
    // full height and scrolls inside the given height.
    if (allowVerticalScroll && clientExtent < calcMinHeight)
    {
        if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
        {
            // The vertical bar takes width from the content: lay the width out again without it.
            clientWidth = rect.m_Width - NullCheck(verticalScrollbar)->get_fixedWidth() -
                          static_cast<float>(verticalScrollbar->get_margin()->get_left());
            // At no less than the content's minimum width, the SetHorizontal below does not find
            // the content too wide, and so does not turn on a horizontal bar.
            if (clientWidth < calcMinWidth)
                clientWidth = calcMinWidth;
            // SetHorizontal overwrites the rectangle with the narrowed width, so the outer one is
            // put back at the end. With 300 outside and a bar of 16, the content is laid out at
            // 284. CalcHeight runs again because a new width can change the heights, and it also
            // refreshes calcMinHeight for the steps below.
            const float outerWidth = rect.m_Width;
            SetHorizontal(rect.m_XMin, clientWidth);
            CalcHeight();
            rect.m_Width = outerWidth;
        }
        // Saved after the possible second calculation, which may have changed them. The content's
        // range is in force while the children are placed, and then the view's limited range
        // returns.
        const float rememberedMin = minHeight;
        const float rememberedMax = maxHeight;
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
        GroupSetVertical(y, calcMinHeight);
        minHeight = rememberedMin;
        maxHeight = rememberedMax;
        // As with the width, the rectangle gets the view's height back while clientHeight keeps
        // the content's.
        rect.m_Height = height;
        clientHeight = calcMinHeight;
        return;
    }
    if (allowVerticalScroll)
    {
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
    }
    GroupSetVertical(y, clientExtent);
    rect.m_Height = height;
    clientHeight = clientExtent;
}

// ---- LayoutStateCache

void LayoutStateCache::Construct()
{
    // A new cache has the same shape as after LayoutStartFresh, with the top level as the one
    // group on the stack, so an event other than Layout can use an id not seen before.
    topLevel = LayoutNewGroup();
    groupStack = LayoutNewList(s_LayoutGroupList);
    windowGroup = LayoutNewGroup();
    LayoutListAdd(groupStack, topLevel);
}

// ---- GUILayoutUtility

VelmirObject* GUILayoutUtility::storedLayouts = nullptr;
// Kept apart from the other layouts, so a window and a behaviour with the same id do not share a
// tree.
VelmirObject* GUILayoutUtility::storedWindows = nullptr;
// Holds the groups in use right now and is a separate object from the caches in the two stores;
// LayoutTakeCache points it at the contents of one of them.
LayoutStateCache* GUILayoutUtility::currentState = nullptr;
Rect GUILayoutUtility::kDummyRect(0.0f, 0.0f, 1.0f, 1.0f);
GUIStyle* GUILayoutUtility::s_SpaceStyle = nullptr;

LayoutStateCache* GUILayoutUtility::get_currentState()
{
    if (currentState == nullptr)
        currentState = LayoutNewStateCache();
    return currentState;
}

// Finds the cached tree for the id, or makes and stores an empty one, and makes it current. That
// lookup is what lets a later event reach the groups built on the Layout event.
LayoutStateCache* GUILayoutUtility::SelectIDList(int32_t id, bool isWindow)
{
    VelmirObject* store = NullCheck(isWindow ? storedWindows : storedLayouts);
    LayoutStateCache* cache = nullptr;
    // The runtime takes an int and an out parameter by address, so TryGetValue writes straight
    // into cache. For Add below, the cache is a plain reference argument and is passed as the
    // pointer itself.
    void* lookup[] = {&id, &cache};
    VelmirObject* found = LayoutInvoke(s_LayoutStore.tryGetValue, store, lookup);
    // The boxed bool has to be unboxed: a non-null result alone does not mean that the id was
    // found.
    if (found == nullptr || !*static_cast<const bool*>(VelmirObjectUnbox(found)) || cache == nullptr)
    {
        cache = LayoutNewStateCache();
        void* addition[] = {&id, cache};
        LayoutInvoke(s_LayoutStore.add, store, addition);
    }
    LayoutTakeCache(cache);
    return cache;
}

void GUILayoutUtility::BeginLayout(int32_t id)
{
    LayoutStateCache* cache = SelectIDList(id, false);
    // A new tree is needed on Layout events because the code between begin and end adds its
    // entries anew, and the old ones would stay beside them. Other events keep the tree, whose
    // rectangles the controls then use.
    if (LayoutCurrentEventIsLayout())
        LayoutStartFresh(cache, LayoutNewGroup());
    else
        LayoutTakeCache(cache);
}

void GUILayoutUtility::BeginWindowLayout(int32_t windowId, GUIStyle* style, VelmirArray* options)
{
    LayoutStateCache* cache = SelectIDList(windowId, true);
    // The style and the options matter on Layout events alone; on others the cached group already
    // has their effect.
    if (!LayoutCurrentEventIsLayout())
    {
        LayoutTakeCache(cache);
        return;
    }
    GUILayoutGroup* topLevel = LayoutNewGroup();
    // The style goes first because it resets the stretch weights, which the options may then
    // change. The window id must be set before PerformLayout, which uses it to choose the window
    // path over the screen.
    topLevel->set_style(style);
    topLevel->windowId = windowId;
    if (options != nullptr)
        topLevel->ApplyOptions(options);
    LayoutStartFresh(cache, topLevel);
}

void GUILayoutUtility::PerformLayout()
{
    LayoutStateCache* current = get_currentState();
    GUILayoutGroup* top = NullCheck(current->topLevel);
    // A plain top level gets at most the screen and at most its own maximum. A top level with a
    // window id is laid out within its own range instead. The separate window group follows in
    // both cases.
    if (top->windowId == -1)
        LayoutSweep(top, LayoutScreenPoints(Screen::get_width()), LayoutScreenPoints(Screen::get_height()), true);
    else
        LayoutSingleGroup(top);
    LayoutFreeGroup(current->windowGroup);
}

void GUILayoutUtility::LayoutToScreen()
{
    LayoutStateCache* current = get_currentState();
    // Without a top level there is nothing to sweep: the error is logged and the windows are not
    // laid out either.
    if (current->topLevel == nullptr)
    {
        DebugLog::LogError(VelmirStringNew(GUILayoutTexts::kNoTopLevel));
        return;
    }
    // Unlike PerformLayout, this gives the top level the whole screen even when its own maximum is
    // smaller.
    LayoutSweep(current->topLevel, LayoutScreenPoints(Screen::get_width()), LayoutScreenPoints(Screen::get_height()), false);
    LayoutFreeGroup(current->windowGroup);
}

void GUILayoutUtility::LayoutFreeGroup(GUILayoutGroup* group)
{
    NullCheck(group);
    const int32_t count = group->ChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = group->Child(i);
        // LayoutSingleGroup needs a group, and the cast is unchecked in C++, so a plain entry
        // raises instead. Children before it are laid out by then; those after it and the cursor
        // reset are skipped.
        if (!LayoutIsGroup(child))
            VelmirBaseRaise(VelmirGetBaseClasses().invalidCastException, "Specified cast is not valid.");
        LayoutSingleGroup(static_cast<GUILayoutGroup*>(child));
    }
    group->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(GUILayoutGroup* group)
{
    NullCheck(group);
    if (!group->isWindow)
    {
        // The range is read before CalcWidth overwrites it, so the size set beforehand bounds the
        // content. With 100 to 200 given and content that needs 250, CalcWidth raises the maximum
        // to 250 and the clamp brings the width back to 200.
        const float minW = group->minWidth;
        const float maxW = group->maxWidth;
        group->CalcWidth();
        group->SetHorizontal(group->rect.m_XMin, Mathf::Clamp(group->maxWidth, minW, maxW));
        const float minH = group->minHeight;
        const float maxH = group->maxHeight;
        group->CalcHeight();
        group->SetVertical(group->rect.m_YMin, Mathf::Clamp(group->maxHeight, minH, maxH));
        return;
    }
    // A window works the other way round: its current size is clamped to the range its content has
    // just produced. A window 150 wide whose content needs 180 becomes 180 wide.
    group->CalcWidth();
    const Rect window = GetWindowRect(group->windowId);
    group->SetHorizontal(window.m_XMin, Mathf::Clamp(window.m_Width, group->minWidth, group->maxWidth));
    group->CalcHeight();
    group->SetVertical(window.m_YMin, Mathf::Clamp(window.m_Height, group->minHeight, group->maxHeight));
    // Tells the engine the final rectangle, after both axes are placed, since the content may have
    // changed the size.
    MoveWindow(group->windowId, group->rect);
}

Rect GUILayoutUtility::GetWindowRect(int32_t windowId)
{
    // The binding is a static local, so it is set up on the first call and reused. The engine
    // writes the rectangle through the pointer, and starting from zeros gives it defined values
    // beforehand.
    static Binding<void(int32_t, Rect*)> s_Binding(
        "KorvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected(System.Int32,KorvaEngine.Rect&)");
    Rect result(0.0f, 0.0f, 0.0f, 0.0f);
    s_Binding(windowId, &result);
    return result;
}

void GUILayoutUtility::MoveWindow(int32_t windowId, Rect rect)
{
    static Binding<void(int32_t, Rect*)> s_Binding(
        "KorvaEngine.GUILayoutUtility::Internal_MoveWindow_Injected(System.Int32,KorvaEngine.Rect&)");
    // Passes the address of the by-value parameter, so the group's own rectangle cannot be changed
    // through this call.
    s_Binding(windowId, &rect);
}

GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    // Made on first use and stored after its constructor has run. From then on LayoutIsSpace
    // recognises entries that carry this object, so it must not be replaced while a tree that uses
    // it is alive.
    if (s_SpaceStyle == nullptr)
    {
        auto* style = static_cast<GUIStyle*>(VelmirObjectNew(GetIMGUIModuleClasses().guiStyle));
        style->Construct();
        s_SpaceStyle = style;
    }
    // Set on every call because the object is shared, and a change made by an earlier user would
    // otherwise carry over to later spaces.
    s_SpaceStyle->set_stretchWidth(false);
    return s_SpaceStyle;
}

void RegisterIMGUILayoutClasses(VelmirImage* image, IMGUIModuleClasses& m)
{
    // The core classes and GUIStyle must already be registered, as their types appear in the
    // signatures below. The order inside matters too: a class is added before its list or
    // dictionary is instantiated, and that instance exists before a field is declared with it.
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    const VelmirType* offsetType = VelmirClassGetType(c.rectOffset);
    const VelmirType* styleType = VelmirClassGetType(m.guiStyle);
    constexpr uint32_t kInternalClass = kVelmirTypeAttributeNotPublic;
    constexpr uint32_t kField = kVelmirFieldAttributePublic;
    constexpr uint32_t kStaticField = kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic;
    constexpr uint32_t kStaticMethod = kCoreMethod | kVelmirMethodAttributeStatic;
    // Marks the methods as virtual for the runtime, while C++ callers reach the group versions
    // through LayoutKindOf.
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;

    m.layoutOption = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                 .name = "LayoutOption",
                                                 .size = sizeof(LayoutOption),
                                                 .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* optionType = VelmirClassGetType(m.layoutOption);
    // The array type is needed for the options parameter of ApplyOptions and BeginWindowLayout.
    const VelmirType* optionArrayType = VelmirClassGetType(VelmirArrayClassGet(m.layoutOption, 1));
    VelmirClassBuilder(m.layoutOption)
        .Field("kind", int32Type, &LayoutOption::kind, kVelmirFieldAttributeFamily)
        .Field("value", objectType, &LayoutOption::value, kVelmirFieldAttributeFamily);
    // Abstract and sealed together are how the runtime's metadata expresses a static class, which
    // has no instances and so needs no more than the object header's size.
    m.layoutOptions = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "LayoutOptions",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(m.layoutOptions)
        .Method<&LayoutOptions::Width>("Width", optionType, {{floatType, "width"}}, kStaticMethod)
        .Method<&LayoutOptions::Height>("Height", optionType, {{floatType, "height"}}, kStaticMethod);

    m.guiLayoutEntry = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "GUILayoutEntry", .size = sizeof(GUILayoutEntry), .flags = kInternalClass});
    const VelmirType* entryType = VelmirClassGetType(m.guiLayoutEntry);
    using E = GUILayoutEntry;
    // The virtual methods are registered here for the whole family. The group classes below do not
    // list their own versions, because these entry points pick the group's or scroll group's code
    // by class.
    VelmirClassBuilder(m.guiLayoutEntry)
        .Field("minWidth", floatType, &E::minWidth, kField)
        .Field("maxWidth", floatType, &E::maxWidth, kField)
        .Field("minHeight", floatType, &E::minHeight, kField)
        .Field("maxHeight", floatType, &E::maxHeight, kField)
        .Field("rect", rectType, &E::rect, kField)
        .Field("stretchWidth", int32Type, &E::stretchWidth, kField)
        .Field("stretchHeight", int32Type, &E::stretchHeight, kField)
        .Field("m_Style", styleType, &E::m_Style, kVelmirFieldAttributePrivate)
        .StaticField("kDummyRect", rectType, &E::kDummyRect, kStaticField)
        .StaticField("indentLevel", int32Type, &E::indentLevel, kStaticField)
        .Method<&E::Construct>(".ctor", voidType,
                               {{floatType, "minWidth"},
                                {floatType, "maxWidth"},
                                {floatType, "minHeight"},
                                {floatType, "maxHeight"},
                                {styleType, "style"}},
                               kCoreConstructor)
        .Method<&E::get_style>("get_style", styleType, {}, kCoreSpecialMethod)
        .Method<&E::set_style>("set_style", voidType, {{styleType, "value"}}, kCoreSpecialMethod)
        .Method<&E::get_margin>("get_margin", offsetType, {}, kVirtual | kVelmirMethodAttributeSpecialName)
        .Method<&E::CalcWidth>("CalcWidth", voidType, {}, kVirtual)
        .Method<&E::CalcHeight>("CalcHeight", voidType, {}, kVirtual)
        .Method<&E::SetHorizontal>("SetHorizontal", voidType, {{floatType, "x"}, {floatType, "width"}}, kVirtual)
        .Method<&E::SetVertical>("SetVertical", voidType, {{floatType, "y"}, {floatType, "height"}}, kVirtual)
        .Method<&E::ApplyStyleSettings>("ApplyStyleSettings", voidType, {{styleType, "style"}}, kVirtual)
        .Method<&E::ApplyOptions>("ApplyOptions", voidType, {{optionArrayType, "options"}}, kVirtual)
        .Method<&E::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("style", "get_style", "set_style")
        .Property("margin", "get_margin", nullptr);

    // Needs the entry type and has to precede the group class, whose children field is of this
    // list type.
    s_LayoutEntryList = VelmirGenericInstanceRegister(base.list, {entryType});
    m.guiLayoutGroup = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "GUILayoutGroup",
                                                   .parent = m.guiLayoutEntry,
                                                   .size = sizeof(GUILayoutGroup),
                                                   .flags = kInternalClass});
    const VelmirType* groupType = VelmirClassGetType(m.guiLayoutGroup);
    s_LayoutGroupList = VelmirGenericInstanceRegister(base.list, {groupType});
    using G = GUILayoutGroup;
    VelmirClassBuilder(m.guiLayoutGroup)
        .Field("children", VelmirClassGetType(s_LayoutEntryList), &G::children, kField)
        .Field("isVertical", boolType, &G::isVertical, kField)
        .Field("resetCoords", boolType, &G::resetCoords, kField)
        .Field("spacing", floatType, &G::spacing, kField)
        .Field("sameSize", boolType, &G::sameSize, kField)
        .Field("isWindow", boolType, &G::isWindow, kField)
        .Field("windowId", int32Type, &G::windowId, kField)
        .Field("cursor", int32Type, &G::cursor, kField)
        .Field("stretchCountX", int32Type, &G::stretchCountX, kField)
        .Field("stretchCountY", int32Type, &G::stretchCountY, kField)
        .Field("heightOptionGiven", boolType, &G::heightOptionGiven, kField)
        .Field("widthOptionGiven", boolType, &G::widthOptionGiven, kField)
        .Field("childMinWidth", floatType, &G::childMinWidth, kField)
        .Field("childMaxWidth", floatType, &G::childMaxWidth, kField)
        .Field("childMinHeight", floatType, &G::childMinHeight, kField)
        .Field("childMaxHeight", floatType, &G::childMaxHeight, kField)
        .Field("layoutMargin", offsetType, &G::layoutMargin, kField)
        .Method<&G::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&G::ResetCursor>("ResetCursor", voidType, {})
        .Method<&G::Add>("Add", voidType, {{entryType, "child"}});

    m.guiScrollGroup = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "GUIScrollGroup",
                                                   .parent = m.guiLayoutGroup,
                                                   .size = sizeof(GUIScrollGroup),
                                                   .flags = kInternalClass | kVelmirTypeAttributeSealed});
    using S = GUIScrollGroup;
    VelmirClassBuilder(m.guiScrollGroup)
        .Field("calcMinWidth", floatType, &S::calcMinWidth, kField)
        .Field("calcMaxWidth", floatType, &S::calcMaxWidth, kField)
        .Field("calcMinHeight", floatType, &S::calcMinHeight, kField)
        .Field("calcMaxHeight", floatType, &S::calcMaxHeight, kField)
        .Field("clientWidth", floatType, &S::clientWidth, kField)
        .Field("clientHeight", floatType, &S::clientHeight, kField)
        .Field("allowHorizontalScroll", boolType, &S::allowHorizontalScroll, kField)
        .Field("allowVerticalScroll", boolType, &S::allowVerticalScroll, kField)
        .Field("needsHorizontalScrollbar", boolType, &S::needsHorizontalScrollbar, kField)
        .Field("needsVerticalScrollbar", boolType, &S::needsVerticalScrollbar, kField)
        .Field("horizontalScrollbar", styleType, &S::horizontalScrollbar, kField)
        .Field("verticalScrollbar", styleType, &S::verticalScrollbar, kField)
        .Method<&S::Construct>(".ctor", voidType, {}, kCoreConstructor);

    m.layoutStateCache = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "LayoutStateCache",
                                                     .size = sizeof(LayoutStateCache),
                                                     .flags = kInternalClass | kVelmirTypeAttributeSealed});
    const VelmirType* cacheType = VelmirClassGetType(m.layoutStateCache);
    VelmirClassBuilder(m.layoutStateCache)
        .Field("topLevel", groupType, &LayoutStateCache::topLevel, kField)
        .Field("groupStack", VelmirClassGetType(s_LayoutGroupList), &LayoutStateCache::groupStack, kField)
        .Field("windowGroup", groupType, &LayoutStateCache::windowGroup, kField)
        .Method<&LayoutStateCache::Construct>(".ctor", voidType, {}, kCoreConstructor);

    // Cleared first, so that a repeated registration cannot leave methods of an earlier dictionary
    // class behind.
    s_LayoutStore = LayoutStoreMethods{};
    s_LayoutStore.dictionary = VelmirGenericInstanceRegister(base.dictionary, {int32Type, cacheType});
    s_LayoutStore.constructor = LayoutFindMethod(s_LayoutStore.dictionary, ".ctor", 0);
    // The parameter counts must match the runtime's Dictionary: a key and an out value here, a key
    // and a value for Add. A wrong count would leave the pointer null.
    s_LayoutStore.tryGetValue = LayoutFindMethod(s_LayoutStore.dictionary, "TryGetValue", 2);
    s_LayoutStore.add = LayoutFindMethod(s_LayoutStore.dictionary, "Add", 2);
    const VelmirType* storeType = VelmirClassGetType(s_LayoutStore.dictionary);

    m.guiLayoutUtility = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "GUILayoutUtility",
                                                     .size = kVelmirObjectHeaderSize,
                                                     .flags = kVelmirTypeAttributePublic});
    using U = GUILayoutUtility;
    constexpr uint32_t kPrivateStatic = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;
    // Private to scripts: these methods are registered as entry points without being part of the
    // public surface.
    constexpr uint32_t kEngineCalled =
        kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    VelmirClassBuilder(m.guiLayoutUtility)
        .StaticField("storedLayouts", storeType, &U::storedLayouts, kPrivateStatic)
        .StaticField("storedWindows", storeType, &U::storedWindows, kPrivateStatic)
        .StaticField("currentState", cacheType, &U::currentState, kPrivateStatic)
        .StaticField("kDummyRect", rectType, &U::kDummyRect, kPrivateStatic)
        .StaticField("s_SpaceStyle", styleType, &U::s_SpaceStyle, kPrivateStatic)
        .Method<&U::SelectIDList>("SelectIDList", cacheType, {{int32Type, "id"}, {boolType, "isWindow"}}, kEngineCalled)
        .Method<&U::BeginLayout>("BeginLayout", voidType, {{int32Type, "id"}}, kEngineCalled)
        .Method<&U::BeginWindowLayout>("BeginWindowLayout", voidType,
                                       {{int32Type, "windowId"}, {styleType, "style"}, {optionArrayType, "options"}},
                                       kEngineCalled)
        .Method<&U::PerformLayout>("PerformLayout", voidType, {}, kEngineCalled)
        .Method<&U::LayoutToScreen>("LayoutToScreen", voidType, {}, kEngineCalled)
        .Method<&U::LayoutFreeGroup>("LayoutFreeGroup", voidType, {{groupType, "group"}}, kEngineCalled)
        .Method<&U::LayoutSingleGroup>("LayoutSingleGroup", voidType, {{groupType, "group"}}, kEngineCalled)
        .Method<&U::get_spaceStyle>("get_spaceStyle", styleType, {}, kEngineCalled | kVelmirMethodAttributeSpecialName)
        .Property("spaceStyle", "get_spaceStyle", nullptr);
}

// Puts the layout state back to its start. Both stores must exist before the first SelectIDList,
// so they are built at once; the current state and the space style are left null and made on first
// use. It needs the dictionary class and constructor found during registration.
void ResetIMGUILayoutStatics()
{
    const VelmirMethod* constructor = s_LayoutStore.constructor;
    GUILayoutUtility::storedLayouts = VelmirObjectNew(s_LayoutStore.dictionary);
    // A new runtime object is not usable as a dictionary until its constructor has run, and that
    // is a method of the runtime, so it goes through LayoutInvoke.
    LayoutInvoke(constructor, GUILayoutUtility::storedLayouts, nullptr);
    GUILayoutUtility::storedWindows = VelmirObjectNew(s_LayoutStore.dictionary);
    LayoutInvoke(constructor, GUILayoutUtility::storedWindows, nullptr);
    GUILayoutUtility::currentState = nullptr;
    GUILayoutUtility::s_SpaceStyle = nullptr;
    GUILayoutEntry::indentLevel = 0;
}
} // namespace KorvaEngine
