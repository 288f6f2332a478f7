// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the input field shows: the label's text, the visible range, positions of lines and characters, and the
// caret and selection geometry.
#include "Managed/UI/InputField.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Plane.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/InputFieldInternal.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
// Turns the stored value into what the label draws and queues the caret that goes with it. The
// full text, with composition and mask applied, is laid out in the field's own generator,
// FitVisibleRange picks the window that keeps the caret in view, and the label receives just that
// part. The caret or selection mesh is built later, when the rebuild registry calls Rebuild. Two
// index spaces follow from this: m_LabelGenerator counts from the start of the processed text, the
// label's mesh generator from m_VisibleStart, so an index must be shifted before it crosses over.
void InputField::RefreshLabel()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_LabelText->get_FontAsset()) || m_RefreshingLabel)
        return;
    // From here to the last line the flag blocks nested calls. It is cleared only at the end, so a
    // return added in between would stop every later refresh.
    m_RefreshingLabel = true;
    std::u16string full = Value();
    InputSource* source = InputFieldSource();
    const std::u16string composition =
        InputFieldText(source != nullptr ? source->get_compositionString() : KorvaEngine::Input::get_compositionString());
    // The raw anchor is used here, without the composition length. get_AnchorPos adds that length,
    // so the caret lands behind the inserted text: anchor 3 with a composition of 2 units puts the
    // caret at 5.
    if (!composition.empty())
        full.insert(static_cast<size_t>(ClampIndex(m_AnchorIndex)), composition);
    std::u16string shown = full;
    // One mask character replaces one UTF-16 unit, so anchor, focus and window indices stay valid
    // for the masked text.
    if (m_InputKind == kInputMasked)
        shown.assign(full.size(), m_MaskChar);
    const bool empty = full.empty();
    if (IsAlive(m_HintGraphic))
        m_HintGraphic->set_enabled(empty);
    // Without focus the window starts over at the beginning of the value, so a field that was
    // scrolled while editing shows its start again.
    if (!m_HasFocus)
    {
        m_VisibleStart = 0;
        m_VisibleEnd = m_Value->m_Length;
    }
    if (!empty)
    {
        KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
        KorvaEngine::TextGenerationSettings settings =
            m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{rect.m_Width, rect.m_Height});
        // Text outside the label's rectangle must be laid out too, since FitVisibleRange needs the
        // lines and character widths beyond the current window to scroll to them.
        settings.generateOutOfBounds = true;
        if (m_LabelGenerator == nullptr)
        {
            m_LabelGenerator = static_cast<KorvaEngine::TextGenerator*>(
                VelmirObjectNew(KorvaEngine::GetTextRenderingModuleClasses().textGenerator));
            m_LabelGenerator->_ctor();
        }
        // The whole text goes in here, not the window. IndexAboveCursor and IndexBelowCursor later
        // read this same layout, so it has to match the current value.
        m_LabelGenerator->PopulateWithErrors(InputFieldString(shown), settings, get_gameObject());
        FitVisibleRange(get_FocusPos());
        const int32_t length = static_cast<int32_t>(shown.size());
        // The window may still stem from a longer text. Clamping the start keeps substr from
        // throwing, and the max with 0 turns an end before the start into an empty string.
        const int32_t start = std::clamp(m_VisibleStart, 0, length);
        shown =
            shown.substr(static_cast<size_t>(start), static_cast<size_t>(std::max(0, std::min(m_VisibleEnd, length) - start)));
        ShowCursorNow();
    }
    VelmirString* content = InputFieldString(shown);
    // The label is changed before the caret is queued, because the caret quads are placed from the
    // label's own layout of this window.
    CallManaged(s_InputFieldMethods.labelSetContent, m_LabelText, {content});
    CallManaged(s_InputFieldMethods.queueCursorRebuild, this);
    m_RefreshingLabel = false;
}

namespace
{
// Reads a copy straight from the list's backing array without comparing the index with the list's
// count, so callers keep it between 0 and get_lineCount() - 1.
KorvaEngine::UILineInfo InputFieldLine(KorvaEngine::TextGenerator* generator, int32_t index)
{
    VelmirList* lines = generator->get_lines();
    return *static_cast<const KorvaEngine::UILineInfo*>(
        VelmirArrayAddressAt(lines->_items, sizeof(KorvaEngine::UILineInfo), static_cast<uintptr_t>(index)));
}

VelmirObject* InputFieldType(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

// As with InputFieldLine, the caller bounds the index. Positions and widths come in generator
// pixels and are divided by the label's pixels per unit before they are used in label space.
KorvaEngine::UICharInfo InputFieldChar(KorvaEngine::TextGenerator* generator, int32_t index)
{
    VelmirList* characters = generator->get_characters();
    return *static_cast<const KorvaEngine::UICharInfo*>(
        VelmirArrayAddressAt(characters->_items, sizeof(KorvaEngine::UICharInfo), static_cast<uintptr_t>(index)));
}
} // namespace

// Moves m_VisibleStart and m_VisibleEnd as little as needed to hold the caret, then fills the
// space left. It works on whole lines for multi-line fields and on characters for one line. With
// no lines laid out the window stays as it was.
void InputField::FitVisibleRange(int32_t caretPos)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    const int32_t lineCount = generator->get_lineCount();
    if (lineCount < 1)
        return;
    const KorvaEngine::Rect extents = generator->get_rectExtents();
    if (get_isMultiLine())
    {
        const float height = extents.m_Height;
        const auto line = [&](int32_t l) { return InputFieldLine(generator, l); };
        // Y grows upwards, so a bottom is its top minus the height. The last line gets its leading
        // added back, so spacing below the text does not use up window height.
        const auto bottom = [&](int32_t l)
        {
            const KorvaEngine::UILineInfo info = line(l);
            return info.topY - static_cast<float>(info.height) + (l == lineCount - 1 ? info.leading : 0.0f);
        };
        const int32_t caretLine = LineOfChar(caretPos, generator);
        int32_t first = 0;
        float b = 0.0f;
        if (caretPos > m_VisibleEnd)
        {
            m_VisibleEnd = LineEndIndex(generator, caretLine);
            b = bottom(caretLine);
            first = caretLine;
        }
        else
        {
            // A caret above the window pulls the start up to its line; a caret inside leaves the
            // start alone, so the text does not jump while the caret moves within view.
            if (caretPos < m_VisibleStart)
                m_VisibleStart = LineStartIndex(generator, caretLine);
            first = LineOfChar(m_VisibleStart, generator);
            const float top = line(first).topY;
            b = bottom(first);
            int32_t last = first;
            while (last < lineCount - 1)
            {
                // When the loop breaks, b keeps the bottom of the line that did not fit, which
                // also stops the upward loop below. Only if the text ends first is b the bottom of
                // the last shown line, and the spare height then goes to lines above.
                b = bottom(last + 1);
                if (top - b > height)
                    break;
                ++last;
            }
            m_VisibleEnd = LineEndIndex(generator, last);
        }
        while (first > 0 && line(first - 1).topY - b <= height)
            --first;
        m_VisibleStart = LineStartIndex(generator, first);
        return;
    }
    const float width = extents.m_Width;
    const int32_t visible = generator->get_characterCountVisible();
    const auto charWidth = [&](int32_t i) { return InputFieldChar(generator, i).charWidth; };
    float sum = 0.0f;
    // After a deletion the old end can lie past the text. It is cut back first so that the
    // comparisons with the caret below use a valid end.
    if (m_VisibleEnd > visible)
        m_VisibleEnd = visible;
    // The equal case matters once the window is scrolled: deleting at the end of the text then
    // measures back from the caret again and brings earlier characters into view, instead of
    // leaving the space empty.
    if (caretPos > m_VisibleEnd || (caretPos == m_VisibleEnd && m_VisibleStart > 0))
    {
        m_VisibleEnd = caretPos;
        m_VisibleStart = caretPos;
        // Walks back from the caret while the widths fit. With width 50, characters 10 wide and
        // the caret at 8, indices 7 to 3 fit and index 2 would make 60, so the window becomes 3 to
        // 8.
        for (int32_t i = caretPos - 1; i >= 0; --i)
        {
            if (sum + charWidth(i) > width)
                break;
            sum += charWidth(i);
            m_VisibleStart = i;
        }
    }
    else
    {
        if (caretPos < m_VisibleStart)
            m_VisibleStart = caretPos;
        // The end is rebuilt from the start by the loop below with sum still 0, so changed
        // character widths or a changed label width are taken into account.
        m_VisibleEnd = m_VisibleStart;
    }
    // In the scrolled case sum already holds the characters before the caret, so text after it is
    // added only if the backward walk reached index 0 with width to spare.
    while (m_VisibleEnd < visible)
    {
        sum += charWidth(m_VisibleEnd);
        if (sum > width)
            break;
        ++m_VisibleEnd;
    }
}

// Finds the first position on the line above whose x is not left of the caret's. The position and
// the result count in the whole processed text. Without a layout, or past its last character, the
// result is 0.
int32_t InputField::IndexAboveCursor(int32_t pos, bool toLineStart)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    if (generator == nullptr || pos >= generator->get_characterCount())
        return 0;
    const float x = InputFieldChar(generator, pos).cursorPos.x;
    const int32_t line = LineOfChar(pos, generator);
    if (line <= 0)
        return toLineStart ? 0 : pos;
    // The index just before this line's start belongs to the line above and serves as the fallback
    // when that line is shorter. For "hello\nworld" the second line starts at 6, so end is 5, in
    // front of the line feed.
    const int32_t end = InputFieldLine(generator, line).startCharIdx - 1;
    for (int32_t i = InputFieldLine(generator, line - 1).startCharIdx; i < end; ++i)
        if (InputFieldChar(generator, i).cursorPos.x >= x)
            return i;
    return end;
}

// Mirror of IndexAboveCursor for the next line. Without a layout, or from the end of the visible
// characters, the result is the length of the value.
int32_t InputField::IndexBelowCursor(int32_t pos, bool toLineEnd)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    if (generator == nullptr || pos >= generator->get_characterCountVisible())
        return m_Value->m_Length;
    const float x = InputFieldChar(generator, pos).cursorPos.x;
    const int32_t line = LineOfChar(pos, generator);
    // There is no line below the last one: the caret either goes to the end of the value or stays
    // where it is, as the caller chose.
    if (line + 1 >= generator->get_lineCount())
        return toLineEnd ? m_Value->m_Length : pos;
    const int32_t end = LineEndIndex(generator, line + 1);
    for (int32_t i = InputFieldLine(generator, line + 1).startCharIdx; i < end; ++i)
        if (InputFieldChar(generator, i).cursorPos.x >= x)
            return i;
    return end;
}

// Returns -1 for a point above the text and the line count for one below it, so callers must
// handle both before using the result as a line index.
int32_t InputField::LineAtPoint(KorvaEngine::Vector2 point, KorvaEngine::TextGenerator* generator)
{
    if (!get_isMultiLine())
        return 0;
    // Scales the point up to generator pixels, the unit of topY and height. CharIndexAtPoint
    // instead scales the generator's values down.
    const float y = point.y * m_LabelText->get_PixelsPerUnit();
    float previousBottom = 0.0f;
    const int32_t lineCount = generator->get_lineCount();
    for (int32_t i = 0; i < lineCount; ++i)
    {
        const KorvaEngine::UILineInfo line = InputFieldLine(generator, i);
        const float top = line.topY;
        const float bottom = top - static_cast<float>(line.height);
        // A point in the gap between two lines goes to the nearer one. With the previous bottom at
        // -20 and this top at -24 the middle is -22, so y = -21 gives the line before and y = -23
        // this one.
        if (y > top)
            return y > top - (top - previousBottom) / 2.0f ? i - 1 : i;
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return lineCount;
}

KorvaEngine::Vector2 InputField::ScreenPointToLabelSpace(KorvaEngine::Vector2 screenPoint)
{
    using namespace KorvaEngine;
    KorvaEngine::Canvas* canvas = m_LabelText->get_OwningCanvas();
    if (canvas == nullptr)
        return screenPoint;
    Transform* label = m_LabelText->get_transform();
    Vector3 local;
    // Any mode but the overlay needs a camera: the screen point becomes a ray, which is met with
    // the plane through the label's position facing along its forward axis.
    if (canvas->get_renderMode() != 0)
    {
        KorvaEngine::Camera* camera = canvas->get_worldCamera();
        if (camera == nullptr)
            return Vector2{0.0f, 0.0f};
        const Ray ray = camera->ScreenPointToRay(screenPoint, KorvaEngine::Camera::kEyeMono);
        const Plane plane(label->get_forward(), label->get_position());
        float distance = 0.0f;
        plane.Raycast(ray, distance); // the distance is used whatever side of the plane it lies on
        local = label->InverseTransformPoint(ray.GetPoint(distance));
    }
    else
        local = label->InverseTransformPoint(Vector3{screenPoint.x, screenPoint.y, 0.0f});
    return Vector2{local.x, local.y};
}

// Uses the label's mesh generator, which holds only the shown window, so a caller has to add
// m_VisibleStart to get an index into the whole text.
int32_t InputField::CharIndexAtPoint(KorvaEngine::Vector2 point)
{
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator->get_lineCount() == 0)
        return 0;
    const int32_t line = LineAtPoint(point, generator);
    // Above the first line means the start of the window, below the last line the end of its
    // visible characters.
    if (line < 0)
        return 0;
    const int32_t visible = generator->get_characterCountVisible();
    if (line >= generator->get_lineCount())
        return visible;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    const int32_t end = LineEndIndex(generator, line);
    for (int32_t i = InputFieldLine(generator, line).startCharIdx; i < end && i < visible; ++i)
    {
        const KorvaEngine::UICharInfo info = InputFieldChar(generator, i);
        const float x = info.cursorPos.x / pixelsPerUnit;
        const float width = info.charWidth / pixelsPerUnit;
        // Picks the character whose left edge is nearer than its right edge. For one at x = 0 and
        // 10 wide, 4 gives its own index, while 6 moves on to the next. A point left of the line
        // gives the line's first index.
        if (point.x - x < x + width - point.x)
            return i;
    }
    return end;
}

// True when both ends lie inside the window, its two borders included. A selection that is only
// partly in view gives false.
bool InputField::IsSelectionShown()
{
    const int32_t anchor = get_AnchorPos();
    const int32_t focus = get_FocusPos();
    return !(m_VisibleStart > anchor || m_VisibleStart > focus || m_VisibleEnd < anchor || m_VisibleEnd < focus);
}

int32_t InputField::LineOfChar(int32_t pos, KorvaEngine::TextGenerator* generator)
{
    const int32_t lineCount = generator->get_lineCount();
    for (int32_t i = 0; i < lineCount - 1; ++i)
        if (InputFieldLine(generator, i + 1).startCharIdx > pos)
            return i;
    return lineCount - 1;
}

// Line numbers outside the layout are pulled to the first or last line. The generator must hold at
// least one line.
int32_t InputField::LineStartIndex(KorvaEngine::TextGenerator* generator, int32_t line)
{
    const int32_t clamped = std::clamp(line, 0, generator->get_lineCount() - 1);
    return InputFieldLine(generator, clamped).startCharIdx;
}

// For a line that has a successor this is the index of its own last character, not one past it.
// For the last line, and for larger numbers, it is the count of visible characters. Loops that use
// it as an exclusive end therefore leave out the line's final character, usually a line feed.
int32_t InputField::LineEndIndex(KorvaEngine::TextGenerator* generator, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < generator->get_lineCount())
        return InputFieldLine(generator, line + 1).startCharIdx - 1;
    return generator->get_characterCountVisible();
}

float InputField::get_idealWidth()
{
    if (!IsAlive(m_LabelText))
        return 0.0f;
    // Measures with zero extents and divides by the pixels per unit to get from generator pixels
    // to layout units.
    return m_LabelText->get_LayoutTextGenerator()->GetPreferredWidth(
               m_Value, m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{0.0f, 0.0f})) /
           m_LabelText->get_PixelsPerUnit();
}

float InputField::get_idealHeight()
{
    if (!IsAlive(m_LabelText))
        return 0.0f;
    // The current width decides where lines wrap and so how tall the text is; the height is
    // therefore right only once the width has been laid out.
    const float width = m_LabelText->get_OwnRectTransform()->get_rect().m_Width;
    return m_LabelText->get_LayoutTextGenerator()->GetPreferredHeight(
               m_Value, m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{width, 0.0f})) /
           m_LabelText->get_PixelsPerUnit();
}

// ---- caret and selection -----------------------------------------------------------------------------------------

void InputField::QueueCursorRebuild()
{
    // Builds nothing itself: the registry later calls Rebuild, so several changes before that need
    // only one mesh build.
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(this);
}

void InputField::Rebuild(int32_t pass)
{
    // Other passes are ignored. The quads are placed from the label's mesh generator, so they have
    // to wait until the label has been laid out with its new content.
    if (pass == kRebuildPassLateBeforeRender)
        BuildCursorGeometry();
}

// Passes the default UI material through the label's material modifiers, so the caret is drawn
// under the same modifications as the text. Does nothing until the caret object exists, which is
// why BuildCursorGeometry calls it again after creating the renderer.
void InputField::RefreshCursorMaterial()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_CursorRenderer))
        return;
    KorvaEngine::Material* material =
        GraphicModifiers::ModifyRenderMaterial(m_LabelText, UiGraphic::get_SharedDefaultUiMaterial());
    // Slot 0 must exist before a material can be put into it.
    if (m_CursorRenderer->get_materialCount() < 1)
        m_CursorRenderer->set_materialCount(1);
    m_CursorRenderer->SetMaterial(material, 0);
    // A plain white texture lets the vertex colours of the quads show unchanged.
    m_CursorRenderer->SetTexture(KorvaEngine::Texture2D::get_whiteTexture());
}

void InputField::BuildCursorGeometry()
{
    if (!get_hideMobileInput())
        return;
    // Runs on first need, and again if the caret object was destroyed in the meantime. Without a
    // living label there is no parent to attach it to, so creation waits for a later rebuild.
    if (!IsAlive(m_CursorRenderer) && IsAlive(m_LabelText))
    {
        using namespace KorvaEngine;
        auto* caret = static_cast<GameObject*>(VelmirObjectNew(GetCoreModuleClasses().gameObject));
        caret->Construct(NewUiText(VelmirStringToUTF8(NullCheck(get_transform())->get_name()) + kInputCaretNameSuffix));
        m_CursorRect = static_cast<RectTransform*>(caret->AddComponent(InputFieldType(GetCoreModuleClasses().rectTransform)));
        m_CursorRenderer = static_cast<CanvasRenderer*>(caret->AddComponent(InputFieldType(GetUIModuleClasses().canvasRenderer)));
        caret->set_hideFlags(static_cast<HideFlags>(kInputCaretHideFlags));
        NullCheck(caret->get_transform())->SetParent(NullCheck(m_LabelText->get_transform())->get_parent(), true);
        // Siblings are drawn in order, so being first puts the highlight behind the label's
        // characters.
        NullCheck(caret->get_transform())->SetAsFirstSibling();
        caret->set_layer(NullCheck(get_gameObject())->get_layer());
        RefreshCursorMaterial();
        auto* element = static_cast<LayoutElement*>(caret->AddComponent(InputFieldType(GetUILayoutClasses().layoutElement)));
        // Keeps a layout group on the shared parent from reserving space for the caret object.
        element->set_excludeFromLayout(true);
        SyncCursorRect();
    }
    if (!IsAlive(m_CursorRenderer))
        return;
    // One mesh is refilled on each build. OnDisable destroys it and clears the pointer, so the
    // first build after enabling makes a new one.
    if (m_CursorMesh == nullptr)
        m_CursorMesh = KorvaEngine::Mesh::New();
    FillCursorMesh(m_CursorMesh);
    m_CursorRenderer->SetMesh(m_CursorMesh);
}

// Gives the caret object the label's rectangle, so quads computed in label space can be used
// without conversion. This works because both have the same parent, against which anchors and
// offsets are measured.
void InputField::SyncCursorRect()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_CursorRect))
        return;
    using namespace KorvaEngine;
    RectTransform* label = m_LabelText->get_OwnRectTransform();
    RectTransform* caret = m_CursorRect;
    const bool differs = Vector3::op_Inequality(caret->get_localPosition(), label->get_localPosition()) ||
                         Quaternion::op_Inequality(caret->get_localRotation(), label->get_localRotation()) ||
                         Vector3::op_Inequality(caret->get_localScale(), label->get_localScale()) ||
                         Vector2::op_Inequality(caret->get_anchorMin(), label->get_anchorMin()) ||
                         Vector2::op_Inequality(caret->get_anchorMax(), label->get_anchorMax()) ||
                         Vector2::op_Inequality(caret->get_anchoredPosition(), label->get_anchoredPosition()) ||
                         Vector2::op_Inequality(caret->get_sizeDelta(), label->get_sizeDelta()) ||
                         Vector2::op_Inequality(caret->get_pivot(), label->get_pivot());
    // Writes nothing when all properties match, so an unchanged label leaves the caret's transform
    // untouched.
    if (!differs)
        return;
    caret->set_localPosition(label->get_localPosition());
    caret->set_localRotation(label->get_localRotation());
    caret->set_localScale(label->get_localScale());
    caret->set_anchorMin(label->get_anchorMin());
    caret->set_anchorMax(label->get_anchorMax());
    caret->set_anchoredPosition(label->get_anchoredPosition());
    caret->set_sizeDelta(label->get_sizeDelta());
    caret->set_pivot(label->get_pivot());
}

// Without focus or a label the buffer stays empty and is still written, which removes the previous
// caret or highlight from the mesh.
void InputField::FillCursorMesh(KorvaEngine::Mesh* mesh)
{
    VertexHelper* buffer = VertexHelper::New();
    if (m_HasFocus && IsAlive(m_LabelText))
    {
        // The shift that snapping applies to the label's origin moves the quads too, keeping them
        // lined up with the drawn characters.
        const KorvaEngine::Vector2 offset = m_LabelText->SnapPointToPixels(KorvaEngine::Vector2{0.0f, 0.0f});
        if (!HasSelection())
            BuildCaretQuad(buffer, offset);
        else
            BuildSelectionQuads(buffer, offset);
    }
    buffer->WriteToMesh(mesh);
    buffer->Dispose();
}

namespace
{
// One quad of four corners (lower left first, counter-clockwise) in one colour, moved by the offset.
void InputFieldAppendQuad(VertexHelper* buffer, const KorvaEngine::Vector3 (&corners)[4], KorvaEngine::Color32 color,
                          KorvaEngine::Vector2 offset)
{
    // The buffer may already hold quads of earlier selection lines, so triangle indices start at
    // the current count. A second quad uses 4, 5, 6 and 6, 7, 4.
    const int32_t first = buffer->VertexCount();
    for (const KorvaEngine::Vector3& corner : corners)
    {
        KorvaEngine::UIVertex vertex = KorvaEngine::UIVertex::get_simpleVert();
        vertex.position = {corner.x + offset.x, corner.y + offset.y, corner.z};
        vertex.color = color;
        vertex.uv0 = {0.0f, 0.0f};
        buffer->AppendRecord(vertex);
    }
    buffer->AppendTriangle(first, first + 1, first + 2);
    buffer->AppendTriangle(first + 2, first + 3, first);
}
} // namespace

namespace
{
// The height of the screen, or of the other display the label's canvas targets when that display exists.
float InputFieldTargetScreenHeight(Text* label)
{
    float height = static_cast<float>(KorvaEngine::Screen::get_height());
    KorvaEngine::Canvas* canvas = label->get_OwningCanvas();
    VelmirArray* displays = KorvaEngine::Display::get_displays();
    const int32_t display = IsAlive(canvas) ? canvas->get_targetDisplay() : 0;
    if (displays != nullptr && display > 0 && static_cast<uintptr_t>(display) < displays->m_Length)
    {
        auto* target = *static_cast<KorvaEngine::Display**>(VelmirArrayAddressAt(displays, sizeof(void*), display));
        height = static_cast<float>(target->get_renderingHeight());
    }
    return height;
}
} // namespace

void InputField::BuildCaretQuad(VertexHelper* buffer, KorvaEngine::Vector2 offset)
{
    // In the hidden half of a blink no quad is added, so the mesh written afterwards is empty.
    if (!m_CursorShown || !IsAlive(m_LabelText))
        return;
    const float thickness = static_cast<float>(m_CursorThickness);
    // Shifts the caret from the whole text into the window: with the window starting at 3,
    // position 8 becomes 5. Anchor and focus are equal here, as FillCursorMesh calls this only
    // without a selection.
    const int32_t p = std::max(0, get_AnchorPos() - m_VisibleStart);
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    float x = p < generator->get_characterCount() ? InputFieldChar(generator, p).cursorPos.x : 0.0f;
    x /= pixelsPerUnit;
    const KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
    // A caret behind the last character of a full line would stand outside the label, so it stops
    // at the right edge.
    x = std::min(x, rect.m_XMin + rect.m_Width);
    const KorvaEngine::UILineInfo line = InputFieldLine(generator, LineOfChar(p, generator));
    const float top = line.topY / pixelsPerUnit;
    const float height = static_cast<float>(line.height) / pixelsPerUnit;
    const KorvaEngine::Vector3 corners[4] = {
        {x, top - height, 0.0f}, {x + thickness, top - height, 0.0f}, {x + thickness, top, 0.0f}, {x, top, 0.0f}};
    InputFieldAppendQuad(buffer, corners, KorvaEngine::Color32::op_Implicit(get_cursorColor()), offset);
    // The input method's window follows the caret, measured from the top of the display the canvas draws to.
    if (InputSource* source = InputFieldSource())
        source->set_compositionCursorPos(KorvaEngine::Vector2{x, InputFieldTargetScreenHeight(m_LabelText) - top});
}

void InputField::BuildSelectionQuads(VertexHelper* buffer, KorvaEngine::Vector2 offset)
{
    if (!IsAlive(m_LabelText))
        return;
    // Both ends are shifted into the window, and an end before it becomes 0, so the highlight
    // begins at the first shown character.
    const int32_t a = std::max(0, get_AnchorPos() - m_VisibleStart);
    const int32_t b = std::max(0, get_FocusPos() - m_VisibleStart);
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    const KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
    const float right = rect.m_XMin + rect.m_Width;
    const KorvaEngine::Color32 color = KorvaEngine::Color32::op_Implicit(m_HighlightColor);
    // Anchor and focus can lie in either order. The range is sorted and last is inclusive, hence
    // the - 1.
    int32_t start = std::min(a, b);
    const int32_t last = std::max(a, b) - 1;
    int32_t line = LineOfChar(start, generator);
    int32_t lineEnd = LineEndIndex(generator, line);
    const int32_t count = generator->get_characterCount();
    for (int32_t cur = start; cur <= last && cur < count; ++cur)
    {
        // A quad is added only where a line or the selection ends. With lines starting at 0 and 6,
        // selecting 2 to 9 gives last = 8: the first quad covers 2 to 5, the second 6 to 8.
        if (cur != lineEnd && cur != last)
            continue;
        const KorvaEngine::UICharInfo s = InputFieldChar(generator, start);
        const KorvaEngine::UICharInfo e = InputFieldChar(generator, cur);
        const KorvaEngine::UILineInfo info = InputFieldLine(generator, line);
        const KorvaEngine::Vector2 p0{s.cursorPos.x / pixelsPerUnit, info.topY / pixelsPerUnit};
        KorvaEngine::Vector2 p1{(e.cursorPos.x + e.charWidth) / pixelsPerUnit,
                                p0.y - static_cast<float>(info.height) / pixelsPerUnit};
        // An end past either edge of the label stops at that edge.
        if (p1.x > right)
            p1.x = right;
        else if (p1.x < rect.m_XMin)
            p1.x = rect.m_XMin;
        const KorvaEngine::Vector3 corners[4] = {{p0.x, p1.y, 0.0f}, {p1.x, p1.y, 0.0f}, {p1.x, p0.y, 0.0f}, {p0.x, p0.y, 0.0f}};
        InputFieldAppendQuad(buffer, corners, color, offset);
        // The next part begins right after this line's end, and line and lineEnd move along with
        // it so that the next quad takes the height of its own line.
        start = cur + 1;
        ++line;
        lineEnd = LineEndIndex(generator, line);
    }
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    // Must come before the length is read below; RefreshLabel and IndexBelowCursor also read the
    // length without a null check.
    if (m_Value == nullptr)
        m_Value = NewUiText("");
    m_VisibleStart = 0;
    m_VisibleEnd = m_Value->m_Length;
    // OnDisable clears the renderer, so a caret object kept from an earlier period gets its
    // material and texture back here.
    RefreshCursorMaterial();
    if (!IsAlive(m_LabelText))
        return;
    // The handlers are registered before the refresh, so a label change caused by it already finds
    // them in place.
    AddLabelHandlers();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::OnDisable()
{
    m_BlinkRoutine = nullptr;
    // Editing ends (with its edit-end event) while the caret mesh still exists.
    EndEditing();
    RemoveLabelHandlers();
    // Follows EndEditing, since restoring a cancelled value can refresh the label and queue the
    // field again. It also precedes the mesh's destruction, so that no pending rebuild creates a
    // new mesh for a disabled field.
    CanvasRebuildRegistry::UnregisterFromRebuild(this);
    // The renderer lets go of the mesh before it is destroyed. The caret object itself is kept for
    // the next time the field is enabled.
    if (IsAlive(m_CursorRenderer))
        m_CursorRenderer->Clear();
    if (m_CursorMesh != nullptr)
    {
        KorvaEngine::Object::DestroyImmediate(m_CursorMesh);
        m_CursorMesh = nullptr;
    }
    Selectable::OnDisable();
}
} // namespace KorvaUI
