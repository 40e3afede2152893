/*
 * Tests world shapes against each other, against points in the XY plane and against rays. Overlaps
 * picks a helper by the kinds of the two shapes, with `flat` choosing the planar form of the
 * sphere and circle tests. The box tests rely on unit axes at right angles and on half extents
 * that are not negative. Nothing is stored between calls.
 */
#include "engine/physics/Overlap.h"

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Dot2(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y; }
Vector3 Flat(Vector3 v) { return {v.x, v.y, 0}; }
float Component(Vector3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float Extent(const WorldShape& s, int i) { return Component(s.halfExtents, i); }

bool SphereSphere(const WorldShape& a, const WorldShape& b, bool flat) {
  Vector3 d = flat ? Flat(b.center - a.center) : b.center - a.center;
  float r = a.radius + b.radius;
  return Dot(d, d) <= r * r;
}

// The closest point of the box to the sphere's centre, in the box's axes.
bool BoxSphere(const WorldShape& box, const WorldShape& sphere, bool flat) {
  // Measures how far the centre lies past the faces on each axis; an axis where it lies between
  // the faces adds nothing. With half extents 1 and the centre at (4, 5, 0), the excesses are 3
  // and 4, so a radius of 5 just touches.
  Vector3 d = flat ? Flat(sphere.center - box.center) : sphere.center - box.center;
  float outside = 0;
  for (int i = 0; i < (flat ? 2 : 3); ++i) {
    float along = Dot(d, box.axes[i]);
    float excess = std::fabs(along) - Extent(box, i);
    if (excess > 0) outside += excess * excess;
  }
  return outside <= sphere.radius * sphere.radius;
}

// Separating axes: the faces of both boxes, then the cross products of their edges.
bool BoxBox(const WorldShape& a, const WorldShape& b) {
  // Two nearly parallel edges have a cross product close to zero, and rounding could then show a
  // false gap. This small padding on absR keeps such an axis from separating the boxes.
  constexpr float kParallel = 1e-6f;
  float r[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = Dot(a.axes[i], b.axes[j]);
      absR[i][j] = std::fabs(r[i][j]) + kParallel;
    }
  Vector3 d = b.center - a.center;
  float t[3] = {Dot(d, a.axes[0]), Dot(d, a.axes[1]), Dot(d, a.axes[2])};
  for (int i = 0; i < 3; ++i) {
    float ra = Extent(a, i);
    // Half the length of b's shadow on a's axis i. A gap exists if the centres lie further apart
    // on that axis than both half shadows together; one such axis proves the boxes apart.
    float rb = Extent(b, 0) * absR[i][0] + Extent(b, 1) * absR[i][1] + Extent(b, 2) * absR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = Extent(a, 0) * absR[0][j] + Extent(a, 1) * absR[1][j] + Extent(a, 2) * absR[2][j];
    float rb = Extent(b, j);
    // Projects d on b's axis j using the values already in t and r.
    if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb) return false;
  }
  // Face axes alone miss boxes that pass each other edge to edge, so the nine edge pairs are
  // tested too. An edge axis is perpendicular to a's axis i and b's axis j, so those two extents
  // drop out of ra and rb.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = Extent(a, i1) * absR[i2][j] + Extent(a, i2) * absR[i1][j];
      float rb = Extent(b, j1) * absR[i][j2] + Extent(b, j2) * absR[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// In the plane the two edge directions of each rectangle are enough, four axes in all. The small
// slack in the comparison lets rectangles that just touch survive rounding.
bool Box2DBox2D(const WorldShape& a, const WorldShape& b) {
  Vector3 d = Flat(b.center - a.center);
  const WorldShape* shapes[2] = {&a, &b};
  for (const WorldShape* owner : shapes)
    for (int k = 0; k < 2; ++k) {
      Vector3 axis = owner->axes[k];
      float ra = 0, rb = 0;
      for (int i = 0; i < 2; ++i) {
        ra += Extent(a, i) * std::fabs(Dot2(a.axes[i], axis));
        rb += Extent(b, i) * std::fabs(Dot2(b.axes[i], axis));
      }
      if (std::fabs(Dot2(d, axis)) > ra + rb + 1e-6f) return false;
    }
  return true;
}

bool IsBox(const WorldShape& s) { return s.kind == WorldShape::Kind::Box || s.kind == WorldShape::Kind::Box2D; }

}  // namespace

// Each box axis adds its reach along x, y and z: a square with half extents 1 turned by 45 degrees
// reaches about 0.707 + 0.707 = 1.414 both ways. Physics::Step sorts and sweeps by these bounds,
// so they must not come out smaller than the shape.
Bounds BoundsOf(const WorldShape& s) {
  Vector3 e;
  if (IsBox(s)) {
    const int axes = s.is2D() ? 2 : 3;
    for (int j = 0; j < axes; ++j) {
      e.x += std::fabs(s.axes[j].x) * Extent(s, j);
      e.y += std::fabs(s.axes[j].y) * Extent(s, j);
      e.z += std::fabs(s.axes[j].z) * Extent(s, j);
    }
  } else {
    e = {s.radius, s.radius, s.radius};
  }
  if (s.is2D()) e.z = 0;
  return {s.center - e, s.center + e};
}

bool Overlaps(const WorldShape& a, const WorldShape& b) {
  if (a.is2D() != b.is2D()) return false;
  const bool flat = a.is2D();
  if (IsBox(a) && IsBox(b)) return flat ? Box2DBox2D(a, b) : BoxBox(a, b);
  if (IsBox(a)) return BoxSphere(a, b, flat);
  // BoxSphere takes the box first, hence the swapped arguments.
  if (IsBox(b)) return BoxSphere(b, a, flat);
  return SphereSphere(a, b, flat);
}

bool ContainsPoint2D(const WorldShape& s, Vector2 point) {
  if (!s.is2D()) return false;
  Vector3 d{point.x - s.center.x, point.y - s.center.y, 0};
  if (s.kind == WorldShape::Kind::Circle2D) return Dot2(d, d) <= s.radius * s.radius;
  return std::fabs(Dot2(d, s.axes[0])) <= Extent(s, 0) && std::fabs(Dot2(d, s.axes[1])) <= Extent(s, 1);
}

std::optional<RayHit> Intersect(const Ray& ray, const WorldShape& s, float maxDistance) {
  if (s.is2D()) return std::nullopt;
  float length = std::sqrt(Dot(ray.direction, ray.direction));
  // Written this way round so that a NaN length is refused along with zero.
  if (!(length > 0)) return std::nullopt;
  Vector3 dir = ray.direction * (1 / length);
  Vector3 back = dir * -1.0f;

  if (s.kind == WorldShape::Kind::Sphere) {
    Vector3 m = ray.origin - s.center;
    float b = Dot(m, dir);
    float c = Dot(m, m) - s.radius * s.radius;
    if (c <= 0) return RayHit{0, ray.origin, back};  // starts inside
    // The origin is outside here, so a ray heading away from the centre cannot hit.
    if (b > 0) return std::nullopt;
    float disc = b * b - c;
    if (disc < 0) return std::nullopt;
    // The smaller root is the entry point. From 5 away, straight at a sphere of radius 1: b = -5,
    // c = 24, disc = 1, so t = 4.
    float t = -b - std::sqrt(disc);
    if (t > maxDistance) return std::nullopt;
    Vector3 point = ray.origin + dir * t;
    Vector3 n = point - s.center;
    float nl = std::sqrt(Dot(n, n));
    return RayHit{t, point, nl > 0 ? n * (1 / nl) : back};
  }

  // Slabs of the box in its own axes.
  Vector3 m = ray.origin - s.center;
  // The stretch of the ray still inside the slabs tested so far. Starting at 0 and maxDistance
  // rules out boxes behind the origin or too far away.
  float tMin = 0, tMax = maxDistance;
  int hitAxis = -1;
  float hitSign = 0;
  for (int i = 0; i < 3; ++i) {
    float o = Dot(m, s.axes[i]);
    float d = Dot(dir, s.axes[i]);
    float e = Extent(s, i);
    // A ray parallel to the slab never crosses its faces: it misses if it starts outside them,
    // otherwise this axis sets no limit. It also avoids dividing by nearly zero.
    if (std::fabs(d) < 1e-9f) {
      if (std::fabs(o) > e) return std::nullopt;
      continue;
    }
    float t1 = (-e - o) / d, t2 = (e - o) / d;
    float sign = -1;  // entering through the face on the negative side
    // A ray going against the axis meets the positive face first: with o = 5, e = 1 and d = -1, t1
    // = 6 and t2 = 4 are swapped and the sign turns to 1.
    if (t1 > t2) std::swap(t1, t2), sign = 1;
    // The latest entry decides the face that is hit.
    if (t1 > tMin) tMin = t1, hitAxis = i, hitSign = sign;
    tMax = std::min(tMax, t2);
    if (tMin > tMax) return std::nullopt;
  }
  // hitAxis stays -1 when no entry lies ahead of the origin, as when the ray starts inside; tMin
  // is then 0.
  Vector3 normal = hitAxis < 0 ? back : s.axes[hitAxis] * hitSign;
  return RayHit{tMin, ray.origin + dir * tMin, normal};
}

}  // namespace Engine
