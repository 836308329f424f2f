// Pictures and images larger than the limits are refused before anything big
// is allocated: a 74-byte file may claim billions of pixels.
#include <gtest/gtest.h>

#include "engine/core/Limits.h"
#include "engine/render/Image.h"
#include "engine/render/Png.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PngBomb.h"

namespace sandsmash::testing {
namespace {

// Wide enough for the unsigned sides written to a PNG as well as the int sides given to an Image;
// the tests narrow them at the call.
struct Size {
    int64_t width, height;
};
// Gives cases names such as 8193x1. gtest accepts only letters, digits and underscores here, and
// the names within a suite must be unique.
std::string SizeName(const ::testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

TEST(ImageLimits, SideAndPixelCountBoundsMeetExactlyAtTheLimit) {
    using limits::ImageSizeAllowed;
    EXPECT_TRUE(ImageSizeAllowed(limits::kMaxImageSide, 1));
    EXPECT_TRUE(ImageSizeAllowed(1, limits::kMaxImageSide));
    // 4096 * 4096 is 16777216, exactly the pixel limit; one more row below goes over it though
    // both sides are allowed.
    EXPECT_TRUE(ImageSizeAllowed(4096, 4096));
    EXPECT_FALSE(ImageSizeAllowed(limits::kMaxImageSide + 1, 1));
    EXPECT_FALSE(ImageSizeAllowed(1, limits::kMaxImageSide + 1));
    EXPECT_FALSE(ImageSizeAllowed(4096, 4097));
    EXPECT_FALSE(ImageSizeAllowed(0, 10));
    // The product would be 2 to the power 80, which overflows 64 bits, so the answer cannot rest
    // on multiplying alone.
    EXPECT_FALSE(ImageSizeAllowed(int64_t{1} << 40, int64_t{1} << 40));
}

class OversizedPicture : public EngineTest, public ::testing::WithParamInterface<Size> {};

TEST_P(OversizedPicture, IsRefusedWithOneErrorLine) {
    const Size s = GetParam();
    const std::string path = temp->File("bomb.png");
    WritePngClaiming(path, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height));
    EXPECT_EQ(Png::Read(path), nullptr);
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The limits are spelled out as numbers, so changing either constant means changing this text
    // too.
    EXPECT_EQ(errors[0], "Picture " + path + " is " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                             ", larger than allowed (8192 pixels a side, 16777216 pixels in all)");
}

// 8193x1 breaks the side limit with few pixels, while 4097x4097 has allowed sides but 16785409
// pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, OversizedPicture,
                         ::testing::Values(Size{32768, 32767}, Size{8193, 1}, Size{1, 8193}, Size{4097, 4097},
                                           Size{1000000, 1000000}),
                         SizeName);

class OversizedImage : public EngineTest, public ::testing::WithParamInterface<Size> {};

TEST_P(OversizedImage, BecomesOnePixelWithOneErrorLine) {
    const Size s = GetParam();
    // A constructor has no result to report failure with, so the refusal shows as a valid 1x1
    // image, its buffer included, and one logged error.
    Image image(static_cast<int>(s.width), static_cast<int>(s.height));
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.height(), 1);
    EXPECT_EQ(image.pixels().size(), 1u);
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
}

// INT32_MAX on both sides would overflow a 32-bit pixel count.
INSTANTIATE_TEST_SUITE_P(Sizes, OversizedImage,
                         ::testing::Values(Size{32768, 32767}, Size{8193, 1}, Size{4097, 4097},
                                           Size{INT32_MAX, INT32_MAX}, Size{INT32_MAX, 1}),
                         SizeName);

TEST_F(EngineTest, PicturesWithinTheLimitsStillRoundTrip) {
    Image image(limits::kMaxImageSide, 2);
    // Marks the far corner of the widest image allowed, where a mistake in row length or order
    // would lose the red pixel.
    image.SetPixel(limits::kMaxImageSide - 1, 1, Rgba(1, 0, 0, 1));
    const std::string path = temp->File("wide.png");
    ASSERT_TRUE(Png::Write(path, image));
    auto back = Png::Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), limits::kMaxImageSide);
    EXPECT_EQ(back->GetPixel32(limits::kMaxImageSide - 1, 1).r, 255);
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
}

}  // namespace
}  // namespace sandsmash::testing
