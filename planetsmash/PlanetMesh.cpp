/*
 * Builds a planet's geometry and pictures from a PlanetLook: the solid parts with their colliders,
 * a one-piece preview, the ring, and the textures they use. Parts and preview start from one
 * shared icosphere, for which MakeSurface works out a height, radius and latitude per vertex.
 * BuildPlanetGeometry gives each face to its nearest seed direction and closes each group of faces
 * into a solid reaching down to the core radius. MeshBuffers collects the triangles and turns them
 * into a Mesh. The texture coordinates written here and the layout painted by PlanetPalette depend
 * on the same constants and must change together.
 */
#include "planetsmash/PlanetMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/core/Random.h"

namespace sandsmash {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kLevel = 4;         // 5120 faces: about 26 per part
// A share of the distance from the axis: a point 0.1 away from it moves in to 0.0965.
constexpr float kCrack = 0.035f;  // how far each part is pulled toward its own axis

// Corners are shared between faces, so data stored per vertex needs one entry for each element of
// `v`.
struct Ico {
    std::vector<Vec3> v;
    std::vector<std::array<int, 3>> f;
    std::vector<std::array<int, 3>> across;  // the face across each edge (v0v1, v1v2, v2v0)
};

// Splits each face of an icosahedron into four, `level` times: 20 faces become 20 * 256 = 5120 at
// level 4. Neighbours are then looked up through their common edges.
Ico MakeIco(int level) {
    Ico ico;
    const float t = (1 + std::sqrt(5.0f)) / 2;
    ico.v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& p : ico.v) p = p.Normalized();
    ico.f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int l = 0; l < level; ++l) {
        // Remembers the midpoints of this level so that two faces sharing an edge get the same new
        // vertex. Separate copies would have different indices, and the neighbour search below
        // would find no match.
        std::unordered_map<uint64_t, int> mid;
        auto middle = [&](int a, int b) {
            // The smaller index goes into the high half, so edge 7-3 and edge 3-7 give the same
            // key.
            const uint64_t key = uint64_t(std::min(a, b)) << 32 | uint32_t(std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            ico.v.push_back(((ico.v[a] + ico.v[b]) * 0.5f).Normalized());
            const int id = static_cast<int>(ico.v.size()) - 1;
            mid.emplace(key, id);
            return id;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(ico.f.size() * 4);
        for (auto& f : ico.f) {
            const int a = middle(f[0], f[1]), b = middle(f[1], f[2]), c = middle(f[2], f[0]);
            // The three corner triangles and the middle one keep the winding of the face they came
            // from, on which the edge lookup relies.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        ico.f = std::move(next);
    }
    // Keyed by directed edge. As the faces are wound alike, a neighbour runs along the common edge
    // the other way, so the face across 5 to 9 is the one stored under 9 to 5.
    std::unordered_map<uint64_t, int> edgeFace;
    edgeFace.reserve(ico.f.size() * 3);
    for (int i = 0; i < static_cast<int>(ico.f.size()); ++i)
        for (int e = 0; e < 3; ++e) edgeFace[uint64_t(ico.f[i][e]) << 32 | uint32_t(ico.f[i][(e + 1) % 3])] = i;
    ico.across.resize(ico.f.size());
    for (int i = 0; i < static_cast<int>(ico.f.size()); ++i)
        for (int e = 0; e < 3; ++e) {
            auto it = edgeFace.find(uint64_t(ico.f[i][(e + 1) % 3]) << 32 | uint32_t(ico.f[i][e]));
            ico.across[i][e] = it == edgeFace.end() ? -1 : it->second;
        }
    return ico;
}

const Ico& SharedIco() {
    static const Ico ico = MakeIco(kLevel);
    return ico;
}

// Value noise in 3D on a hashed lattice.
float Hash(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= uint32_t(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The top 24 bits divided by 2^24 - 1 give a value from 0 to 1, both ends included; a float
    // holds 24 bits exactly.
    return float(h >> 8) / 16777215.0f;
}

float Noise(Vec3 p, uint32_t seed) {
    // Uses floor because a plain cast rounds toward zero: -0.3 must fall in cell -1 with a
    // fraction of 0.7, or the noise would break at the axes.
    const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
    // The curve is flat at 0 and 1, so the slope does not jump where two lattice cells meet.
    auto s = [](float t) { return t * t * (3 - 2 * t); };
    const float fx = s(p.x - x0), fy = s(p.y - y0), fz = s(p.z - z0);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c[2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            c[dz][dy] = lerp(Hash(x0, y0 + dy, z0 + dz, seed), Hash(x0 + 1, y0 + dy, z0 + dz, seed), fx);
    return lerp(lerp(c[0][0], c[0][1], fy), lerp(c[1][0], c[1][1], fy), fz);
}

// Sums octaves of halving strength and divides by the total weight, 1.9375 for five octaves, so
// the result stays within 0..1. At least one octave is needed, otherwise this divides zero by
// zero.
float Fbm(Vec3 p, int octaves, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(p, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= 0.5f;
        p = p * 2.03f + Vec3{17.1f, 3.7f, 9.2f};
    }
    return sum / norm;
}

struct Surface {
    std::vector<float> height;  // 0..1 per icosphere vertex
    std::vector<float> radius;
    std::vector<float> lat;     // palette v
};

// Takes two passes, since the heights can be stretched to the full 0..1 only once the lowest and
// highest are known.
Surface MakeSurface(const PlanetLook& look) {
    const Ico& ico = SharedIco();
    Surface s;
    const size_t n = ico.v.size();
    s.height.resize(n);
    s.radius.resize(n);
    s.lat.resize(n);
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        s.height[i] = Fbm(ico.v[i] * look.noiseFrequency + Vec3{5.3f, 1.1f, 7.7f}, look.noiseOctaves, look.seed);
        lo = std::min(lo, s.height[i]);
        hi = std::max(hi, s.height[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        float h = hi > lo ? (s.height[i] - lo) / (hi - lo) : 0.5f;
        // The sea levels the radius only. With sea 0.5, a height of 0.2 gets the radius of 0.5,
        // but the stored height stays 0.2 and still picks the colour.
        float shaped = look.sea >= 0 ? std::max(h, look.sea) : h;
        s.height[i] = h;
        // Relief is the whole span from lowest to highest: 0.08 gives radii from 0.96 to 1.04.
        s.radius[i] = 1 + look.relief * (shaped - 0.5f);
        // Turns the vertex's y into an even latitude scale, 0 at the south pole and 1 at the
        // north; y = 0.5 is 30 degrees and gives 0.667.
        float v = 0.5f + std::asin(std::clamp(ico.v[i].y, -1.0f, 1.0f)) / kPi;
        // The noise shifts the latitude by at most 0.12 at full turbulence, which bends the bands
        // when the palette is looked up.
        if (look.turbulence > 0)
            v += look.turbulence * 0.12f * (Fbm(ico.v[i] * 2.5f, 3, look.seed + 7) - 0.5f) * 2;
        s.lat[i] = std::clamp(v, 0.01f, 0.99f);
    }
    return s;
}

// Flat-shaded triangles, three vertices each. A collider keeps only positions
// and triangles, and white vertex colours are left out (white is the default):
// the meshes stay in memory for as long as the scene, so they hold nothing unused.
struct MeshBuffers {
    enum class Keep { All, NoColors, Shape };
    explicit MeshBuffers(Keep k = Keep::All) : keep(k) {}
    Keep keep;
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<Rgba> col;
    std::vector<int> tri;

    // Accepts the corners in either order: `outward` needs only to point roughly away from the
    // solid, as just the sign of the dot product counts. Each call adds three vertices of its own,
    // so the triangle keeps one flat normal.
    void Triangle(Vec3 a, Vec3 b, Vec3 c, Vec2 ua, Vec2 ub, Vec2 uc, Rgba color, Vec3 outward) {
        Vec3 n = Vec3::Cross(b - a, c - a);
        const float len = n.Length();
        // The length is twice the triangle's area. A sliver this thin has no usable normal and is
        // dropped.
        if (len < 1e-9f) return;
        n = n / len;
        if (Vec3::Dot(n, outward) < 0) {
            std::swap(b, c);
            std::swap(ub, uc);
            n = n * -1;
        }
        const int base = static_cast<int>(pos.size());
        pos.insert(pos.end(), {a, b, c});
        // Indexed the other way round: wound as the primitives are (outward
        // normals, clockwise from outside), so the material may cull.
        tri.insert(tri.end(), {base, base + 2, base + 1});
        // Normals and texture coordinates must stay empty for a shape, because Weld renumbers
        // positions without touching the other arrays.
        if (keep == Keep::Shape) return;
        nrm.insert(nrm.end(), {n, n, n});
        uv.insert(uv.end(), {ua, ub, uc});
        if (keep == Keep::All) col.insert(col.end(), {color, color, color});
    }

    // A shape needs no corner twice: corners shared by triangles are computed
    // alike, so equal positions are the same corner (a fifth of the vertices).
    void Weld() {
        // The hash only narrows the search; the byte comparison decides, so two positions that
        // share a hash are not merged.
        std::unordered_map<uint64_t, std::vector<int>> byHash;
        std::vector<Vec3> unique;
        std::vector<int> remap(pos.size());
        for (size_t i = 0; i < pos.size(); ++i) {
            uint32_t bits[3];
            std::memcpy(bits, &pos[i], sizeof bits);
            const uint64_t h = (uint64_t(bits[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(bits[1]) << 21) ^ bits[2];
            int found = -1;
            for (int j : byHash[h])
                if (std::memcmp(&unique[size_t(j)], &pos[i], sizeof(Vec3)) == 0) found = j;
            if (found < 0) {
                found = static_cast<int>(unique.size());
                unique.push_back(pos[i]);
                byHash[h].push_back(found);
            }
            remap[i] = found;
        }
        for (int& t : tri) t = remap[size_t(t)];
        pos = std::move(unique);
    }

    // Exact-size copies: grown arrays keep up to twice the room they need.
    template <class T>
    static std::vector<T> Fit(std::vector<T>& v) {
        std::vector<T> out(v.begin(), v.end());
        v = {};
        return out;
    }

    // Moves the vertices so that `origin` becomes the mesh's zero point. The buffers are emptied
    // on the way, so call it once per MeshBuffers.
    std::shared_ptr<Mesh> Make(Vec3 origin) {
        for (Vec3& p : pos) p = p - origin;
        if (keep == Keep::Shape) Weld();
        auto m = std::make_shared<Mesh>();
        m->SetVertices(Fit(pos));
        if (!nrm.empty()) m->SetNormals(Fit(nrm));
        if (!uv.empty()) m->SetUVs(Fit(uv));
        if (!col.empty()) m->SetColors(Fit(col));
        m->SetTriangles(Fit(tri));
        return m;
    }
};

// Maps heights 0..1 to u 0.26..0.99, the surface side of the palette. PlanetPalette undoes this
// with (u - 0.26) / 0.73.
float SurfaceU(float h) { return 0.26f + 0.73f * h; }

}  // namespace

// May return fewer parts than asked for, since a seed that wins no face gives no part. The random
// draws start from the look's seed, so adding or reordering a draw changes the planet's pieces.
PlanetGeometry BuildPlanetGeometry(const PlanetLook& look, int partCount) {
    const Ico& ico = SharedIco();
    const Surface s = MakeSurface(look);
    partCount = std::clamp(partCount, 1, 1000);

    // Seeds: a golden-angle spiral, jittered so the cells are not a pattern.
    RandomSource rng(look.seed * 7919u + 13u);
    std::vector<Vec3> seeds(static_cast<size_t>(partCount));
    const float golden = kPi * (3 - std::sqrt(5.0f));
    for (int i = 0; i < partCount; ++i) {
        // Equal steps in y cut a sphere into bands of equal area, so the seeds are spread evenly;
        // the half step keeps the first and last off the poles.
        const float y = 1 - 2 * (i + 0.5f) / partCount;
        const float r = std::sqrt(std::max(0.0f, 1 - y * y));
        const float phi = golden * i;
        Vec3 p{std::cos(phi) * r, y, std::sin(phi) * r};
        // 4 pi / partCount is the area per part and its root the part's rough width: about 0.25
        // for 198 parts, so each coordinate moves by up to 0.09.
        const float jitter = 0.35f * std::sqrt(4 * kPi / partCount);
        p = p + Vec3{rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f)} * jitter;
        seeds[static_cast<size_t>(i)] = p.Normalized();
    }

    const size_t faces = ico.f.size();
    std::vector<int> owner(faces);
    std::vector<int> count(static_cast<size_t>(partCount), 0);
    for (size_t f = 0; f < faces; ++f) {
        const Vec3 c = (ico.v[ico.f[f][0]] + ico.v[ico.f[f][1]] + ico.v[ico.f[f][2]]).Normalized();
        int best = 0;
        // Lower than the dot product of two unit vectors can be, so the first seed is taken and
        // later ones must beat it. On a tie the lower index stays.
        float bestDot = -2;
        for (int k = 0; k < partCount; ++k) {
            const float d = Vec3::Dot(c, seeds[static_cast<size_t>(k)]);
            if (d > bestDot) bestDot = d, best = k;
        }
        owner[f] = best;
        ++count[static_cast<size_t>(best)];
    }
    std::vector<std::vector<int>> members(static_cast<size_t>(partCount));
    for (size_t f = 0; f < faces; ++f) members[static_cast<size_t>(owner[f])].push_back(static_cast<int>(f));

    PlanetGeometry g;
    g.parts.reserve(static_cast<size_t>(partCount));
    for (int k = 0; k < partCount; ++k) {
        const auto& list = members[static_cast<size_t>(k)];
        // Without faces the axis would have no direction and the centre would be divided by zero.
        if (list.empty()) continue;
        Vec3 axis{};
        for (int f : list)
            for (int i : ico.f[f]) axis = axis + ico.v[i];
        axis = axis.Normalized();
        // Each part is pulled toward its own axis, which opens thin cracks between parts.
        auto pull = [&](Vec3 p) { return p - (p - axis * Vec3::Dot(p, axis)) * kCrack; };
        // Shades differ a little from part to part, so the pieces read as pieces.
        const float shade = 0.9f + 0.16f * rng.Value();
        const Rgba tint{shade, shade, shade, 1};
        MeshBuffers b, c(MeshBuffers::Keep::Shape);
        Vec3 center{};
        for (int f : list) {
            const auto& tri = ico.f[f];
            Vec3 outer[3], inner[3];
            Vec2 uvOuter[3], uvWall[3], uvInner[3];
            for (int e = 0; e < 3; ++e) {
                const int i = tri[e];
                // A corner comes out identical for each face of the part that uses it, since
                // index, axis and formula are the same. Weld depends on this to find equal
                // positions.
                outer[e] = pull(ico.v[i] * s.radius[i]);
                inner[e] = pull(ico.v[i] * kPlanetCoreRadius);
                uvOuter[e] = {SurfaceU(s.height[i]), s.lat[i]};
                // Top corners of a wall take u 0.01, the crust end of the interior gradient;
                // bottom corners take 0.235, the core end. A broken edge therefore shades from
                // crust to core.
                uvWall[e] = {0.01f, s.lat[i]};
                uvInner[e] = {0.235f, s.lat[i]};
                center = center + outer[e];
            }
            b.Triangle(outer[0], outer[1], outer[2], uvOuter[0], uvOuter[1], uvOuter[2], tint, axis);
            c.Triangle(outer[0], outer[1], outer[2], {}, {}, {}, tint, axis);
            // The underside faces the planet's centre, hence the reversed axis. It goes into the
            // drawn mesh alone; the collider gets the top and the walls.
            b.Triangle(inner[0], inner[2], inner[1], uvInner[0], uvInner[2], uvInner[1], tint, axis * -1);
            // Whether the top, turned outward, runs through its corners in order.
            const bool topInOrder = Vec3::Dot(Vec3::Cross(outer[1] - outer[0], outer[2] - outer[0]), axis) >= 0;
            // A wall is built only where the face across the edge belongs to another part. Edges
            // inside the part are skipped, as a wall there would be buried in the solid.
            for (int e = 0; e < 3; ++e) {
                const int nb = ico.across[f][e];
                if (nb >= 0 && owner[static_cast<size_t>(nb)] == k) continue;
                // The wall runs along the top's edge the other way, so the solid's
                // surface is wound one way all round (its faces can be culled).
                const int e1 = topInOrder ? (e + 1) % 3 : e, e2 = topInOrder ? e : (e + 1) % 3;
                const Vec2 deep1{0.235f, uvWall[e1].y}, deep2{0.235f, uvWall[e2].y};
                // Taken from the wall's own corners in their chosen order, so Triangle has no
                // reason to swap them.
                const Vec3 out = Vec3::Cross(outer[e2] - outer[e1], inner[e2] - outer[e1]);
                b.Triangle(outer[e1], outer[e2], inner[e2], uvWall[e1], uvWall[e2], deep2, tint, out);
                b.Triangle(outer[e1], inner[e2], inner[e1], uvWall[e1], deep2, deep1, tint, out);
                c.Triangle(outer[e1], outer[e2], inner[e2], {}, {}, {}, tint, out);
                c.Triangle(outer[e1], inner[e2], inner[e1], {}, {}, {}, tint, out);
            }
        }
        // Averages the top corners, three per face, so a corner used by several faces counts
        // several times.
        center = center / float(list.size() * 3);
        PlanetPart part;
        part.center = center;
        // Mesh and collider are both made relative to the centre, so they line up when placed
        // there, and a part can turn about its own middle.
        part.mesh = b.Make(center);
        part.mesh->name = "PlanetPart" + std::to_string(g.parts.size());
        part.collider = c.Make(center);
        g.parts.push_back(std::move(part));
    }
    return g;
}

// Paints a lookup picture: u below 0.25 holds the interior from crust to core, the rest the
// surface by height, and v runs from pole to pole. Pixel columns 0 to 31 are interior, 32 to 127
// surface.
std::shared_ptr<Image> PlanetPalette(const PlanetLook& look) {
    constexpr int W = 128, H = 64;
    auto img = std::make_shared<Image>(W, H);
    img->name = look.name + "Palette";
    img->wrapMode = WrapMode::Clamp;
    img->filterMode = FilterMode::Bilinear;
    for (int y = 0; y < H; ++y) {
        const float v = (y + 0.5f) / H;
        const float lat = std::fabs(v - 0.5f) * 2;
        for (int x = 0; x < W; ++x) {
            const float u = (x + 0.5f) / W;
            Rgba c;
            if (u < 0.25f) {
                // Reaches the core colour at u = 0.235 and holds it up to the border, so filtering
                // at the deepest corners does not mix in surface colours.
                c = look.interior.Evaluate(std::clamp((u - 0.01f) / 0.225f, 0.0f, 1.0f));
            } else {
                const float h = std::clamp((u - 0.26f) / 0.73f, 0.0f, 1.0f);
                if (look.bands > 0) {
                    // One band is half a sine wave, so 8 bands make four full waves between the
                    // poles. Height no longer picks the colour here and only varies the
                    // brightness, from 0.88 to 1.10.
                    const float wave = 0.5f + 0.5f * std::sin(v * kPi * look.bands);
                    c = look.surface.Evaluate(wave);
                    const float light = 0.88f + 0.22f * h;
                    c = {c.r * light, c.g * light, c.b * light, 1};
                } else {
                    c = look.surface.Evaluate(h);
                }
                if (look.caps <= 1 && lat > look.caps) {
                    // Ice fades in over 0.05 of latitude. With caps at 0.85, latitude 0.875 gives
                    // t = 0.5 and a mix of 46 percent ice.
                    const float t = std::clamp((lat - look.caps) / 0.05f, 0.0f, 1.0f);
                    c = Rgba::Lerp(c, Rgba::Hex(0xF4FAFF), t * 0.92f);
                }
            }
            c.a = 1;
            img->SetPixel(x, y, c);
        }
    }
    img->Apply();
    return img;
}

std::shared_ptr<Material> PlanetMaterial(const PlanetLook& look) {
    auto m = Material::Create(Rgba::White());
    m->name = look.name;
    m->mainTexture = PlanetPalette(look);
    m->specular = look.specular;
    m->cullBackFaces = true;  // parts and previews are closed
    return m;
}

// Uses the same surface data and texture coordinates as the parts, so PlanetMaterial fits both,
// but leaves out cracks, walls and tints.
std::shared_ptr<Mesh> PlanetPreviewMesh(const PlanetLook& look) {
    const Ico& ico = SharedIco();
    const Surface s = MakeSurface(look);
    MeshBuffers b(MeshBuffers::Keep::NoColors);
    for (const auto& tri : ico.f) {
        Vec3 p[3];
        Vec2 uv[3];
        for (int e = 0; e < 3; ++e) {
            p[e] = ico.v[tri[e]] * s.radius[tri[e]];
            uv[e] = {SurfaceU(s.height[tri[e]]), s.lat[tri[e]]};
        }
        // The sum of the corners points away from the planet's centre, which is all Triangle needs
        // to face it outward.
        b.Triangle(p[0], p[1], p[2], uv[0], uv[1], uv[2], Rgba::White(), (p[0] + p[1] + p[2]));
    }
    auto m = b.Make({});
    m->name = look.name + "Preview";
    return m;
}

// Lays a flat band in the xz plane, with radii in planet radii and u running from the inner to the
// outer edge. The tilt is not applied here.
std::shared_ptr<Mesh> PlanetRingMesh(const PlanetLook& look) {
    constexpr int kSegments = 120;
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<int> tri;
    // Runs one step past the last segment: the closing pair of vertices repeats the first position
    // but with v = 1, so the texture does not run backwards across the seam.
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * i / kSegments;
        const Vec3 dir{std::cos(a), 0, std::sin(a)};
        v.push_back(dir * look.ring.inner);
        v.push_back(dir * look.ring.outer);
        n.insert(n.end(), {Vec3::Up(), Vec3::Up()});
        uv.push_back({0.02f, float(i) / kSegments});
        uv.push_back({0.98f, float(i) / kSegments});
        if (i > 0) {
            const int k = i * 2;
            // Joins this pair of vertices to the one before: at i = 1 the triangles are 0, 1, 3
            // and 0, 3, 2.
            tri.insert(tri.end(), {k - 2, k - 1, k + 1, k - 2, k + 1, k});
        }
    }
    auto m = std::make_shared<Mesh>();
    m->name = look.name + "Ring";
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(tri));
    return m;
}

// Draws the ring's stripes from inner edge to outer edge. Colour comes from the gradient, while
// the stripes, the soft edges and the gap exist only in the alpha.
std::shared_ptr<Image> PlanetRingTexture(const PlanetLook& look) {
    constexpr int W = 128;
    auto img = std::make_shared<Image>(W, 2);
    img->name = look.name + "RingBands";
    img->wrapMode = WrapMode::Clamp;
    RandomSource rng(look.seed + 99);
    float band = 0.8f;
    for (int x = 0; x < W; ++x) {
        // A new strength every six pixels makes 22 stripes across 128 pixels, the last one two
        // pixels wide.
        if (x % 6 == 0) band = 0.35f + 0.65f * rng.Value();
        const float t = (x + 0.5f) / W;
        Rgba c = look.ring.colors.Evaluate(t);
        // Fades the outermost tenth on either side; at t = 0.05 the factor is 0.5.
        const float edge = std::min(1.0f, std::min(t, 1 - t) * 10);
        c.a = std::clamp(band * edge * 0.9f, 0.0f, 1.0f);
        // A dark gap a third of the way out, like the big gap of a real ring.
        if (t > 0.36f && t < 0.41f) c.a *= 0.15f;
        img->SetPixel(x, 0, c);
        img->SetPixel(x, 1, c);
    }
    img->Apply();
    return img;
}

}  // namespace sandsmash
