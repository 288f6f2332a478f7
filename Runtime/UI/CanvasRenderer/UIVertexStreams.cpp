// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/CanvasRenderer/UIVertexStreams.h"

#include <cstdint>
#include <cstring>

#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// The 76-byte UI vertex record scripts hold in their lists (the text layout writes the same record).
struct StreamUIVertex
{
    // With no padding the fields sit at 0, 12, 24, 40, 44, 52, 60 and 68 bytes, and the last one
    // ends at 76. Their order is the layout of the script lists, so moving a field here would mix
    // up attributes without any error.
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector2f uv2;
    Vector2f uv3;
};
// This size is also the element size demanded of the vertex lists, so padding or an added field
// stops the build here.
static_assert(sizeof(StreamUIVertex) == 76);

// A script list of elements of `elementSize` bytes.
class StreamList
{
public:
    // The name is kept as a bare pointer for later messages, so it must outlive the object; the
    // callers pass string literals.
    StreamList(ScriptingObjectPtr object, size_t elementSize, const char* name) : m_Name(name), m_ElementSize(elementSize)
    {
        // Has to come first, because the class is read through the object just below.
        if (object == nullptr)
            RaiseArgumentNullException(name);
        m_List = static_cast<VelmirList*>(object);
        // The element size is what At and Set use as their stride, so it is compared with the
        // list's real one: 12 for positions, 8 for a uv list, 4 for colours.
        VelmirClass* elementClass = VelmirListElementClass(VelmirObjectGetClass(object));
        if (elementClass == nullptr || VelmirClassValueSize(elementClass) != elementSize)
            RaiseArgumentException("The list '%s' does not hold elements of %zu bytes", name, elementSize);
        m_ElementClass = elementClass;
    }
    int32_t Size() const { return m_List->_size; }
    const char* Name() const { return m_Name; }
    // Checks no bounds: the caller keeps the index within 0 to Size() - 1 and picks a T of the
    // size given to the constructor. The reference points into the current element array.
    template <typename T> const T& At(int32_t index) const
    {
        return *static_cast<const T*>(VelmirArrayAddressAt(m_List->_items, m_ElementSize, static_cast<uintptr_t>(index)));
    }
    // Makes the list `count` long: a new element array of exactly that length only when the old one is shorter.
    void Resize(int32_t count)
    {
        // Old elements are not carried over into a new array, so callers must write all `count`
        // entries afterwards. A list with room for 16 asked for 10 keeps its array and just gets
        // size 10.
        if (m_List->_items == nullptr || VelmirArrayGetLength(m_List->_items) < static_cast<uintptr_t>(count))
            m_List->_items = VelmirArrayNew(m_ElementClass, static_cast<uintptr_t>(count));
        m_List->_size = count;
        // Moves even when the length stays the same, since the elements are about to be
        // overwritten.
        ++m_List->_version;
    }
    // Copies sizeof(T) bytes to a place computed from the list's element size, so the two must
    // agree. Resize has to have made room for the index.
    template <typename T> void Set(int32_t index, const T& value)
    {
        std::memcpy(VelmirArrayAddressAt(m_List->_items, m_ElementSize, static_cast<uintptr_t>(index)), &value, sizeof(T));
    }

private:
    VelmirList* m_List = nullptr;
    // Kept so that Resize can allocate an array of the same element type.
    VelmirClass* m_ElementClass = nullptr;
    const char* m_Name;
    size_t m_ElementSize;
};

// The eight component lists in their argument order.
struct StreamComponents
{
    // Members are built in this order, so when several lists are bad, the first one here is named
    // in the exception.
    StreamList positions, colors, uv0, uv1, uv2, uv3, normals, tangents;

    StreamComponents(ScriptingObjectPtr p, ScriptingObjectPtr c, ScriptingObjectPtr t0, ScriptingObjectPtr t1,
                     ScriptingObjectPtr t2, ScriptingObjectPtr t3, ScriptingObjectPtr n, ScriptingObjectPtr t)
        : positions(p, sizeof(Vector3f), "positions"), colors(c, sizeof(ColorRGBA32), "colors"), uv0(t0, sizeof(Vector2f), "uv0"),
          uv1(t1, sizeof(Vector2f), "uv1"), uv2(t2, sizeof(Vector2f), "uv2"), uv3(t3, sizeof(Vector2f), "uv3"),
          normals(n, sizeof(Vector3f), "normals"), tangents(t, sizeof(Vector4f), "tangents")
    {
    }
};
} // namespace

namespace UI
{
void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3,
                          ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
{
    // All nine lists are checked before the first Resize, so a bad argument leaves every output
    // list as it was.
    const StreamList source(vertices, sizeof(StreamUIVertex), "vertices");
    StreamComponents out(positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
    const int32_t count = source.Size();
    // Written in the order positions, normals, colours, uv0 to uv3, tangents.
    out.positions.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.positions.Set(i, source.At<StreamUIVertex>(i).position);
    out.normals.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.normals.Set(i, source.At<StreamUIVertex>(i).normal);
    out.colors.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.colors.Set(i, source.At<StreamUIVertex>(i).color);
    // Must stay in step with the field array in the loop below, as one channel number picks from
    // both: channel 2 copies vertex.uv2 into out.uv2.
    StreamList* uvs[] = {&out.uv0, &out.uv1, &out.uv2, &out.uv3};
    for (int channel = 0; channel < 4; ++channel)
    {
        uvs[channel]->Resize(count);
        for (int32_t i = 0; i < count; ++i)
        {
            const StreamUIVertex& vertex = source.At<StreamUIVertex>(i);
            const Vector2f* uv[] = {&vertex.uv0, &vertex.uv1, &vertex.uv2, &vertex.uv3};
            uvs[channel]->Set(i, *uv[channel]);
        }
    }
    out.tangents.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.tangents.Set(i, source.At<StreamUIVertex>(i).tangent);
}

void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    // Just the length is used, yet the element size is still checked.
    const StreamList source(vertices, sizeof(StreamUIVertex), "vertices");
    StreamList out(indices, sizeof(int32_t), "indices");
    const int32_t count = source.Size();
    // These indices, passed with the lists from SplitUIVertexStreams to CreateUIVertexStream,
    // rebuild the same vertices in the same order.
    out.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        out.Set(i, i);
}

void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3,
                          ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    StreamList out(vertices, sizeof(StreamUIVertex), "vertices");
    const StreamComponents in(positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
    const StreamList order(indices, sizeof(int32_t), "indices");
    // The indices come from script code: every one is checked against every list before anything is written.
    const StreamList* lists[] = {&in.positions, &in.colors, &in.uv0, &in.uv1, &in.uv2, &in.uv3, &in.normals, &in.tangents};
    // The length of the result comes from the index list, not from the component lists, which may
    // differ in length as long as each one covers every index.
    const int32_t count = order.Size();
    for (int32_t i = 0; i < count; ++i)
    {
        // With five positions but four uv1 entries, index 4 is refused and the message names uv1.
        const int32_t index = order.At<int32_t>(i);
        for (const StreamList* list : lists)
            if (index < 0 || index >= list->Size())
                RaiseArgumentException("The index %d (entry %d of the index list) is outside the list '%s' of %d elements", index,
                                       i, list->Name(), list->Size());
    }
    // The first change to script data, so it has to follow the checks. The vertex list cannot be
    // one of the inputs, whose elements are 4, 8, 12 or 16 bytes, so resizing leaves them intact.
    out.Resize(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // An index may occur more than once: 0, 1, 0 gives three vertices, the third equal to the
        // first.
        const int32_t index = order.At<int32_t>(i);
        StreamUIVertex vertex;
        vertex.position = in.positions.At<Vector3f>(index);
        vertex.normal = in.normals.At<Vector3f>(index);
        vertex.color = in.colors.At<ColorRGBA32>(index);
        vertex.uv0 = in.uv0.At<Vector2f>(index);
        vertex.uv1 = in.uv1.At<Vector2f>(index);
        vertex.uv2 = in.uv2.At<Vector2f>(index);
        vertex.uv3 = in.uv3.At<Vector2f>(index);
        vertex.tangent = in.tangents.At<Vector4f>(index);
        out.Set(i, vertex);
    }
}
} // namespace UI
