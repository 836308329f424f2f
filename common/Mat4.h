// Column-major 4x4 matrix for transforms and cameras (the layout OpenGL expects).
#pragma once

#include <cmath>

#include "common/Vec.h"

namespace sandsmash {

// Builds, combines, applies and inverts transforms for column vectors: in A * B, B acts first. A
// default-constructed matrix is the identity, and the builders rely on this by writing only the
// entries that differ. Points go through MultiplyPoint, which uses translation and the perspective
// divide, while directions go through MultiplyVector, which uses neither. All element access by
// row and column passes through at(), so the storage order matters only there and in Inverse,
// which indexes the array directly.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Each column is four consecutive floats, so the translation at (0, 3), (1, 3), (2, 3) sits in
    // m[12], m[13], m[14]. Indices are not checked.
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    static Mat4 Identity() { return {}; }

    Mat4 operator*(const Mat4& o) const {
        // The product is built in a separate matrix, so a = a * b is fine.
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }

    Vec3 MultiplyPoint(Vec3 p) const {
        float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
        float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
        float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
        float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
        // Affine matrices give w = 1 and skip the divide. When w is almost 0 the undivided x, y, z
        // come back, so the caller gets finite numbers but not a projected point.
        if (std::fabs(w) > 1e-12f && w != 1.0f) return {x / w, y / w, z / w};
        return {x, y, z};
    }

    // Column 3 is left out, so translation has no effect. Scale still applies, so a unit vector
    // may come back with another length.
    Vec3 MultiplyVector(Vec3 v) const {
        return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
                at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
                at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
    }

    static Mat4 Translate(Vec3 t) {
        Mat4 r;
        r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
        return r;
    }

    static Mat4 Scale(Vec3 s) {
        Mat4 r;
        r.at(0, 0) = s.x; r.at(1, 1) = s.y; r.at(2, 2) = s.z;
        return r;
    }

    // Expects a unit quaternion; another length distorts the result. A quarter turn about z has z
    // = w = 0.7071, so zz = wz = 0.5 and column 0 becomes (0, 1, 0): x turns into y.
    static Mat4 Rotate(Quat q) {
        Mat4 r;
        float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        r.at(0, 0) = 1 - 2 * (yy + zz); r.at(0, 1) = 2 * (xy - wz);     r.at(0, 2) = 2 * (xz + wy);
        r.at(1, 0) = 2 * (xy + wz);     r.at(1, 1) = 1 - 2 * (xx + zz); r.at(1, 2) = 2 * (yz - wx);
        r.at(2, 0) = 2 * (xz - wy);     r.at(2, 1) = 2 * (yz + wx);     r.at(2, 2) = 1 - 2 * (xx + yy);
        return r;
    }

    // Scale acts first, then rotation, then translation. With scale 2, a quarter turn about z and
    // translation (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2,
    // 0).
    static Mat4 TRS(Vec3 t, Quat q, Vec3 s) { return Translate(t) * Rotate(q) * Scale(s); }

    // Maps the box to -1..1 on each axis, with the view along -z: z = -zNear gives -1 and z =
    // -zFar gives 1. For left 0 and right 10, x is scaled by 0.2 and shifted by -1. Opposite
    // bounds must differ, or the divisions break down.
    static Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
        Mat4 r;
        r.at(0, 0) = 2 / (right - left);
        r.at(1, 1) = 2 / (top - bottom);
        r.at(2, 2) = -2 / (zFar - zNear);
        r.at(0, 3) = -(right + left) / (right - left);
        r.at(1, 3) = -(top + bottom) / (top - bottom);
        r.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
        return r;
    }

    static Mat4 Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
        Mat4 r;
        // fovYDeg is the full vertical angle; dividing by 360 rather than 180 halves it while
        // converting to radians. 90 degrees gives f = 1.
        float f = 1.0f / std::tan(fovYDeg * 3.14159265358979f / 360.0f);
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        // With zNear 1 and zFar 3 these two entries are -2 and -3. A point at z = -1 gets -1 / 1 =
        // -1, and one at z = -3 gets 3 / 3 = 1.
        r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
        r.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
        // Makes w equal to -z, the distance in front of the camera, which MultiplyPoint divides
        // by. The 1 that the identity left at (3, 3) must be cleared, or it would be added to w.
        r.at(3, 2) = -1;
        r.at(3, 3) = 0;
        return r;
    }

    // General inverse (cofactor expansion); the identity when singular.
    Mat4 Inverse() const {
        const float* a = m;
        float inv[16];
        // Each inv entry is a signed 3x3 determinant, already transposed into its final place, so
        // only the division by det remains.
        inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
        inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
        inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
        inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
        inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
        inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
        inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
        inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
        inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
        inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
        inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
        inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
        inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
        inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
        inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
        inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
        // Reuses the first row of inv against the first column of the matrix, which saves
        // computing more minors.
        float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
        Mat4 r;
        // The limit is absolute, so very small scales count as singular too: a uniform scale of
        // 1e-7 has determinant 1e-21 and returns the identity.
        if (std::fabs(det) < 1e-20f) return r;
        for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
        return r;
    }
};

}  // namespace sandsmash
