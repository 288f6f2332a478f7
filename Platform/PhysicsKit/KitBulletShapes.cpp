// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Bullet shape of each kit geometry, and the volume, centre and inertia of a geometry for mass properties.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// Returns a new Bullet shape that the caller owns and frees through destroyBulletShape, or null
// for an unknown type. Triangle mesh and height field shapes only point at the data of their mesh
// or field, which must therefore outlive them; a convex hull shape copies its points.
btCollisionShape* createBulletShape(const GeometryHolder& g)
{
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        // Bullet keeps its margin inside the box: implicit dimensions + margin = the exact half extents.
        const Vec3& h = g.box.halfExtents;
        const float smallest = std::min(h.x, std::min(h.y, h.z));
        // Capping the margin at a tenth of the smallest half extent keeps the implicit dimensions
        // positive on thin boxes: a half extent of 0.02 allows a margin of at most 0.002 and
        // leaves at least 0.018.
        const float margin = std::min(kBoxMargin, 0.1f * smallest);
        btBoxShape* box = new btBoxShape(toBt(h));
        box->setMargin(margin);
        // Must follow setMargin, which adjusts the implicit dimensions itself.
        box->setImplicitShapeDimensions(toBt(h) - btVector3(margin, margin, margin));
        return box;
    }
    case GeometryType::kSphere:
        return new btSphereShape(g.sphere.radius);
    case GeometryType::kCapsule:
        // Bullet's height is the distance between the two cap centres, along X here. Radius 0.5
        // and halfHeight 1 give a height of 2 and a total length of 3.
        return new btCapsuleShapeX(g.capsule.radius, 2.0f * g.capsule.halfHeight);
    case GeometryType::kConvexMesh:
    {
        const ConvexMesh::Data* mesh = KitAccess::data(g.convexMesh.convexMesh);
        btConvexHullShape* hull =
            new btConvexHullShape(&mesh->vertices[0].x, static_cast<int>(mesh->vertices.size()), sizeof(Vec3));
        hull->setMargin(0.0f); // exact hull: no rounding margin around it
        hull->setLocalScaling(toBt(g.convexMesh.scale.scale));
        return hull;
    }
    case GeometryType::kTriangleMesh:
        return new btScaledBvhTriangleMeshShape(KitAccess::data(g.triangleMesh.triangleMesh)->bvh,
                                                toBt(g.triangleMesh.scale.scale));
    case GeometryType::kHeightField:
    {
        const HeightField::Data* field = KitAccess::data(g.heightField.heightField);
        // Rows run along X and columns along Z, with Y up (axis 1). The samples enter with a
        // height scale of 1, and the real spacing and height come from the local scaling set
        // below.
        btHeightfieldTerrainShape* shape = new btHeightfieldTerrainShape(
            static_cast<int>(field->rows), static_cast<int>(field->columns), field->bulletOrder.data(), 1.0f,
            static_cast<float>(field->minHeight), static_cast<float>(field->maxHeight), 1, false);
        const HeightFieldGeometry& hf = g.heightField;
        shape->setLocalScaling(btVector3(hf.rowScale, hf.heightScale, hf.columnScale));
        return shape;
    }
    default:
        return nullptr;
    }
}

// Gives the transform from the field's origin to the centre Bullet uses. With 11 rows at rowScale
// 2, x is 0.5 * 10 * 2 = 10; heights from -10 to 30 at heightScale 0.5 give y = 0.5 * 20 * 0.5 =
// 5.
btTransform heightFieldOffset(const HeightFieldGeometry& hf)
{
    // Bullet centres the field on its bounds; our origin is sample (0, 0) at height 0.
    const HeightField::Data* field = KitAccess::data(hf.heightField);
    return btTransform(btMatrix3x3::getIdentity(), btVector3(0.5f * float(field->rows - 1) * hf.rowScale,
                                                             0.5f * float(field->minHeight + field->maxHeight) * hf.heightScale,
                                                             0.5f * float(field->columns - 1) * hf.columnScale));
}

// The virtual destructor of btCollisionShape makes the type unnecessary. The triangle tree and the
// height samples are not freed with the shape, which does not own them.
void destroyBulletShape(btCollisionShape* shape, GeometryType)
{
    delete shape;
}

// ---- Mass properties -------------------------------------------------------------------------------

bool computeMassProperties(const GeometryHolder& g, float& outVolume, Vec3& outCentre, btMatrix3x3& outInertia)
{
    // The centre is zero for box, sphere and capsule, whose solids are symmetric about their
    // origin. The inertia is taken about the centre at density 1, so a caller scales it by mass /
    // volume.
    outCentre = Vec3();
    const float pi = 3.14159265358979f;
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        const Vec3& h = g.box.halfExtents;
        const float v = 8.0f * h.x * h.y * h.z;
        outVolume = v;
        // Half extents (1, 2, 3) give v = 48 and an X moment of 48 / 3 * (4 + 9) = 208.
        outInertia.setValue(v / 3.0f * (h.y * h.y + h.z * h.z), 0, 0, 0, v / 3.0f * (h.x * h.x + h.z * h.z), 0, 0, 0,
                            v / 3.0f * (h.x * h.x + h.y * h.y));
        return true;
    }
    case GeometryType::kSphere:
    {
        const float r = g.sphere.radius;
        const float v = 4.0f / 3.0f * pi * r * r * r;
        outVolume = v;
        const float i = 0.4f * v * r * r;
        outInertia.setValue(i, 0, 0, 0, i, 0, 0, 0, i);
        return true;
    }
    case GeometryType::kCapsule:
    {
        const float r = g.capsule.radius, l = 2.0f * g.capsule.halfHeight;
        // The solid is split into a cylinder of length l and two half spheres that together make
        // one full sphere.
        const float vc = pi * r * r * l, vs = 4.0f / 3.0f * pi * r * r * r;
        outVolume = vc + vs;
        const float ix = vc * r * r * 0.5f + vs * 0.4f * r * r;
        // The sphere terms move each half sphere out to its end of the cylinder: its own centroid
        // lies 3/8 r beyond the cap centre, which yields the 0.375 * l * r term.
        const float iy = vc * (l * l / 12.0f + r * r * 0.25f) + vs * (0.4f * r * r + l * l * 0.25f + 0.375f * l * r);
        outInertia.setValue(ix, 0, 0, 0, iy, 0, 0, 0, iy);
        return true;
    }
    case GeometryType::kConvexMesh:
    {
        // Sum of signed tetrahedra from the origin: volume, first moment and second moment (covariance).
        const ConvexMesh::Data* mesh = KitAccess::data(g.convexMesh.convexMesh);
        const btVector3 s = toBt(g.convexMesh.scale.scale);
        double volume = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
        double cov[3][3] = {};
        for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3)
        {
            const btVector3 a = toBt(mesh->vertices[mesh->triangles[t]]) * s;
            const btVector3 b = toBt(mesh->vertices[mesh->triangles[t + 1]]) * s;
            const btVector3 c = toBt(mesh->vertices[mesh->triangles[t + 2]]) * s;
            // Six times the signed volume of the tetrahedron formed by the triangle and the
            // origin. Parts outside the solid cancel out when the winding is consistent, so the
            // origin need not lie inside.
            const double det = a.dot(b.cross(c));
            volume += det / 6.0;
            const btVector3 sum = a + b + c;
            // A tetrahedron's centroid is the sum of its corners over 4, the origin adding
            // nothing, so volume times centroid is det / 6 * sum / 4.
            cx += det / 24.0 * sum.x();
            cy += det / 24.0 * sum.y();
            cz += det / 24.0 * sum.z();
            const btVector3* p[3] = {&a, &b, &c};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    double acc = 0.0;
                    for (int k = 0; k < 3; ++k)
                        for (int m = 0; m < 3; ++m)
                            acc += (k == m ? 2.0 : 1.0) * (*p[k])[i] * (*p[m])[j];
                    cov[i][j] += det / 120.0 * acc;
                }
        }
        // Written as a negation so that NaN is refused too, along with flat hulls and inward
        // winding. On this path outVolume and outInertia stay unwritten.
        if (!(volume > 1e-12))
            return false;
        const double centre[3] = {cx / volume, cy / volume, cz / volume};
        outVolume = static_cast<float>(volume);
        outCentre = Vec3(float(centre[0]), float(centre[1]), float(centre[2]));
        double c2[3][3];
        // Moves the second moments from the origin to the centre of mass (parallel axis theorem).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c2[i][j] = cov[i][j] - volume * centre[i] * centre[j];
        const double trace = c2[0][0] + c2[1][1] + c2[2][2];
        // Turns second moments into inertia: each diagonal entry becomes the sum of the other two
        // moments, and each off-diagonal entry changes sign.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                outInertia[i][j] = static_cast<float>((i == j ? trace : 0.0) - c2[i][j]);
        return true;
    }
    default:
        // Triangle meshes and height fields end here: they have no volume to weigh.
        return false;
    }
}
} // namespace physkit
