// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/VertexTransforms.h"

#include <cstring>
#include <xmmintrin.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Transforms packed vertex records with SSE registers, either by one matrix or by a weighted blend
// of bone matrices. A matrix is held as four column registers; each kernel loads a vertex channel,
// multiplies the columns by its broadcast x, y and z, and stores just the bytes that the channel
// owns. Channel set, extra bytes and bone count are template parameters, so these choices are
// settled at compile time and not inside the vertex loop. The function table and the explicit
// instantiations at the end supply the variants that callers link to.
struct MatrixColumns
{
    __m128 c0, c1, c2, c3;
};

// The sixteen floats are read column by column, with the translation in elements 12 to 14.
// Unaligned loads put no 16-byte alignment demand on the matrix.
inline MatrixColumns LoadMatrix(const Matrix4x4f& m)
{
    return {_mm_loadu_ps(m.m_Data), _mm_loadu_ps(m.m_Data + 4), _mm_loadu_ps(m.m_Data + 8), _mm_loadu_ps(m.m_Data + 12)};
}

// Loads and stores of exact sizes: a full 16-byte access could touch bytes past the last record.
inline __m128 Load3(const unsigned char* p)
{
    // The fourth lane stays 0, and copying by bytes lets p have any alignment.
    alignas(16) float v[4] = {0, 0, 0, 0};
    std::memcpy(v, p, 12);
    return _mm_load_ps(v);
}

// Reads a full 16 bytes, which fits the tangent, the one channel with four floats.
inline __m128 Load4(const unsigned char* p)
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// Drops lane 3, so the bytes after the 12 written keep their content.
inline void Store3(unsigned char* p, __m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    std::memcpy(p, lanes, 12);
}

inline void Store4(unsigned char* p, __m128 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), v);
}

// The shuffle mask must be a compile-time constant, hence a switch instead of a computed mask. Any
// lane other than 0 or 1 yields z.
inline __m128 Broadcast(__m128 v, int lane)
{
    switch (lane)
    {
    case 0:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    default:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    }
}

// col0 * x + col1 * y + col2 * z.
inline __m128 TransformDirection(const MatrixColumns& m, __m128 v)
{
    __m128 r = _mm_mul_ps(m.c0, Broadcast(v, 0));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, Broadcast(v, 1)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Broadcast(v, 2)));
}

// col3 + col0 * x + col1 * y + col2 * z (the single-matrix kernels' order).
inline __m128 TransformPositionTranslationFirst(const MatrixColumns& m, __m128 v)
{
    __m128 r = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, Broadcast(v, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, Broadcast(v, 1)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Broadcast(v, 2)));
}

// col0 * x + col1 * y + col2 * z + col3 (the skinning kernels' order).
inline __m128 TransformPositionTranslationLast(const MatrixColumns& m, __m128 v)
{
    // Float addition is not associative, so adding the translation last can differ in the final
    // bits from adding it first. Merging the two position functions could change results.
    return _mm_add_ps(TransformDirection(m, v), m.c3);
}

// Tangent: the 3x3 part on x, y, z; w copied from the source.
inline __m128 TransformTangent(const MatrixColumns& m, __m128 t)
{
    const __m128 xyz = TransformDirection(m, t);
    const __m128 zw = _mm_shuffle_ps(xyz, t, _MM_SHUFFLE(3, 3, 2, 2)); // (xyz.z, xyz.z, t.w, t.w)
    return _mm_shuffle_ps(xyz, zw, _MM_SHUFFLE(2, 0, 1, 0));           // (xyz.x, xyz.y, xyz.z, t.w)
}

// Sums the channels up to the given set: 12, then 12 + 12 = 24, then 24 + 16 = 40.
constexpr int ChannelBytes(int channelSet)
{
    return channelSet == kVertexChannelsPosition ? 12 : channelSet == kVertexChannelsPositionNormal ? 24 : 40;
}

inline MatrixColumns Scaled(const MatrixColumns& m, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    return {_mm_mul_ps(m.c0, w), _mm_mul_ps(m.c1, w), _mm_mul_ps(m.c2, w), _mm_mul_ps(m.c3, w)};
}

// Scales all four columns, so the translation is blended with the same weight as the 3x3 part.
inline void AddScaled(MatrixColumns& sum, const MatrixColumns& m, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    sum.c0 = _mm_add_ps(sum.c0, _mm_mul_ps(m.c0, w));
    sum.c1 = _mm_add_ps(sum.c1, _mm_mul_ps(m.c1, w));
    sum.c2 = _mm_add_ps(sum.c2, _mm_mul_ps(m.c2, w));
    sum.c3 = _mm_add_ps(sum.c3, _mm_mul_ps(m.c3, w));
}

template <int kBonesPerVertex> inline MatrixColumns BlendBones(const Matrix4x4f* bones, const unsigned char* skin)
{
    if constexpr (kBonesPerVertex == 1)
    {
        int32_t index;
        // The record is copied out by bytes, so the skin stream needs no particular alignment. A
        // single bone has no weight and its matrix is used whole.
        std::memcpy(&index, skin, sizeof(index));
        return LoadMatrix(bones[index]);
    }
    else if constexpr (kBonesPerVertex == 2)
    {
        BoneWeights2 w;
        std::memcpy(&w, skin, sizeof(w));
        MatrixColumns m = Scaled(LoadMatrix(bones[w.boneIndex[0]]), w.weight[0]);
        AddScaled(m, LoadMatrix(bones[w.boneIndex[1]]), w.weight[1]);
        return m;
    }
    else
    {
        static_assert(kBonesPerVertex == 4, "one, two or four bones per vertex");
        BoneWeights4 w;
        std::memcpy(&w, skin, sizeof(w));
        MatrixColumns m = Scaled(LoadMatrix(bones[w.boneIndex[0]]), w.weight[0]);
        // Bone 0 already started the sum. A bone of weight 0 is still loaded, so unused slots also
        // need a valid index.
        for (int i = 1; i < 4; ++i)
            AddScaled(m, LoadMatrix(bones[w.boneIndex[i]]), w.weight[i]);
        return m;
    }
}

// Step through the skin stream: 4, 16 or 32 bytes for one, two or four bones.
constexpr int SkinRecordBytes(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? int(sizeof(BoneWeights2)) : int(sizeof(BoneWeights4));
}
} // namespace

template <int kChannelSet, int kExtraBytes>
void TransformVertexChannels(const void* src, const void* srcEnd, const void* extraSrc, const Matrix4x4f& matrix, void* out,
                             int srcStride)
{
    KORVA_ASSERT(src < srcEnd, "TransformVertexChannels needs at least one vertex");
    const MatrixColumns m = LoadMatrix(matrix);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    const unsigned char* end = static_cast<const unsigned char*>(srcEnd);
    const unsigned char* extra = static_cast<const unsigned char*>(extraSrc);
    unsigned char* o = static_cast<unsigned char*>(out);
    // The loop ends on equality, so srcEnd must lie a whole number of srcStride bytes after src;
    // otherwise s would step over it.
    for (; s != end; s += srcStride, extra += srcStride)
    {
        Store3(o, TransformPositionTranslationFirst(m, Load3(s)));
        if constexpr (kChannelSet >= kVertexChannelsPositionNormal)
            Store3(o + 12, TransformDirection(m, Load3(s + 12)));
        if constexpr (kChannelSet == kVertexChannelsPositionNormalTangent)
        {
            // The tangent is the last 16 bytes of the channels; the extra bytes follow in separate memory.
            Store4(o + 24, TransformTangent(m, Load4(s + 24)));
        }
        // The output is packed whatever the source stride: position and normal with 8 extra bytes
        // advance o by 24 + 8 = 32.
        o += ChannelBytes(kChannelSet);
        if constexpr (kExtraBytes > 0)
        {
            std::memcpy(o, extra, kExtraBytes);
            o += kExtraBytes;
        }
    }
}

template <int kChannelSet>
void TransformPositionUVVertices(const void* src, const void* srcEnd, const Matrix4x4f& matrix, void* out, uint32_t colour)
{
    KORVA_ASSERT(src < srcEnd, "TransformPositionUVVertices needs at least one vertex");
    const MatrixColumns m = LoadMatrix(matrix);
    // The normal and tangent are constants of the matrix, computed once per call.
    const float normal[3] = {-matrix.m_Data[8], -matrix.m_Data[9], -matrix.m_Data[10]};
    // Together with the normal above, this equals TransformDirection applied to a local normal (0,
    // 0, -1) and tangent (1, 0, 0). Neither is normalised, so a scaled matrix gives scaled
    // vectors.
    const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
    const unsigned char* s = static_cast<const unsigned char*>(src);
    const unsigned char* end = static_cast<const unsigned char*>(srcEnd);
    unsigned char* o = static_cast<unsigned char*>(out);
    // Each source record is 12 bytes of position and 8 of texture coordinate.
    for (; s < end; s += 20)
    {
        Store3(o, TransformPositionTranslationFirst(m, Load3(s)));
        o += 12;
        if constexpr (kChannelSet >= kVertexChannelsPositionNormal)
        {
            std::memcpy(o, normal, sizeof(normal));
            o += sizeof(normal);
        }
        if constexpr (kChannelSet == kVertexChannelsPositionNormalTangent)
        {
            std::memcpy(o, tangent, sizeof(tangent));
            o += sizeof(tangent);
        }
        // The colour goes out in the machine's byte order, followed by the coordinate from source
        // offset 12. These 12 bytes bring a position-only vertex to 24.
        std::memcpy(o, &colour, sizeof(colour));
        std::memcpy(o + 4, s + 12, 8);
        o += 12;
    }
}

// Walks three streams in step: source and output by the same channel stride, skin by its own
// record size. Positions and directions of a vertex use one blended matrix, so it is built once
// per vertex.
template <int kBonesPerVertex, int kChannelSet>
void SkinVertices(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* skin, void* out)
{
    KORVA_ASSERT(src < srcEnd, "SkinVertices needs at least one vertex");
    constexpr int kStride = ChannelBytes(kChannelSet);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    const unsigned char* end = static_cast<const unsigned char*>(srcEnd);
    const unsigned char* w = static_cast<const unsigned char*>(skin);
    unsigned char* o = static_cast<unsigned char*>(out);
    for (; s < end; s += kStride, o += kStride, w += SkinRecordBytes(kBonesPerVertex))
    {
        const MatrixColumns m = BlendBones<kBonesPerVertex>(bones, w);
        // Every channel is read before any is stored, so out may be src.
        const __m128 position = TransformPositionTranslationLast(m, Load3(s));
        if constexpr (kChannelSet == kVertexChannelsPosition)
        {
            Store3(o, position);
        }
        else if constexpr (kChannelSet == kVertexChannelsPositionNormal)
        {
            const __m128 normal = TransformDirection(m, Load3(s + 12));
            Store3(o, position);
            Store3(o + 12, normal);
        }
        else
        {
            const __m128 normal = TransformDirection(m, Load3(s + 12));
            const __m128 tangent = TransformTangent(m, Load4(s + 24));
            Store3(o, position);
            Store3(o + 12, normal);
            Store4(o + 24, tangent);
        }
    }
}

// Within a row, column n holds the variant for 4 * n extra bytes; callers index by that rule, so
// the order matters.
#define KORVA_TRANSFORM_CHANNEL_ROW(set)                                                                                         \
    {                                                                                                                            \
        TransformVertexChannels<set, 0>, TransformVertexChannels<set, 4>, TransformVertexChannels<set, 8>,                       \
            TransformVertexChannels<set, 12>, TransformVertexChannels<set, 16>, TransformVertexChannels<set, 20>                 \
    }

// Rows must follow the values of VertexChannelSet. Position and normal with 12 extra bytes is
// [1][3], whose output stride is 36. Taking the addresses here also instantiates the variants.
const TransformVertexChannelsFunc TransformVertexChannelsTable[kVertexChannelSetCount][kTransformVertexExtraSizes] = {
    KORVA_TRANSFORM_CHANNEL_ROW(kVertexChannelsPosition),
    KORVA_TRANSFORM_CHANNEL_ROW(kVertexChannelsPositionNormal),
    KORVA_TRANSFORM_CHANNEL_ROW(kVertexChannelsPositionNormalTangent),
};
#undef KORVA_TRANSFORM_CHANNEL_ROW
static_assert(sizeof(TransformVertexChannelsTable) / sizeof(TransformVertexChannelsTable[0][0]) ==
              kVertexChannelSetCount * kTransformVertexExtraSizes);

// The template body is visible only in this source file, so other files can link just to the
// channel sets instantiated here.
template void TransformPositionUVVertices<kVertexChannelsPosition>(const void*, const void*, const Matrix4x4f&, void*, uint32_t);
template void TransformPositionUVVertices<kVertexChannelsPositionNormal>(const void*, const void*, const Matrix4x4f&, void*,
                                                                         uint32_t);
template void TransformPositionUVVertices<kVertexChannelsPositionNormalTangent>(const void*, const void*, const Matrix4x4f&,
                                                                                void*, uint32_t);

// Expands to one instantiation per channel set for the given bone count.
#define KORVA_INSTANTIATE_SKIN(bones)                                                                                            \
    template void SkinVertices<bones, kVertexChannelsPosition>(const Matrix4x4f*, const void*, const void*, const void*, void*); \
    template void SkinVertices<bones, kVertexChannelsPositionNormal>(const Matrix4x4f*, const void*, const void*, const void*,   \
                                                                     void*);                                                     \
    template void SkinVertices<bones, kVertexChannelsPositionNormalTangent>(const Matrix4x4f*, const void*, const void*,         \
                                                                            const void*, void*);
// Three bone counts by three channel sets make nine kernels. Another count would also need its own
// branch in BlendBones and size in SkinRecordBytes.
KORVA_INSTANTIATE_SKIN(1)
KORVA_INSTANTIATE_SKIN(2)
KORVA_INSTANTIATE_SKIN(4)
#undef KORVA_INSTANTIATE_SKIN
