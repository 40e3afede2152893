#pragma once
// A 4 x 4 matrix of floats, column-major (as OpenGL takes it): m[column * 4 + row].
// Points are column vectors: (A * B) * p applies B first.

#include <array>

#include "engine/scene/Math.h"

namespace Engine {

struct Matrix4x4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
  float at(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }

  static Matrix4x4 Identity() { return {}; }
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Scale(Vector3 s);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  // OpenGL's projections: camera space looks down -z, clip z from -1 (near) to 1 (far).
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  static Matrix4x4 Perspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);

  friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  // The point p (w = 1) transformed, divided by the resulting w.
  Vector3 MultiplyPoint(Vector3 p) const;
  // The point p transformed by an affine matrix (the bottom row ignored).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  // The point p (w = 1) transformed, w kept.
  Vector4 MultiplyPoint4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
  // The inverse; the identity for a singular matrix.
  Matrix4x4 Inverse() const;
};

}  // namespace Engine
