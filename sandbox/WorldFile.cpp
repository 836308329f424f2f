/*
 * Turns a live particle world into a checksummed binary file and back, and hashes a world's state.
 * Saving runs CaptureWorld, which copies the world into a snapshot with material numbers of its
 * own, then EncodeWorld, then the write to disk. Loading runs DecodeWorld, which rejects a bad
 * file before it hands anything out, then ApplyWorld, which matches materials by name and centres
 * the cells in the current grid. The front of the file can be decoded alone for a preview, and
 * ReadFront serves both ways of reading. Writer and Reader have to agree on each field's width and
 * order, so a change to one side needs the same change on the other.
 */
#include "sandbox/WorldFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleWorld.h"

namespace sandsmash {

namespace {

// There is no closing zero, so sizeof gives exactly the 8 bytes that stand in the file.
constexpr char kMagic[8] = {'S', 'A', 'N', 'D', 'W', 'R', 'L', 'D'};

// The common reflected CRC-32: it starts from all ones and inverts the result. The table is built
// on the first call and shared afterwards. Empty input gives 0.
uint32_t Crc32(std::string_view data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

class Writer {
public:
    std::string out;
    void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void I64(int64_t v) { Le(static_cast<uint64_t>(v), 8); }
    // Copies the bit pattern, so a float comes back exactly as it was saved.
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    // Seven bits go into each byte, lowest first, and the top bit says that more follow. 300
    // becomes 0xAC 0x02, and values below 128 take one byte.
    void Var(uint64_t v) {
        while (v >= 0x80) {
            U8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        U8(static_cast<uint8_t>(v));
    }
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    void Zig(int32_t v) { Var((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31)); }

private:
    // Shifts instead of copying memory, so the file is little-endian whatever the machine's own
    // byte order.
    void Le(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Reads with bounds checks; the first problem sticks and every later read gives 0.
class Reader {
public:
    // Keeps a view and not a copy, so the bytes must outlive the reader and the views that Bytes
    // returns.
    explicit Reader(std::string_view data) : data_(data) {}
    bool ok() const { return ok_; }
    size_t left() const { return data_.size() - pos_; }
    size_t pos() const { return pos_; }
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    int64_t I64() { return static_cast<int64_t>(Le(8)); }
    float F32() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string_view Bytes(size_t n) {
        // A request past the end gives an empty view and leaves the position where it was. Callers
        // must test ok() before they index the result.
        if (!ok_ || left() < n) return Fail(), std::string_view();
        std::string_view s = data_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    uint64_t Var() {
        uint64_t v = 0;
        // At most ten bytes are read (shifts 0 to 63). A tenth byte that still announces another
        // is a failure, so bad data cannot keep the loop going.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = U8();
            if (!ok_) return 0;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail();
        return 0;
    }
    // A zigzag varint that must fit 32 bits.
    int32_t Zig() {
        const uint64_t v = Var();
        if (v > 0xFFFFFFFFull) return Fail(), 0;
        const uint32_t u = static_cast<uint32_t>(v);
        // Undoes the writer's folding: 3 has its lowest bit set, so 1 is inverted and gives -2.
        return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
    }

private:
    void Fail() { ok_ = false; }
    uint64_t Le(int bytes) {
        if (!ok_ || left() < static_cast<size_t>(bytes)) return Fail(), 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
        pos_ += bytes;
        return v;
    }
    std::string_view data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// gradientColor is left out on purpose: EncodeWorld stores it per cell, outside the runs. Any
// other field added to Cell must be compared here, or cells that differ in it would merge into one
// run and lose their own value.
bool SameState(const WorldSnapshot::Cell& a, const WorldSnapshot::Cell& b) {
    return a.material == b.material && a.hasBeenUpdated == b.hasBeenUpdated && a.fluidHVel == b.fluidHVel &&
           a.framesWaited == b.framesWaited && a.freshSpread == b.freshSpread && a.lifeTime == b.lifeTime &&
           a.totalLifeTime == b.totalLifeTime;
}

// The preview's part of the file: sizes and time, then (version 2) the
// thumbnail and the checksum of everything up to it. `in` reads from just
// after the version, which sits `start` bytes into `bytes`.
bool ReadFront(Reader& in, std::string_view bytes, size_t start, uint16_t version, WorldPreview& p, int& chunkWidth,
               int& chunkHeight, std::string& error) {
    const uint32_t width = in.U32(), height = in.U32(), cw = in.U32(), ch = in.U32();
    p.savedAt = in.I64();
    // The sides are checked before they are narrowed to int, and their product is taken in 64 bits
    // so that it cannot wrap past the limit. Chunks must be at least 1, because DecodeWorld
    // divides by them.
    if (!in.ok() || width < 1 || height < 1 || width > kWorldMaxSide || height > kWorldMaxSide ||
        int64_t(width) * height > kWorldMaxCells || cw < 1 || ch < 1 || cw > width || ch > height) {
        error = "the world's size is out of range (" + std::to_string(width) + " x " + std::to_string(height) +
                ", chunks " + std::to_string(cw) + " x " + std::to_string(ch) + ")";
        return false;
    }
    p.width = int(width), p.height = int(height), chunkWidth = int(cw), chunkHeight = int(ch);
    // Version 1 has neither thumbnail nor front checksum, so the next byte already belongs to the
    // material table.
    if (version < 2) return true;
    const int tw = in.U16(), th = in.U16();
    const std::string_view pixels = in.Bytes(size_t(2) * tw * th);
    // Taken before the checksum is read, because the sum covers the file from its first byte to
    // the last thumbnail pixel. Adding start makes up for the magic and version that this reader
    // did not see.
    const size_t end = start + in.pos();
    const uint32_t sum = in.U32();
    if (!in.ok()) {
        error = "the file is truncated";
        return false;
    }
    // Two zero sides mean that no thumbnail was stored; a single zero side is an error.
    if (tw > kWorldThumbnailMaxSide || th > kWorldThumbnailMaxSide || (tw == 0) != (th == 0)) {
        error = "the thumbnail is malformed";
        return false;
    }
    if (Crc32(bytes.substr(0, end)) != sum) {
        error = "the file is damaged (checksum mismatch)";
        return false;
    }
    p.thumbnailWidth = tw, p.thumbnailHeight = th;
    p.thumbnail.resize(size_t(tw) * th);
    for (size_t i = 0; i < p.thumbnail.size(); ++i)
        p.thumbnail[i] = uint16_t(uint8_t(pixels[2 * i]) | uint8_t(pixels[2 * i + 1]) << 8);
    return true;
}

// The thumbnail of what the world's image shows, fitted into the largest side.
void DrawThumbnail(const ParticleWorld& logic, WorldSnapshot& w) {
    const Image* picture = logic.texture.get();
    // Without an image of exactly the world's size the snapshot gets no thumbnail, and EncodeWorld
    // then writes zero sides.
    if (!picture || picture->width() != w.width || picture->height() != w.height) return;
    const int side = std::max(w.width, w.height);
    // The longer side is brought down to the limit and the other follows in proportion, but not
    // below 1. A world within the limit keeps one pixel per cell.
    const int tw = side > kWorldThumbnailMaxSide ? std::max(1, w.width * kWorldThumbnailMaxSide / side) : w.width;
    const int th = side > kWorldThumbnailMaxSide ? std::max(1, w.height * kWorldThumbnailMaxSide / side) : w.height;
    w.thumbnailWidth = tw, w.thumbnailHeight = th;
    w.thumbnail.resize(size_t(tw) * th);
    // Clamps and rounds to the nearest step: 0.5 of 31 is 15.5 and becomes 16. PreviewPicture in
    // the gallery unpacks the same layout.
    auto bits = [](float v, int top) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * top)); };
    uint16_t* out = w.thumbnail.data();
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const Rgba c = picture->GetPixel(x * w.width / tw, y * w.height / th);
            *out++ = uint16_t(bits(c.r, 31) << 11 | bits(c.g, 63) << 5 | bits(c.b, 31));
        }
}

// Refuses control characters and path separators. Bytes from 0x80 up pass, so UTF-8 names are
// accepted.
bool ValidName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

}  // namespace

WorldSnapshot CaptureWorld(const ParticleWorld& logic, int64_t savedAt) {
    WorldSnapshot w;
    w.width = logic.simWidth;
    w.height = logic.simHeight;
    w.chunkWidth = logic.chunkWidth;
    w.chunkHeight = logic.chunkHeight;
    w.savedAt = savedAt;
    // Material numbers of the file: the registry's order, by asset name.
    std::vector<uint8_t> index(256, 0);
    for (const ParticleObject* m : logic.particleObjects) {
        // Skips gaps, the empty type and a type that already has a number. It stops at 255 names
        // because a cell stores its number in one byte and 0 is kept for empty.
        if (!m || m->type == 0 || index[m->type] || w.materials.size() >= 255) continue;
        w.materials.push_back(m->name);
        // Taken after the name is added, so the first material is number 1 and the name of number
        // n sits at n - 1.
        index[m->type] = static_cast<uint8_t>(w.materials.size());
    }
    w.chunkColumns = logic.chunks.width();
    w.chunkRows = logic.chunks.height();
    w.chunkFlags.resize(logic.chunks.size());
    // Bit 0 is updated and bit 1 is updatedLastFrame, so 3 is the highest value, which is the
    // bound DecodeWorld checks.
    for (size_t i = 0; i < logic.chunks.size(); ++i)
        w.chunkFlags[i] = (logic.chunks[i].updated ? 1 : 0) | (logic.chunks[i].updatedLastFrame ? 2 : 0);
    w.cells.resize(logic.particles.size());
    for (size_t i = 0; i < logic.particles.size(); ++i) {
        const Particle& p = logic.particles[i];
        WorldSnapshot::Cell& c = w.cells[i];
        c.material = p.type ? index[p.type] : 0;
        c.hasBeenUpdated = p.hasBeenUpdated;
        c.fluidHVel = p.fluidHVel;
        c.gradientColor = p.gradientColor;
        c.framesWaited = p.framesWaited;
        c.freshSpread = p.freshSpread;
        c.lifeTime = p.lifeTime;
        c.totalLifeTime = p.totalLifeTime;
    }
    // Relies on the width and height set above, which it compares with the image.
    DrawThumbnail(logic, w);
    return w;
}

std::string EncodeWorld(const WorldSnapshot& w) {
    Writer out;
    // An estimate that saves reallocations; the string still grows if the runs need more.
    out.out.reserve(64 + w.cells.size() * 5);
    out.out.append(kMagic, sizeof kMagic);
    out.U16(kWorldFileVersion);
    out.U32(static_cast<uint32_t>(w.width));
    out.U32(static_cast<uint32_t>(w.height));
    out.U32(static_cast<uint32_t>(w.chunkWidth));
    out.U32(static_cast<uint32_t>(w.chunkHeight));
    out.I64(w.savedAt);
    // The preview: a thumbnail only when it is whole and within bounds.
    const bool thumb = w.thumbnailWidth > 0 && w.thumbnailHeight > 0 && w.thumbnailWidth <= kWorldThumbnailMaxSide &&
                       w.thumbnailHeight <= kWorldThumbnailMaxSide &&
                       w.thumbnail.size() == size_t(w.thumbnailWidth) * w.thumbnailHeight;
    out.U16(static_cast<uint16_t>(thumb ? w.thumbnailWidth : 0));
    out.U16(static_cast<uint16_t>(thumb ? w.thumbnailHeight : 0));
    if (thumb)
        for (uint16_t px : w.thumbnail) out.U16(px);
    // Covers everything so far, so a preview can be verified without reading the cells. The
    // checksum at the end covers the whole file, this one included.
    out.U32(Crc32(out.out));
    out.U8(static_cast<uint8_t>(std::min<size_t>(w.materials.size(), 255)));
    for (size_t i = 0; i < w.materials.size() && i < 255; ++i) {
        const std::string& name = w.materials[i];
        // The length is stored in one byte, so a longer name is cut to 255 bytes.
        const size_t n = std::min<size_t>(name.size(), 255);
        out.U8(static_cast<uint8_t>(n));
        out.out.append(name.data(), n);
    }
    out.U16(static_cast<uint16_t>(w.chunkColumns));
    out.U16(static_cast<uint16_t>(w.chunkRows));
    out.out.append(reinterpret_cast<const char*>(w.chunkFlags.data()), w.chunkFlags.size());
    // The colour picks come first, one for each cell. They tend to differ between neighbours and
    // would break up the runs that follow.
    for (const WorldSnapshot::Cell& c : w.cells) out.F32(c.gradientColor);
    // Runs follow storage order and may cross from one row into the next. 500 equal cells cost a
    // two-byte count and a single copy of the state.
    for (size_t i = 0; i < w.cells.size();) {
        size_t j = i + 1;
        while (j < w.cells.size() && SameState(w.cells[i], w.cells[j])) ++j;
        const WorldSnapshot::Cell& c = w.cells[i];
        out.Var(j - i);
        out.U8(c.material);
        // Bit 0 is the update mark, and bits 1 and 2 hold the velocity plus one, so -1, 0, 1
        // become 0, 1, 2. The highest valid byte is 1 | 2 << 1 = 5.
        out.U8(static_cast<uint8_t>((c.hasBeenUpdated ? 1 : 0) | ((c.fluidHVel + 1) & 3) << 1));
        out.Zig(c.framesWaited);
        out.Zig(c.freshSpread);
        out.Zig(c.lifeTime);
        out.Zig(c.totalLifeTime);
        i = j;
    }
    out.U32(Crc32(out.out));
    return std::move(out.out);
}

uint32_t WorldChecksum(std::string_view body) { return Crc32(body); }

// Builds the world in a local snapshot and moves it to result at the very end, so a failure leaves
// the caller's snapshot as it was.
bool DecodeWorld(std::string_view bytes, WorldSnapshot& result, std::string& error) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a sandbox world file";
        return false;
    }
    // Fourteen bytes hold the magic, the version and the closing checksum. Below that, the
    // subtraction of 4 further down would cut into the header.
    if (bytes.size() < sizeof kMagic + 2 + 4) {
        error = "the file is truncated";
        return false;
    }
    Reader head(bytes.substr(sizeof kMagic));
    const uint16_t version = head.U16();
    // Tested before the checksum, so a file from a newer format is reported by its version and not
    // as damaged.
    if (version < 1 || version > kWorldFileVersion) {
        error = "world file version " + std::to_string(version) + " is not supported (this build reads version " +
                std::to_string(kWorldFileVersion) + ")";
        return false;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    Reader tail(bytes.substr(bytes.size() - 4));
    if (Crc32(body) != tail.U32()) {
        error = "the file is damaged (checksum mismatch)";
        return false;
    }
    // Reads from the body without its last four bytes, so nothing may be left over once the cells
    // are done.
    Reader in(body.substr(sizeof kMagic + 2));
    WorldSnapshot w;
    WorldPreview front;
    if (!ReadFront(in, body, sizeof kMagic + 2, version, front, w.chunkWidth, w.chunkHeight, error)) return false;
    w.width = front.width, w.height = front.height, w.savedAt = front.savedAt;
    w.thumbnailWidth = front.thumbnailWidth, w.thumbnailHeight = front.thumbnailHeight;
    w.thumbnail = std::move(front.thumbnail);
    const int materials = in.U8();
    for (int i = 0; i < materials && in.ok(); ++i) {
        const std::string_view name = in.Bytes(in.U8());
        if (!in.ok() || !ValidName(name)) {
            error = "material name " + std::to_string(i + 1) + " is malformed";
            return false;
        }
        w.materials.emplace_back(name);
    }
    w.chunkColumns = in.U16();
    w.chunkRows = in.U16();
    // The counts are sides divided by chunk size, rounded up: 350 cells in chunks of 20 need (350
    // + 19) / 20 = 18 rows.
    if (!in.ok() || w.chunkColumns != (w.width + w.chunkWidth - 1) / w.chunkWidth ||
        w.chunkRows != (w.height + w.chunkHeight - 1) / w.chunkHeight) {
        error = "the chunk table does not match the world's size";
        return false;
    }
    const std::string_view flags = in.Bytes(size_t(w.chunkColumns) * w.chunkRows);
    const size_t cells = size_t(w.width) * w.height;
    // The colour picks need four bytes a cell. Checking that here keeps a short file that claims a
    // huge size from causing a large allocation below.
    if (!in.ok() || in.left() < cells * 4) {
        error = "the file is truncated";
        return false;
    }
    w.chunkFlags.assign(flags.begin(), flags.end());
    for (uint8_t f : w.chunkFlags)
        if (f > 3) {
            error = "a chunk flag is out of range";
            return false;
        }
    w.cells.resize(cells);
    for (WorldSnapshot::Cell& c : w.cells) {
        c.gradientColor = in.F32();
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(c.gradientColor >= 0 && c.gradientColor <= 1)) {
            error = "a colour pick is out of range";
            return false;
        }
    }
    for (size_t i = 0; i < cells;) {
        const uint64_t run = in.Var();
        WorldSnapshot::Cell c;
        c.material = in.U8();
        const uint8_t f = in.U8();
        c.framesWaited = in.Zig();
        c.freshSpread = in.Zig();
        c.lifeTime = in.Zig();
        c.totalLifeTime = in.Zig();
        if (!in.ok()) {
            error = "the file is truncated";
            return false;
        }
        // A run of 0 would never move the loop on, and one longer than the cells left would write
        // past the end. Material numbers beyond the table are refused here, which lets ApplyWorld
        // index its table directly. Velocity code 3 has no meaning.
        if (run < 1 || run > cells - i || c.material > w.materials.size() || f > 5 || ((f >> 1) & 3) == 3) {
            error = "the cells are malformed";
            return false;
        }
        c.hasBeenUpdated = f & 1;
        c.fluidHVel = static_cast<int8_t>(((f >> 1) & 3) - 1);
        for (uint64_t k = 0; k < run; ++k, ++i) {
            // The run's cell carries no colour pick of its own, so the pick read earlier is put
            // back after the copy.
            const float pick = w.cells[i].gradientColor;
            w.cells[i] = c;
            w.cells[i].gradientColor = pick;
        }
    }
    if (in.left() != 0) {
        error = "the file has data after the cells";
        return false;
    }
    result = std::move(w);
    return true;
}

bool DecodeWorldPreview(std::string_view bytes, WorldPreview& result, std::string& error) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a sandbox world file";
        return false;
    }
    Reader in(bytes.substr(sizeof kMagic));
    const uint16_t version = in.U16();
    if (!in.ok()) {
        error = "the file is truncated";
        return false;
    }
    if (version < 1 || version > kWorldFileVersion) {
        error = "world file version " + std::to_string(version) + " is not supported (this build reads version " +
                std::to_string(kWorldFileVersion) + ")";
        return false;
    }
    // A fresh reader that starts right after the version, because ReadFront adds start to the
    // reader's position to find the end of the checksummed part.
    Reader front(bytes.substr(sizeof kMagic + 2));
    WorldPreview p;
    int chunkWidth = 0, chunkHeight = 0;
    if (!ReadFront(front, bytes, sizeof kMagic + 2, version, p, chunkWidth, chunkHeight, error)) return false;
    result = std::move(p);
    return true;
}

WorldApplied ApplyWorld(const WorldSnapshot& w, ParticleWorld& logic) {
    WorldApplied report;
    // The file's material numbers as this build's types; a name it lacks empties its cells.
    std::vector<uint8_t> type(w.materials.size() + 1, 0);
    for (size_t i = 0; i < w.materials.size(); ++i) {
        // The first material with the name wins. An entry left at 0 makes those cells empty and
        // puts the name in the report.
        for (const ParticleObject* m : logic.particleObjects)
            if (m && m->name == w.materials[i]) {
                type[i + 1] = m->type;
                break;
            }
        if (!type[i + 1]) report.unknownMaterials.push_back(w.materials[i]);
    }
    const int W = logic.simWidth, H = logic.simHeight;
    const bool same = w.width == W && w.height == H && w.chunkColumns == logic.chunks.width() &&
                      w.chunkRows == logic.chunks.height();
    report.resized = !(w.width == W && w.height == H);
    // The saved world, centred (rounding down, so an odd crop takes the extra cell on the left and bottom).
    auto half = [](int d) { return d >= 0 ? d / 2 : -((1 - d) / 2); };
    const int ox = half(W - w.width), oy = half(H - w.height);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ParticleRef p = logic.particles(x, y);
            const int sx = x - ox, sy = y - oy;
            // Cells outside the saved world are emptied but keep their present colour pick, so the
            // pick stays a valid value.
            if (sx < 0 || sy < 0 || sx >= w.width || sy >= w.height) {
                const float pick = p.gradientColor;
                p = Particle();
                p.gradientColor = pick;
                continue;
            }
            const WorldSnapshot::Cell& c = w.cells[size_t(sy) * w.width + sx];
            p.type = type[c.material];
            p.hasBeenUpdated = c.hasBeenUpdated;
            p.fluidHVel = c.fluidHVel;
            p.gradientColor = c.gradientColor;
            if (c.material && !p.type) {  // a material this build lacks: an empty cell
                p.framesWaited = p.freshSpread = p.lifeTime = p.totalLifeTime = 0;
            } else {
                p.framesWaited = c.framesWaited;
                p.freshSpread = c.freshSpread;
                p.lifeTime = c.lifeTime;
                p.totalLifeTime = c.totalLifeTime;
            }
        }
    // Redraw everything: every chunk active for one drawing, then the flags
    // (and the marks the drawing clears) as they were saved.
    std::vector<uint8_t> marks(logic.particles.size());
    const ParticleGrid& cells = logic.particles;
    // Saved now because the drawing below clears these marks; they are part of the saved state and
    // are put back afterwards.
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = cells[i].hasBeenUpdated;
    for (Chunk& c : logic.chunks) c = Chunk{true, true};
    logic.ForgetDrawnColours();
    logic.DrawParticles();
    for (size_t i = 0; i < marks.size(); ++i) logic.particles[i].hasBeenUpdated = marks[i];
    for (size_t i = 0; i < logic.chunks.size(); ++i) {
        // The saved flags belong to chunk positions, so they can be used only when the size and
        // the chunk table both match.
        const uint8_t f = same ? w.chunkFlags[i] : 3;  // another size: everything wakes up
        logic.chunks[i] = Chunk{(f & 1) != 0, (f & 2) != 0};
    }
    return report;
}

bool SaveWorldFile(const std::string& path, const ParticleWorld& logic, int64_t savedAt, std::string& error) {
    // The whole file is built in memory before the path is touched.
    return WriteFileReplacing(path, EncodeWorld(CaptureWorld(logic, savedAt)), &error);
}

bool ReadWorldFile(const std::string& path, WorldSnapshot& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, which the check below catches. The limit of 32 bytes a cell leaves
    // room for the worst case, a run of a single cell: 4 for the colour, 1 for the count, 2 for
    // material and flags, and four numbers of up to 5 bytes, 27 in all.
    const std::streamoff size = in.tellg();
    // The largest world the format allows, with room for its runs.
    if (size < 0 || size > kWorldMaxCells * 32 + 4096) {
        error = path + ": the file is too large to be a world";
        return false;
    }
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) {
        error = "cannot read " + path;
        return false;
    }
    if (!DecodeWorld(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ReadWorldPreview(const std::string& path, WorldPreview& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Magic, version, header, the largest thumbnail and its checksum.
    constexpr size_t kFront = 8 + 2 + 16 + 8 + 4 + 2 * kWorldThumbnailMaxSide * kWorldThumbnailMaxSide + 4;
    std::string bytes(kFront, '\0');
    // Files shorter than the buffer are normal, so the result of the read is not tested. gcount
    // tells how much arrived, and the decoder reports a front that is cut off.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (!DecodeWorldPreview(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool LoadWorldFile(const std::string& path, ParticleWorld& logic, std::string& error) {
    if (!logic.isSetUp()) {
        error = "the world is not set up yet";
        return false;
    }
    WorldSnapshot w;
    // Decoding finishes before ApplyWorld changes anything, so false means the live world is as it
    // was.
    if (!ReadWorldFile(path, w, error)) return false;
    const WorldApplied applied = ApplyWorld(w, logic);
    for (const std::string& name : applied.unknownMaterials)
        Log::Warning("%s: this build has no material \"%s\"; its cells are empty", path.c_str(), name.c_str());
    return true;
}

// A 64-bit FNV-1a hash over the cells in storage order and then the chunk flags. Two worlds with
// the same contents in other places give different input, and materials enter by their type
// number, not by name.
uint64_t WorldHash(const ParticleWorld& logic) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const Particle& p : logic.particles) {
        uint32_t pick;
        // Hashes the float's bits, so even the smallest difference in a pick changes the input.
        std::memcpy(&pick, &p.gradientColor, 4);
        // The cast to uint8_t keeps a velocity of -1 at 255. Extended straight to 64 bits it would
        // set all the higher bits and hide the colour pick.
        mix(p.type | uint64_t(p.hasBeenUpdated) << 8 | uint64_t(uint8_t(p.fluidHVel)) << 16 | uint64_t(pick) << 32);
        mix(uint64_t(uint32_t(p.framesWaited)) | uint64_t(uint32_t(p.freshSpread)) << 32);
        mix(uint64_t(uint32_t(p.lifeTime)) | uint64_t(uint32_t(p.totalLifeTime)) << 32);
    }
    for (const Chunk& c : logic.chunks) mix(uint64_t(c.updated) | uint64_t(c.updatedLastFrame) << 1);
    return h;
}

}  // namespace sandsmash
