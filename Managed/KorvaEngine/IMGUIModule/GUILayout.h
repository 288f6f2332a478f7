// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Automatic layout of the immediate-mode GUI. During a Layout event GUI code describes its controls as a tree
// of entries (GUILayoutEntry leaves, GUILayoutGroup runs, GUIScrollGroup views); the layout pass then sizes the
// tree in four sweeps: CalcWidth (bottom-up), SetHorizontal (top-down), CalcHeight, SetVertical. Between two
// children of a group the gap is the larger of the two facing margins, not their sum; placements are rounded
// to whole points, halves to even.
//
// Each behaviour and each window keeps its own layout state (LayoutStateCache) between events, selected by id
// in GUILayoutUtility; a Layout event replaces its groups, every other event reuses them.
//
// The entry classes are internal to the assembly, so the virtual operations (margin, the four sweeps, style
// and option application, the text form) dispatch on the three known classes here. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct GUIStyle;
struct IMGUIModuleClasses;
struct RectOffset;

enum LayoutOptionKind : int32_t
{
    kLayoutOptionFixedWidth = 0,
    kLayoutOptionFixedHeight = 1,
    kLayoutOptionMinWidth = 2,
    kLayoutOptionMaxWidth = 3,
    kLayoutOptionMinHeight = 4,
    kLayoutOptionMaxHeight = 5,
    kLayoutOptionStretchWidth = 6,
    kLayoutOptionStretchHeight = 7,
    kLayoutOptionSpacing = 13,
};

// One constraint on an entry: its kind and a boxed value (float sizes, int32 weights and spacing).
struct LayoutOption : VelmirObject
{
    int32_t kind;
    VelmirObject* value;

    static LayoutOption* New(int32_t kind, VelmirObject* value);
    /// The value as a float (an int32 box converts).
    float FloatValue() const;
    /// The value as an int32 (a float box truncates).
    int32_t IntValue() const;
};

struct LayoutOptions
{
    static LayoutOption* Width(float width);
    static LayoutOption* Height(float height);
};

struct GUILayoutEntry : VelmirObject
{
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchWidth;
    int32_t stretchHeight;
    GUIStyle* m_Style; // never null: `none` when not given

    static Rect kDummyRect;
    static int32_t indentLevel;

    void Construct(float minW, float maxW, float minH, float maxH, GUIStyle* style);
    GUIStyle* get_style() { return m_Style; }
    /// Stores the style, then applies its settings (the class's own way).
    void set_style(GUIStyle* value);

    // The virtual operations.
    RectOffset* get_margin();
    void CalcWidth();
    void CalcHeight();
    void SetHorizontal(float x, float width);
    void SetVertical(float y, float height);
    void ApplyStyleSettings(GUIStyle* style);
    /// A null array does nothing.
    void ApplyOptions(VelmirArray* options);
    VelmirString* ToString();

    // The entry's own bodies of the virtual operations, which the groups build on.
    void EntrySetHorizontal(float x, float width);
    void EntrySetVertical(float y, float height);
    void EntryApplyStyleSettings(GUIStyle* style);
    void EntryApplyOptions(VelmirArray* options);
    std::string EntryText();
};

struct GUILayoutGroup : GUILayoutEntry
{
    VelmirList* children; // List<GUILayoutEntry>
    bool isVertical;
    bool resetCoords;
    float spacing;
    bool sameSize; // kept for the layout of controls; nothing here reads it
    bool isWindow;
    int32_t windowId;
    int32_t cursor;
    int32_t stretchCountX;
    int32_t stretchCountY;
    bool heightOptionGiven; // CalcWidth tests it
    bool widthOptionGiven;  // CalcHeight tests it
    float childMinWidth;
    float childMaxWidth;
    float childMinHeight;
    float childMaxHeight;
    RectOffset* layoutMargin; // the group's own offsets

    void Construct();
    void ResetCursor() { cursor = 0; }
    void Add(GUILayoutEntry* child);
    int32_t ChildCount() const;
    GUILayoutEntry* Child(int32_t index) const;

    void GroupCalcWidth();
    void GroupCalcHeight();
    void GroupSetHorizontal(float x, float width);
    void GroupSetVertical(float y, float height);
    void GroupApplyStyleSettings(GUIStyle* style);
    void GroupApplyOptions(VelmirArray* options);
    std::string GroupText();
};

struct GUIScrollGroup : GUILayoutGroup
{
    float calcMinWidth;
    float calcMaxWidth;
    float calcMinHeight;
    float calcMaxHeight;
    float clientWidth;
    float clientHeight;
    bool allowHorizontalScroll;
    bool allowVerticalScroll;
    bool needsHorizontalScrollbar;
    bool needsVerticalScrollbar;
    GUIStyle* horizontalScrollbar;
    GUIStyle* verticalScrollbar;

    void Construct();
    void ScrollCalcWidth();
    void ScrollCalcHeight();
    void ScrollSetHorizontal(float x, float width);
    void ScrollSetVertical(float y, float height);
};

struct LayoutStateCache : VelmirObject
{
    GUILayoutGroup* topLevel;
    VelmirList* groupStack; // List<GUILayoutGroup> used as a stack: the last is the top
    GUILayoutGroup* windowGroup;

    /// Two new groups and a stack holding the top level.
    void Construct();
};

struct GUILayoutUtility
{
    static VelmirObject* storedLayouts; // Dictionary<int, LayoutStateCache>
    static VelmirObject* storedWindows;
    static LayoutStateCache* currentState;
    static Rect kDummyRect;
    static GUIStyle* s_SpaceStyle;

    /// The state the groups are taken from, made on first use.
    static LayoutStateCache* get_currentState();
    /// The stored state of the id (made when absent); its three groups become the current state's.
    static LayoutStateCache* SelectIDList(int32_t id, bool isWindow);
    static void BeginLayout(int32_t id);
    static void BeginWindowLayout(int32_t windowId, GUIStyle* style, VelmirArray* options);
    /// Lays the current top level out in the screen (in points), at most its maximum size, then the windows.
    static void PerformLayout();
    /// As PerformLayout with the full screen size; logs an error without a top level.
    static void LayoutToScreen();
    /// Lays out each child (each must be a group, an invalid cast otherwise), then resets the cursor.
    static void LayoutFreeGroup(GUILayoutGroup* group);
    static void LayoutSingleGroup(GUILayoutGroup* group);
    static Rect GetWindowRect(int32_t windowId);
    static void MoveWindow(int32_t windowId, Rect rect);
    /// Made on first use; every read clears its horizontal stretch.
    static GUIStyle* get_spaceStyle();
};

struct GUILayoutTexts
{
    static constexpr const char kEntry[] = "{0} {1} x {2}..{3} y {4}..{5}";
    static constexpr const char kNoStyle[] = "(no style)";
    static constexpr const char kWidthLabel[] = " | w ";
    static constexpr const char kHeightLabel[] = " | h ";
    static constexpr const char kRangeSeparator[] = "..";
    static constexpr const char kStretchMark[] = " (stretch)";
    static constexpr const char kChildHeightLabel[] = " | child min h ";
    static constexpr const char kGroupOpen[] = " [\n";
    static constexpr const char kGroupClose[] = "]";
    static constexpr const char kNoTopLevel[] = "GUI layout: nothing to lay out, no top-level group was begun";
};

/// Adds the layout classes to the loading assembly.
void RegisterIMGUILayoutClasses(VelmirImage* image, IMGUIModuleClasses& classes);
/// Drops the static slots a new domain starts without.
void ResetIMGUILayoutStatics();
} // namespace KorvaEngine
