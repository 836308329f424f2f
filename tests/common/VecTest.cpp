/*
 * Checks rotations and matrices by carrying points through a transform and back, with a tolerance
 * of 1e-4 per component for rounding.
 */
#include <gtest/gtest.h>

#include "common/Mat4.h"
#include "common/Vec.h"

namespace sandsmash {
namespace {

void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Quat, RotatesAboutItsAxisAndInverts) {
    // A quarter turn about forward takes +x to +y, which fixes both the unit (degrees) and the
    // direction of turning.
    Quat q = Quat::AngleAxis(90, Vec3::Forward());
    ExpectNear(q * Vec3(1, 0, 0), Vec3(0, 1, 0));
    ExpectNear(q.Inverse() * (q * Vec3(0.3f, -2, 5)), Vec3(0.3f, -2, 5));
    ExpectNear((q * q) * Vec3(1, 0, 0), Vec3(-1, 0, 0));
}

TEST(Mat4, TrsAndInverseRoundTrip) {
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler(10, 20, 30), {2, 3, 4});
    Vec3 p{0.5f, -1, 2};
    ExpectNear(m.Inverse().MultiplyPoint(m.MultiplyPoint(p)), p);
    ExpectNear(Mat4::Translate({1, 2, 3}).MultiplyPoint({}), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace sandsmash
