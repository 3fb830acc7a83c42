#pragma once
// Three-component vectors for the rendered pictures.
#include "content/strict_float.hpp"

#include <cmath>

namespace halcyone::content {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalise(Vec3 a) { return a * (1.0 / length(a)); }
inline Vec3 reflect(Vec3 d, Vec3 n) { return d - n * (2.0 * dot(d, n)); }

// Rotations by an angle whose sine and cosine are given.
inline Vec3 rotate_x(Vec3 v, double s, double c) { return {v.x, c * v.y - s * v.z, s * v.y + c * v.z}; }
inline Vec3 rotate_y(Vec3 v, double s, double c) { return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z}; }
inline Vec3 rotate_z(Vec3 v, double s, double c) { return {c * v.x - s * v.y, s * v.x + c * v.y, v.z}; }

}  // namespace halcyone::content
