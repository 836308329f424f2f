/*
 * Draws the scene and the UI through OpenGL or OpenGL ES and keeps GPU copies of images and
 * meshes. RenderWorld clears the screen and runs RenderCamera for each camera, which gathers
 * components, draws opaque meshes and then the sorted blended items. BindTexture and Upload
 * refresh a copy when its version differs; Collect frees copies whose owner is gone. scratchV_ and
 * scratchI_ serve uploads, batches and dynamic quads, so one use has to end before the next
 * begins. A GL context has to be current, and DrawUi comes after RenderWorld, which would wipe it.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace sandsmash {

namespace {

// Written once for both GLSL 330 and GLSL ES 300: the header is prepended.
const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uTexST;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uTexST.xy + uTexST.zw;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// The wrapped light mixes 80% plain facing with 20% half-range facing: a surface square to the
// light gets 1.0, one edge-on 0.1 and one turned away 0, so shading does not stop at a hard line.
// Highlight and rim are added after the surface colour, so they show on dark materials too. Unlit
// materials skip all of this. The discard drops pixels with alpha of 1/255 or less, so they leave
// no depth.
const char* kWorldFragment = R"(
uniform sampler2D uTex;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uCamForward;
uniform int uOrtho;
uniform float uSpecular;
uniform float uShininess;
uniform vec3 uGround;
uniform int uHemi;
uniform float uRim;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv) * uColor * vColor;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        vec3 v = uOrtho == 1 ? -uCamForward : normalize(uCamPos - vWorld);
        // Both sides of a face light alike, whatever its winding.
        if (dot(n, v) < 0.0) n = -n;
        vec3 l = -uLightDir;
        float ndl = dot(n, l);
        float wrapped = max(ndl, 0.0) * 0.8 + (ndl * 0.5 + 0.5) * 0.2;
        vec3 h = normalize(l + v);
        float highlight = pow(max(dot(n, h), 0.0), uShininess) * uSpecular;
        float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * uRim;
        // Sky-to-ground ambient: faces turned down read darker, so shapes stay solid.
        vec3 ambient = uHemi == 1 ? mix(uGround, uAmbient, n.y * 0.5 + 0.5) : uAmbient;
        c.rgb = c.rgb * (ambient + uLightColor * wrapped) + uLightColor * highlight + vec3(rim);
    }
    if (c.a < 0.004) discard;
    fragColor = c;
}
)";

// Positions are in pixels from the bottom left corner: on an 800 by 600 screen (0, 0) maps to (-1,
// -1) and (400, 300) to (0, 0). The shape values pass through to the fragment shader.
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aMisc;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vShape;
out vec4 vMisc;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vShape = aShape;
    vMisc = aMisc;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Cuts a rounded box out of each quad by signed distance, which is negative inside. vShape holds
// half width, half height, corner radius and ring width; a ring width above 0 keeps just a band
// inside the edge. vMisc holds edge softness, fill method, fill amount and a code of origin * 2,
// plus 1 for clockwise. Code 5 is origin 2, clockwise: a radial fill from the top, so an amount of
// 0.25 keeps the quarter from the top to the right.
const char* kUiFragment = R"(
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vShape;
in vec4 vMisc;
out vec4 fragColor;
float boxDistance(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    float soft = max(vMisc.x, 0.001);
    float d = boxDistance(vLocal, vShape.xy, vShape.z);
    float cover = 1.0 - smoothstep(-soft * 0.5, soft * 0.5, d);
    if (vShape.w > 0.0) cover *= smoothstep(-soft * 0.5, soft * 0.5, d + vShape.w);
    int method = int(vMisc.y + 0.5);
    float amount = vMisc.z;
    int code = int(vMisc.w + 0.5);
    int origin = code / 2;
    bool clockwise = (code - origin * 2) == 1;
    vec2 p = vLocal / (2.0 * max(vShape.xy, vec2(0.0001))) + 0.5;
    if (method == 1) {
        float x = origin == 0 ? p.x : 1.0 - p.x;
        if (x > amount) discard;
    } else if (method == 2) {
        float y = origin == 0 ? p.y : 1.0 - p.y;
        if (y > amount) discard;
    } else if (method == 3) {
        float a = atan(vLocal.y, vLocal.x);
        float s = origin == 0 ? -1.5707963 : (origin == 1 ? 0.0 : (origin == 2 ? 1.5707963 : 3.1415927));
        float t = clockwise ? s - a : a - s;
        t = mod(t, 6.2831853) / 6.2831853;
        if (t > amount) discard;
    }
    c.a *= cover;
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

// Upper-left 3x3 of the inverse transpose, column-major.
void NormalMatrix(const Mat4& model, float out[9]) {
    // Reading the inverse at (c, r) while writing column c, row r does the transpose. The model
    // matrix itself would tilt normals under uneven scale: when a mesh is stretched by 2 along x,
    // a normal's x has to be halved. The results need not be unit length; the world shader
    // normalises them.
    Mat4 inv = model.Inverse();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv.at(c, r);
}

Rgba8 ToByte(Rgba c) { return Rgba8::From(c); }

}  // namespace

// Looks a uniform up once and caches its location. A name the linked program does not have gives
// -1, which is cached too and which OpenGL ignores when set. The cache belongs to one linked
// program, so a new id needs an empty cache.
int Renderer::Program::U(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    int loc = gl::GetUniformLocation(id, name);
    uniforms[name] = loc;
    return loc;
}

Renderer::Renderer(bool gles) : gles_(gles) {
    ok_ = BuildPrograms(gles);
    if (!ok_) return;
    // One white pixel takes the place of a missing texture: the shaders multiply by the texture
    // colour, so white changes nothing and no second shader is needed.
    gl::GenTextures(1, &white_);
    gl::BindTexture(GL_TEXTURE_2D, white_);
    const uint8_t px[4] = {255, 255, 255, 255};
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Stores the layout in the bound vertex array and ties it to the buffer bound to
    // GL_ARRAY_BUFFER at that moment, so both have to be bound first.
    auto attrib = [](int loc, int n, GLenum type, bool norm, int stride, size_t offset) {
        gl::EnableVertexAttribArray(loc);
        gl::VertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, stride,
                                reinterpret_cast<const void*>(offset));
    };
    gl::GenVertexArrays(1, &dynVao_);
    gl::GenBuffers(1, &dynVbo_);
    gl::GenBuffers(1, &dynIbo_);
    gl::BindVertexArray(dynVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    // The vertex array remembers the index buffer binding but not the GL_ARRAY_BUFFER one; hence
    // PrepareDynamic rebinds dynVbo_ but not dynIbo_.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo_);
    constexpr int ws = sizeof(WorldVertex);
    attrib(0, 3, GL_FLOAT, false, ws, offsetof(WorldVertex, x));
    attrib(1, 3, GL_FLOAT, false, ws, offsetof(WorldVertex, nx));
    attrib(2, 2, GL_FLOAT, false, ws, offsetof(WorldVertex, u));
    attrib(3, 4, GL_UNSIGNED_BYTE, true, ws, offsetof(WorldVertex, color));

    gl::GenVertexArrays(1, &uiVao_);
    gl::GenBuffers(1, &uiVbo_);
    gl::GenBuffers(1, &uiIbo_);
    gl::BindVertexArray(uiVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    constexpr int us = sizeof(UiVertex);
    attrib(0, 2, GL_FLOAT, false, us, offsetof(UiVertex, x));
    attrib(1, 2, GL_FLOAT, false, us, offsetof(UiVertex, u));
    attrib(2, 4, GL_UNSIGNED_BYTE, true, us, offsetof(UiVertex, color));
    attrib(3, 2, GL_FLOAT, false, us, offsetof(UiVertex, lx));
    attrib(4, 4, GL_FLOAT, false, us, offsetof(UiVertex, halfW));
    attrib(5, 4, GL_FLOAT, false, us, offsetof(UiVertex, softness));
    gl::BindVertexArray(0);

    softDot_ = Shapes::SoftDot(64);
    confetti_ = Shapes::RoundedRect(32, 20, 5);
}

Renderer::~Renderer() {
    // The GL functions are pointers; when they were not loaded there is nothing to delete. Names
    // that are still 0, as after a failed shader build, are ignored by the delete calls.
    if (!gl::DeleteTextures) return;
    for (auto& [k, t] : textures_) gl::DeleteTextures(1, &t.id);
    for (auto& [k, m] : meshes_) {
        gl::DeleteVertexArrays(1, &m.vao);
        gl::DeleteBuffers(1, &m.vbo);
        gl::DeleteBuffers(1, &m.ibo);
    }
    if (white_) gl::DeleteTextures(1, &white_);
    unsigned vaos[] = {dynVao_, uiVao_};
    unsigned bufs[] = {dynVbo_, dynIbo_, uiVbo_, uiIbo_};
    gl::DeleteVertexArrays(2, vaos);
    gl::DeleteBuffers(4, bufs);
    if (world_.id) gl::DeleteProgram(world_.id);
    if (ui_.id) gl::DeleteProgram(ui_.id);
    if (dissolve_.id) gl::DeleteProgram(dissolve_.id);
}

bool Renderer::BuildPrograms(bool gles) {
    std::string header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    std::string error;
    world_.id = gl::BuildProgram(header, kWorldVertex, kWorldFragment, error);
    if (!world_.id) {
        Log::Error("The world shader did not build: %s", error.c_str());
        return false;
    }
    ui_.id = gl::BuildProgram(header, kUiVertex, kUiFragment, error);
    if (!ui_.id) {
        Log::Error("The UI shader did not build: %s", error.c_str());
        return false;
    }
    header_ = header;  // the dissolve program is built when a mesh first burns
    return true;
}

// ---------------------------------------------------------------- resources

unsigned Renderer::BindTexture(const std::shared_ptr<Image>& image) {
    if (!image) {
        gl::BindTexture(GL_TEXTURE_2D, white_);
        return white_;
    }
    Texture& t = textures_[image.get()];
    // The map key is a bare address, and a new Image can be allocated where a freed one was.
    // Comparing owners through the weak pointer tells them apart; without it the new image could
    // show the old one's pixels when their versions match. A fresh entry has an empty weak
    // pointer, counts as expired and is filled in below.
    bool sameOwner = !t.image.owner_before(image) && !image.owner_before(t.image) && !t.image.expired();
    if (!sameOwner) {
        if (t.id) gl::DeleteTextures(1, &t.id);
        t = Texture{};
        t.image = image;
    }
    if (!t.id) gl::GenTextures(1, &t.id);
    gl::BindTexture(GL_TEXTURE_2D, t.id);
    // Version 0 marks a texture without pixels yet. A changed filter or wrap mode takes the same
    // path and uploads the pixels again, which also builds the mipmaps when switching to
    // Trilinear.
    bool paramsChanged = t.version == 0 || t.filter != image->filterMode || t.wrap != image->wrapMode;
    if (t.version != image->version() || paramsChanged) {
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const void* data = image->pixels().data();
        if (t.width == image->width() && t.height == image->height() && t.version != 0)
            gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, data);
        else
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width(), image->height(), 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, data);
        t.width = image->width();
        t.height = image->height();
        t.filter = image->filterMode;
        t.wrap = image->wrapMode;
        GLint wrap = image->wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        switch (image->filterMode) {
            case FilterMode::Point:
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                break;
            case FilterMode::Bilinear:
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                break;
            case FilterMode::Trilinear:
                // Mipmaps are made from the full-size pixels, so this has to follow the upload and
                // repeat on each new version; otherwise distant surfaces would show old pixels.
                gl::GenerateMipmap(GL_TEXTURE_2D);
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                break;
        }
        t.version = image->version();
    }
    return t.id;
}

Renderer::GpuMesh* Renderer::Upload(const std::shared_ptr<Mesh>& mesh) {
    // Returns null when there is nothing to draw. The pointer returned below leads into meshes_,
    // so it must not be held across Collect.
    if (!mesh || mesh->triangles().empty() || mesh->vertices().empty()) return nullptr;
    GpuMesh& g = meshes_[mesh.get()];
    bool sameOwner = !g.mesh.owner_before(mesh) && !mesh.owner_before(g.mesh) && !g.mesh.expired();
    if (!sameOwner) {
        if (g.vao) {
            gl::DeleteVertexArrays(1, &g.vao);
            gl::DeleteBuffers(1, &g.vbo);
            gl::DeleteBuffers(1, &g.ibo);
        }
        g = GpuMesh{};
        g.mesh = mesh;
    }
    if (!g.vao) {
        gl::GenVertexArrays(1, &g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::GenBuffers(1, &g.ibo);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        constexpr int ws = sizeof(WorldVertex);
        auto attrib = [](int loc, int n, GLenum type, bool norm, size_t offset) {
            gl::EnableVertexAttribArray(loc);
            gl::VertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, ws, reinterpret_cast<const void*>(offset));
        };
        attrib(0, 3, GL_FLOAT, false, offsetof(WorldVertex, x));
        attrib(1, 3, GL_FLOAT, false, offsetof(WorldVertex, nx));
        attrib(2, 2, GL_FLOAT, false, offsetof(WorldVertex, u));
        attrib(3, 4, GL_UNSIGNED_BYTE, true, offsetof(WorldVertex, color));
    }
    if (g.version != mesh->version()) {
        const auto& v = mesh->vertices();
        const auto& n = mesh->normals();
        const auto& uv = mesh->uv();
        const auto& col = mesh->colors();
        scratchV_.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // Lists shorter than the vertex list are filled in rather than read past their end:
            // normals with -z, uvs with 0 and colours with white, which leaves the material colour
            // unchanged.
            Vec3 nn = i < n.size() ? n[i] : Vec3{0, 0, -1};
            Vec2 t = i < uv.size() ? uv[i] : Vec2{};
            Rgba8 c = i < col.size() ? ToByte(col[i]) : Rgba8{255, 255, 255, 255};
            scratchV_[i] = {v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, t.x, t.y, c};
        }
        scratchI_.clear();
        int count = static_cast<int>(v.size());
        const auto& tri = mesh->triangles();
        // The i + 2 test drops an incomplete triangle at the end: 7 indices give two triangles.
        for (size_t i = 0; i + 2 < tri.size(); i += 3) {
            if (tri[i] < 0 || tri[i + 1] < 0 || tri[i + 2] < 0 || tri[i] >= count || tri[i + 1] >= count ||
                tri[i + 2] >= count)
                continue;  // a bad index would read outside the buffer
            scratchI_.insert(scratchI_.end(), {uint32_t(tri[i]), uint32_t(tri[i + 1]), uint32_t(tri[i + 2])});
        }
        // Bound before the index data goes in, because the GL_ELEMENT_ARRAY_BUFFER binding is part
        // of the vertex array: with another one bound, its indices would be overwritten.
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchV_.size() * sizeof(WorldVertex)),
                       scratchV_.data(), GL_STATIC_DRAW);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchI_.size() * sizeof(uint32_t)),
                       scratchI_.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<int>(scratchI_.size());
        g.version = mesh->version();
    }
    return &g;
}

// Frees the GPU copies of images and meshes that nobody owns any more. The maps hold weak pointers
// and so keep no Image or Mesh alive, but the GPU memory stays taken until this runs or the
// address is reused. erase returns the next iterator, since the erased one is no longer valid.
void Renderer::Collect() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.image.expired()) {
            gl::DeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.mesh.expired()) {
            gl::DeleteVertexArrays(1, &it->second.vao);
            gl::DeleteBuffers(1, &it->second.vbo);
            gl::DeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- drawing

void Renderer::SetBlend(int mode) {
    // Skips the GL calls when the mode is already set: 0 is off, 1 alpha, 2 additive. Code that
    // changes GL blending elsewhere has to set blend_ to -1, or this return would keep the wrong
    // state.
    if (mode == blend_) return;
    blend_ = mode;
    if (mode == 0) {
        gl::Disable(GL_BLEND);
        return;
    }
    gl::Enable(GL_BLEND);
    // Alpha mode combines the alphas (0.5 over 1 stays 1), while additive leaves the screen's
    // alpha as it is and adds the colour times its own alpha, so a fading particle dims to
    // nothing.
    if (mode == 1)
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
}

// Draws world-space vertices that are uploaded for this one call. PrepareDynamic leaves the
// dynamic vertex array and buffer bound, and both BufferData calls write to those, so it has to
// come first. The world program has to be in use.
void Renderer::DrawDynamic(const std::vector<WorldVertex>& verts, const std::vector<uint32_t>& idx,
                           const std::shared_ptr<Image>& image, int blend, const Material* material, bool lit) {
    if (idx.empty()) return;
    PrepareDynamic(image, blend, material, lit);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(WorldVertex)), verts.data(),
                   GL_STREAM_DRAW);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                   GL_STREAM_DRAW);
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

void Renderer::PrepareDynamic(const std::shared_ptr<Image>& image, int blend, const Material* material, bool lit) {
    gl::ActiveTexture(GL_TEXTURE0);
    BindTexture(image);
    Rgba c = material ? material->color : Rgba::White();
    gl::Uniform4f(world_.U("uColor"), c.r, c.g, c.b, c.a);
    Vec2 s = material ? material->mainTextureScale : Vec2{1, 1};
    Vec2 o = material ? material->mainTextureOffset : Vec2{0, 0};
    gl::Uniform4f(world_.U("uTexST"), s.x, s.y, o.x, o.y);
    gl::Uniform1i(world_.U("uLit"), lit ? 1 : 0);
    if (lit) {
        gl::Uniform1f(world_.U("uSpecular"), material ? material->specular : 0.25f);
        // The floor of 1 keeps pow away from exponent 0, which would light the whole surface and
        // is undefined for a base of 0.
        gl::Uniform1f(world_.U("uShininess"), material ? std::max(material->shininess, 1.0f) : 32.0f);
    }
    Mat4 id;
    float nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gl::UniformMatrix4fv(world_.U("uModel"), 1, GL_FALSE, id.m);
    gl::UniformMatrix3fv(world_.U("uNormalMat"), 1, GL_FALSE, nm);
    SetBlend(blend);
    gl::BindVertexArray(dynVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, dynVbo_);
}

// DrawBatch follows the pointers tested here without testing them again, so the two have to stay
// in step. Dissolving materials are left out because they draw with another program, and large
// meshes because a batch transforms each vertex on the CPU every time it is drawn.
bool Renderer::Batchable(const Item& it) const {
    auto* mr = static_cast<MeshRenderer*>(it.component);
    const Material* m = mr->material.get();
    if (!m || m->dissolveAmount > 0) return false;
    auto* mf = mr->gameObject()->GetComponent<MeshFilter>();
    const Mesh* mesh = mf ? mf->mesh.get() : nullptr;
    return mesh && mesh->vertexCount() > 0 && mesh->vertexCount() <= kBatchMaxVertices && !mesh->triangles().empty();
}

// Each draw call costs the software driver tens of kilobytes of state for the
// frame (a planet of ~200 parts held ~9 MB more than drawn as one), and every
// driver some time. The vertices go to world space on the CPU, lit the same way.
bool Renderer::DrawBatch(const Item* items, size_t count) {
    size_t vertexCount = 0, indexCount = 0;
    for (size_t k = 0; k < count; ++k) {
        const Mesh& mesh = *static_cast<MeshRenderer*>(items[k].component)->gameObject()->GetComponent<MeshFilter>()->mesh;
        vertexCount += mesh.vertices().size();
        indexCount += mesh.triangles().size() / 3 * 3;
    }
    const Material* m = static_cast<MeshRenderer*>(items[0].component)->material.get();
    PrepareDynamic(m->mainTexture, 0, m, m->shading == Material::Shading::Lit);
    // Written straight into the driver's buffers: no copy of the batch is kept here.
    // Without buffer mapping (WebGL 2) it is built in the scratch arrays and copied.
    const bool map = gl::MapBufferRange != nullptr;
    WorldVertex* V = nullptr;
    uint32_t* I = nullptr;
    if (map) {
        const auto vertexBytes = static_cast<GLsizeiptr>(vertexCount * sizeof(WorldVertex));
        const auto indexBytes = static_cast<GLsizeiptr>(indexCount * sizeof(uint32_t));
        gl::BufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, nullptr, GL_STREAM_DRAW);
        constexpr GLbitfield kWrite = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
        V = static_cast<WorldVertex*>(gl::MapBufferRange(GL_ARRAY_BUFFER, 0, vertexBytes, kWrite));
        I = V ? static_cast<uint32_t*>(gl::MapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, kWrite)) : nullptr;
        if (!V || !I) {  // no mapping: the caller draws them one by one
            if (V) gl::UnmapBuffer(GL_ARRAY_BUFFER);
            return false;
        }
    } else {
        scratchV_.resize(vertexCount);
        scratchI_.resize(indexCount);
        V = scratchV_.data();
        I = scratchI_.data();
    }
    size_t vertices = 0, indices = 0;
    for (size_t k = 0; k < count; ++k) {
        auto* mr = static_cast<MeshRenderer*>(items[k].component);
        const Mesh& mesh = *mr->gameObject()->GetComponent<MeshFilter>()->mesh;
        const Mat4 model = mr->transform().localToWorldMatrix();
        float nm[9];
        NormalMatrix(model, nm);
        const auto& v = mesh.vertices();
        const auto& n = mesh.normals();
        const auto& uv = mesh.uv();
        const auto& col = mesh.colors();
        // Shifts this mesh's indices past the vertices already written: after a mesh of 24
        // vertices, index 0 becomes 24.
        const auto base = static_cast<uint32_t>(vertices);
        for (size_t i = 0; i < v.size(); ++i) {
            const Vec3 p = model.MultiplyPoint(v[i]);
            const Vec3 a = i < n.size() ? n[i] : Vec3{0, 0, -1};
            const Vec3 w{nm[0] * a.x + nm[3] * a.y + nm[6] * a.z, nm[1] * a.x + nm[4] * a.y + nm[7] * a.z,
                         nm[2] * a.x + nm[5] * a.y + nm[8] * a.z};
            const Vec2 t = i < uv.size() ? uv[i] : Vec2{};
            const Rgba8 c = i < col.size() ? ToByte(col[i]) : Rgba8{255, 255, 255, 255};
            V[vertices++] = {p.x, p.y, p.z, w.x, w.y, w.z, t.x, t.y, c};
        }
        const int vc = static_cast<int>(v.size());
        const auto& tri = mesh.triangles();
        // A mirroring transform turns the winding: turned back, the batch culls alike.
        const size_t second = Mirrors(model) ? 2 : 1, third = 3 - second;
        for (size_t i = 0; i + 2 < tri.size(); i += 3) {
            if (tri[i] < 0 || tri[i + 1] < 0 || tri[i + 2] < 0 || tri[i] >= vc || tri[i + 1] >= vc || tri[i + 2] >= vc)
                continue;  // as in Upload
            I[indices++] = base + uint32_t(tri[i]);
            I[indices++] = base + uint32_t(tri[i + second]);
            I[indices++] = base + uint32_t(tri[i + third]);
        }
    }
    if (map) {
        // Both buffers have to be unmapped before drawing, even when the first one lost its
        // contents; that is why its result is kept and tested second, after the other call has
        // run.
        const bool mapped = gl::UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        if (gl::UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) != GL_TRUE || !mapped) return true;  // contents lost: this frame only
    } else {
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices * sizeof(WorldVertex)), V, GL_STREAM_DRAW);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices * sizeof(uint32_t)), I, GL_STREAM_DRAW);
    }
    // Mirrored is false here because the index order already made up for it, mesh by mesh.
    if (m->cullBackFaces) SetCulling(true, false);
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices), GL_UNSIGNED_INT, nullptr);
    if (m->cullBackFaces) SetCulling(false, false);
    ++drawCalls_;
    return true;
}

bool Renderer::Mirrors(const Mat4& model) {
    // The determinant of the upper 3x3 is negative when an odd number of axes is flipped: scale
    // (-1, 1, 1) gives -1 and mirrors, while (-1, -1, 1) gives 1 and is just a half turn.
    const float det = model.at(0, 0) * (model.at(1, 1) * model.at(2, 2) - model.at(1, 2) * model.at(2, 1)) -
                      model.at(0, 1) * (model.at(1, 0) * model.at(2, 2) - model.at(1, 2) * model.at(2, 0)) +
                      model.at(0, 2) * (model.at(1, 0) * model.at(2, 1) - model.at(1, 1) * model.at(2, 0));
    return det < 0;
}

// The primitives' winding shows counter-clockwise on screen with the engine's
// projection, which is OpenGL's default front.
void Renderer::SetCulling(bool on, bool mirrored) {
    // Also puts the front face back to counter-clockwise, so callers that switch culling off after
    // a draw restore the state RenderCamera set up.
    if (!on) {
        gl::Disable(GL_CULL_FACE);
        gl::FrontFace(GL_CCW);
        return;
    }
    gl::Enable(GL_CULL_FACE);
    gl::FrontFace(mirrored ? GL_CW : GL_CCW);
}

void Renderer::RenderWorld() {
    drawCalls_ = 0;
    // Marks the GL blend state as unknown, so the first SetBlend really sets it.
    blend_ = -1;
    int w = Screen::width(), h = Screen::height();
    gl::Viewport(0, 0, w, h);
    // glClear obeys the scissor box and the depth mask, so both are opened up first; otherwise
    // part of the old picture or depth could remain.
    gl::Disable(GL_SCISSOR_TEST);
    gl::DepthMask(GL_TRUE);
    gl::ClearColor(clearColor.r, clearColor.g, clearColor.b, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Camera* cam : Camera::allCameras()) RenderCamera(*cam);
}

void Renderer::RenderCamera(Camera& cam) {
    RectF pr = cam.pixelRect();
    int vx = static_cast<int>(std::lround(pr.x)), vy = static_cast<int>(std::lround(pr.y));
    int vw = static_cast<int>(std::lround(pr.width)), vh = static_cast<int>(std::lround(pr.height));
    if (vw <= 0 || vh <= 0) return;
    gl::Viewport(vx, vy, vw, vh);
    // glClear ignores the viewport, so the scissor box keeps this camera from wiping the screen
    // outside its rectangle. It is turned off again once the clear is done.
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(vx, vy, vw, vh);
    gl::DepthMask(GL_TRUE);
    if (cam.clearFlags == Camera::ClearFlags::SolidColor) {
        Rgba b = cam.backgroundColor;
        gl::ClearColor(b.r, b.g, b.b, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (cam.clearFlags == Camera::ClearFlags::Depth) {
        gl::Clear(GL_DEPTH_BUFFER_BIT);
    }
    gl::Disable(GL_SCISSOR_TEST);

    Mat4 view = cam.worldToCameraMatrix();
    Mat4 viewProj = cam.projectionMatrix() * view;
    Vec3 camPos = cam.transform().position();
    Vec3 fwd = cam.transform().forward().Normalized();
    Vec3 camUp = (cam.transform().rotation() * Vec3::Up()).Normalized();
    Vec3 camRight = (cam.transform().rotation() * Vec3::Right()).Normalized();

    gl::UseProgram(world_.id);
    gl::Uniform1i(world_.U("uTex"), 0);
    gl::UniformMatrix4fv(world_.U("uViewProj"), 1, GL_FALSE, viewProj.m);
    gl::Uniform3f(world_.U("uCamPos"), camPos.x, camPos.y, camPos.z);
    gl::Uniform3f(world_.U("uCamForward"), fwd.x, fwd.y, fwd.z);
    gl::Uniform1i(world_.U("uOrtho"), cam.orthographic ? 1 : 0);
    // Used when the scene has no Light. The values after the direction match the defaults of a new
    // Light, so adding an unchanged one alters just the direction.
    Vec3 lightDir = Vec3{0.35f, -0.6f, 0.7f}.Normalized();
    Rgba lightColor = Rgba::White(), ambient = Rgba::Hex(0x5A5670);
    float intensity = 1;
    Rgba ground = Rgba::Clear();
    float rim = 0.12f;
    if (Light* l = Light::main()) {
        lightDir = l->transform().forward().Normalized();
        lightColor = l->color;
        intensity = l->intensity;
        ambient = l->ambient;
        ground = l->groundAmbient;
        rim = l->rim;
    }
    gl::Uniform3f(world_.U("uGround"), ground.r, ground.g, ground.b);
    // The alpha of groundAmbient is a switch and not a strength: 0.1 turns the hemisphere on as
    // fully as 1.
    gl::Uniform1i(world_.U("uHemi"), ground.a > 0 ? 1 : 0);
    gl::Uniform1f(world_.U("uRim"), rim);
    gl::Uniform3f(world_.U("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
    gl::Uniform3f(world_.U("uLightColor"), lightColor.r * intensity, lightColor.g * intensity, lightColor.b * intensity);
    gl::Uniform3f(world_.U("uAmbient"), ambient.r, ambient.g, ambient.b);

    // Gather what this camera sees.
    auto& opaque = opaque_;
    auto& blended = blended_;
    opaque.clear();
    blended.clear();
    int order = 0;
    Engine::Current()->ForEachObject([&](GameObject& go) {
        if (!go.activeInHierarchy()) return;
        // The & 31 keeps the shift within an int: layer 33 is tested as layer 1.
        if (!(cam.cullingMask & (1 << (go.layer & 31)))) return;
        for (auto& c : go.components()) {
            if (!c->enabled()) continue;
            Component* comp = c.get();
            // Depth along the view direction and not the straight distance, measured at the
            // object's origin; something level with the camera but far to the side counts as near.
            float dist = Vec3::Dot(go.transform.position() - camPos, fwd);
            // The number stored as kind (0 mesh, 1 sprite, 2 line, 3 particles, 4 text) decides
            // which static_cast is made below, so the two have to agree. Components with nothing
            // to show are left out here, and the drawing code counts on that, as for a sprite's
            // image.
            if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
                auto* mf = go.GetComponent<MeshFilter>();
                if (!mf || !mf->mesh) continue;
                const Material* m = mr->material.get();
                // An Opaque material with alpha 0.5 goes to the blended list, so fading its colour
                // works without changing the blend mode. No material counts as opaque.
                bool isOpaque = !m || (m->blend == Material::Blend::Opaque && m->color.a >= 0.999f);
                (isOpaque ? opaque : blended).push_back({comp, 0, mr->sortingOrder, dist, order++});
            } else if (auto* sr = dynamic_cast<SpriteRenderer*>(comp)) {
                if (sr->sprite && sr->sprite->image) blended.push_back({comp, 1, sr->sortingOrder, dist, order++});
            } else if (auto* lr = dynamic_cast<LineRenderer*>(comp)) {
                if (lr->positionCount() >= 2) blended.push_back({comp, 2, lr->sortingOrder, dist, order++});
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
                if (ps->particleCount() > 0) blended.push_back({comp, 3, ps->sortingOrder, dist, order++});
            } else if (auto* tm = dynamic_cast<TextMesh*>(comp)) {
                if (!tm->text.empty()) blended.push_back({comp, 4, tm->sortingOrder, dist, order++});
            }
        }
    });
    // sortingOrder wins over depth: order 0 at distances 9 and 5, then order 10 at 20, draw in
    // just that sequence. Within one order the far ones go first so nearer ones blend over them.
    // The opaque list keeps its gathering order, since the depth test settles what is in front.
    std::stable_sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_CULL_FACE);

    auto drawMesh = [&](const Item& it, int blend) {
        auto* mr = static_cast<MeshRenderer*>(it.component);
        auto* mf = mr->gameObject()->GetComponent<MeshFilter>();
        GpuMesh* g = Upload(mf->mesh);
        if (!g || g->indexCount == 0) return;
        const Material* m = mr->material.get();
        Mat4 model = mr->transform().localToWorldMatrix();
        float nm[9];
        NormalMatrix(model, nm);
        // When the dissolve program is not ready, the mesh falls through and draws whole with the
        // world shader. After a dissolve draw the world program has to be put back, as later
        // uniforms go to whichever program is in use; its per-camera values are still in place.
        if (m && m->dissolveAmount > 0 && DissolveReady()) {
            const DissolveLight light{lightDir, Rgba{lightColor.r * intensity, lightColor.g * intensity, lightColor.b * intensity}, ambient};
            DrawDissolving(*g, *m, model, nm, viewProj, cam, light, blend);
            gl::UseProgram(world_.id);
            return;
        }
        gl::UniformMatrix4fv(world_.U("uModel"), 1, GL_FALSE, model.m);
        gl::UniformMatrix3fv(world_.U("uNormalMat"), 1, GL_FALSE, nm);
        Rgba c = m ? m->color : Rgba::Hex(0xFF00FF);
        gl::Uniform4f(world_.U("uColor"), c.r, c.g, c.b, c.a);
        Vec2 s = m ? m->mainTextureScale : Vec2{1, 1}, o = m ? m->mainTextureOffset : Vec2{};
        gl::Uniform4f(world_.U("uTexST"), s.x, s.y, o.x, o.y);
        gl::Uniform1i(world_.U("uLit"), !m || m->shading == Material::Shading::Lit ? 1 : 0);
        gl::Uniform1f(world_.U("uSpecular"), m ? m->specular : 0.25f);
        gl::Uniform1f(world_.U("uShininess"), m ? std::max(m->shininess, 1.0f) : 32.0f);
        gl::ActiveTexture(GL_TEXTURE0);
        BindTexture(m ? m->mainTexture : nullptr);
        SetBlend(blend);
        gl::BindVertexArray(g->vao);
        // The mesh keeps its own winding here, so a mirroring transform is answered by swapping
        // the front face.
        if (m && m->cullBackFaces) SetCulling(true, Mirrors(model));
        gl::DrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
        if (m && m->cullBackFaces) SetCulling(false, false);
        ++drawCalls_;
    };

    // Runs of small opaque meshes that share a material are drawn as one (DrawBatch).
    for (size_t i = 0; i < opaque.size();) {
        // A run grows over neighbours only, so grouping depends on the gathering order: small
        // meshes with materials A, A, B, A give one batch of two and two single draws. A run of
        // one, or a batch whose buffers could not be mapped, goes through drawMesh.
        size_t end = i + 1;
        const Material* m = static_cast<MeshRenderer*>(opaque[i].component)->material.get();
        if (Batchable(opaque[i]))
            while (end < opaque.size() && Batchable(opaque[end]) &&
                   static_cast<MeshRenderer*>(opaque[end].component)->material.get() == m)
                ++end;
        if (end - i < 2 || !DrawBatch(opaque.data() + i, end - i))
            for (size_t k = i; k < end; ++k) drawMesh(opaque[k], 0);
        i = end;
    }

    // Blended items are tested against the depth of opaque ones but write none, or a see-through
    // surface could hide things drawn later behind it.
    gl::DepthMask(GL_FALSE);
    // These are the same arrays Upload fills, so a case must not call Upload between building its
    // quads and DrawDynamic. The mesh case does upload, but does not use V or I.
    auto& V = scratchV_;
    auto& I = scratchI_;
    // Corners go around the quad: a gets uv0, c opposite it gets uv1, and b and d get the mixed
    // pairs. The indices split it along a-c and are offset by base, so many quads can share one
    // draw.
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uv0, Vec2 uv1, Rgba8 col) {
        auto base = static_cast<uint32_t>(V.size());
        Vec3 n = fwd * -1;
        V.push_back({a.x, a.y, a.z, n.x, n.y, n.z, uv0.x, uv0.y, col});
        V.push_back({b.x, b.y, b.z, n.x, n.y, n.z, uv0.x, uv1.y, col});
        V.push_back({c.x, c.y, c.z, n.x, n.y, n.z, uv1.x, uv1.y, col});
        V.push_back({d.x, d.y, d.z, n.x, n.y, n.z, uv1.x, uv0.y, col});
        I.insert(I.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (const Item& it : blended) {
        V.clear();
        I.clear();
        switch (it.kind) {
            case 0: {
                auto* mr = static_cast<MeshRenderer*>(it.component);
                bool add = mr->material && mr->material->blend == Material::Blend::Additive;
                drawMesh(it, add ? 2 : 1);
                break;
            }
            case 1: {
                auto* sr = static_cast<SpriteRenderer*>(it.component);
                const Sprite& sp = *sr->sprite;
                // Size in object units: a rect 200 pixels wide at 100 pixels per unit is 2 units.
                // A pivot of 0.5 then puts x0 at -1, so the object's origin lies in the middle.
                float w = sp.rect.width / sp.pixelsPerUnit, h = sp.rect.height / sp.pixelsPerUnit;
                float x0 = -sp.pivot.x * w, y0 = -sp.pivot.y * h;
                Mat4 m = sr->transform().localToWorldMatrix();
                float iw = float(sp.image->width()), ih = float(sp.image->height());
                Vec2 uv0{sp.rect.x / iw, sp.rect.y / ih};
                Vec2 uv1{(sp.rect.x + sp.rect.width) / iw, (sp.rect.y + sp.rect.height) / ih};
                // Flipping swaps texture coordinates and not corners, so the quad stays put
                // whatever the pivot.
                if (sr->flipX) std::swap(uv0.x, uv1.x);
                if (sr->flipY) std::swap(uv0.y, uv1.y);
                quad(m.MultiplyPoint({x0, y0, 0}), m.MultiplyPoint({x0, y0 + h, 0}),
                     m.MultiplyPoint({x0 + w, y0 + h, 0}), m.MultiplyPoint({x0 + w, y0, 0}), uv0, uv1,
                     ToByte(sr->color));
                DrawDynamic(V, I, sp.image, 1, nullptr);
                break;
            }
            case 2: {
                auto* lr = static_cast<LineRenderer*>(it.component);
                auto& pts = linePoints_;
                pts.assign(lr->positions.begin(), lr->positions.end());
                if (!lr->useWorldSpace) {
                    Mat4 lm = lr->transform().localToWorldMatrix();
                    for (Vec3& p : pts) p = lm.MultiplyPoint(p);
                }
                size_t n = pts.size();
                float total = 0;
                auto& along = lineAlong_;
                along.assign(n, 0.0f);
                // Running length up to each point, so colour, width and texture spread by distance
                // and not by point count.
                for (size_t i = 1; i < n; ++i) along[i] = total += Vec3::Distance(pts[i], pts[i - 1]);
                for (size_t i = 0; i < n; ++i) {
                    Vec3 tangent = (pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0]).Normalized();
                    Vec3 toCam = cam.orthographic ? fwd * -1 : (camPos - pts[i]).Normalized();
                    Vec3 side = Vec3::Cross(tangent, toCam).Normalized();
                    // The cross product vanishes when the line runs straight at the camera or the
                    // points around this one coincide; the camera's up stands in, so the ribbon
                    // keeps a width.
                    if (side.SqrLength() < 1e-6f) side = camUp;
                    float t = total > 0 ? along[i] / total : 0;
                    float width = (lr->startWidth + (lr->endWidth - lr->startWidth) * t) * lr->widthMultiplier;
                    Rgba col = Rgba::Lerp(lr->startColor, lr->endColor, t);
                    // Stretch spans the texture once over the line; otherwise u is the length in
                    // world units, so 3 units of line take u to 3.
                    float u = lr->textureMode == LineRenderer::TextureMode::Stretch ? t : along[i];
                    Vec3 a = pts[i] + side * (width * 0.5f), b = pts[i] - side * (width * 0.5f);
                    V.push_back({a.x, a.y, a.z, 0, 0, -1, u, 1, ToByte(col)});
                    V.push_back({b.x, b.y, b.z, 0, 0, -1, u, 0, ToByte(col)});
                    if (i > 0) {
                        // Each point adds two vertices, so k is this point's first. For i = 1, k =
                        // 2 and the triangles are 0, 1, 3 and 0, 3, 2, joining it to the point
                        // before.
                        auto k = static_cast<uint32_t>(i * 2);
                        I.insert(I.end(), {k - 2, k - 1, k + 1, k - 2, k + 1, k});
                    }
                }
                const Material* m = lr->material.get();
                int blend = m && m->blend == Material::Blend::Additive ? 2 : 1;
                DrawDynamic(V, I, m ? m->mainTexture : nullptr, blend, m);
                break;
            }
            case 3: {
                auto* ps = static_cast<ParticleSystem*>(it.component);
                bool flat = ps->look == ParticleSystem::Look::Flat;
                bool streak = ps->look == ParticleSystem::Look::Streak;
                for (const auto& p : ps->particles()) {
                    float size = ps->CurrentSize(p) * 0.5f;
                    Rgba8 col = ToByte(ps->CurrentColor(p));
                    Vec3 ax = camRight, ay = camUp;
                    if (streak) {
                        // Removes the part of the velocity along the view, leaving the motion
                        // across the screen. The streak follows it and lengthens with speed: at 5
                        // units a second it is (1 + 0.6) * 1.6 = 2.56 times the size, against 0.35
                        // across. Below the speed limit it stays an upright square, as there is no
                        // clear direction to follow.
                        Vec3 v = p.velocity - fwd * Vec3::Dot(p.velocity, fwd);
                        float speed = v.Length();
                        if (speed > 1e-4f) {
                            ay = v / speed;
                            ax = Vec3::Cross(ay, fwd).Normalized();
                            ay = ay * (1 + speed * 0.12f) * 1.6f;
                            ax = ax * 0.35f;
                        }
                    } else if (flat) {
                        float r = p.rotation * 3.14159265f / 180;
                        float cs = std::cos(r), sn = std::sin(r);
                        // Paper turning over: one axis shrinks and grows as it flutters.
                        float flutter = 0.35f + 0.65f * std::fabs(std::cos(r * 1.7f));
                        Vec3 rx = camRight * cs + camUp * sn, ry = camUp * cs - camRight * sn;
                        ax = rx * flutter;
                        ay = ry * 0.62f;
                    }
                    Vec3 c = p.position;
                    quad(c - ax * size - ay * size, c - ax * size + ay * size, c + ax * size + ay * size,
                         c + ax * size - ay * size, {0, 0}, {1, 1}, col);
                }
                // The whole system is one draw call, its quads in list order and not sorted by
                // depth.
                DrawDynamic(V, I, flat ? confetti_ : softDot_, ps->additive ? 2 : 1, nullptr);
                break;
            }
            case 4: {
                auto* tm = static_cast<TextMesh*>(it.component);
                const auto& img = tm->Raster();
                if (!img) break;
                Vec2 size = tm->LocalSize();
                // The anchor counts through a 3 by 3 grid by rows: 0 puts the text to the right of
                // and below the origin, 4 centres it, and 8 puts it to the left and above.
                int col = static_cast<int>(tm->anchor) % 3, row = static_cast<int>(tm->anchor) / 3;
                float x0 = col == 0 ? 0 : col == 1 ? -size.x / 2 : -size.x;
                float y0 = row == 0 ? -size.y : row == 1 ? -size.y / 2 : 0;
                Mat4 m = tm->transform().localToWorldMatrix();
                quad(m.MultiplyPoint({x0, y0, 0}), m.MultiplyPoint({x0, y0 + size.y, 0}),
                     m.MultiplyPoint({x0 + size.x, y0 + size.y, 0}), m.MultiplyPoint({x0 + size.x, y0, 0}), {0, 0},
                     {1, 1}, ToByte(tm->color));
                DrawDynamic(V, I, img, 1, nullptr);
                break;
            }
        }
    }
    gl::DepthMask(GL_TRUE);
    gl::BindVertexArray(0);
}

// Draws the UI over the world in the order of the command list, with no depth test, so later
// commands cover earlier ones. Vertices and indices are uploaded once and each command draws its
// own slice of them.
void Renderer::DrawUi(const UiBatch& batch) {
    if (batch.indices.empty()) return;
    int w = Screen::width(), h = Screen::height();
    gl::Viewport(0, 0, w, h);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_SCISSOR_TEST);
    gl::DepthMask(GL_FALSE);
    blend_ = -1;
    SetBlend(1);
    gl::UseProgram(ui_.id);
    gl::Uniform1i(ui_.U("uTex"), 0);
    gl::Uniform2f(ui_.U("uScreen"), static_cast<float>(w), static_cast<float>(h));
    gl::BindVertexArray(uiVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.vertices.size() * sizeof(UiVertex)),
                   batch.vertices.data(), GL_STREAM_DRAW);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.indices.size() * sizeof(uint32_t)),
                   batch.indices.data(), GL_STREAM_DRAW);
    gl::ActiveTexture(GL_TEXTURE0);
    for (const UiDrawCommand& cmd : batch.commands) {
        if (cmd.indexCount == 0) continue;
        BindTexture(cmd.image);
        // The offset is in bytes: firstIndex 6 starts at byte 24.
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), GL_UNSIGNED_INT,
                         reinterpret_cast<const void*>(static_cast<size_t>(cmd.firstIndex) * sizeof(uint32_t)));
        ++drawCalls_;
    }
    gl::BindVertexArray(0);
    gl::DepthMask(GL_TRUE);
}

std::shared_ptr<Image> Renderer::ReadPixels() {
    int w = Screen::width(), h = Screen::height();
    auto img = std::make_shared<Image>(w, h);
    w = img->width();  // smaller when the screen is beyond the image limits
    h = img->height();
    img->name = "screenshot";
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL returns the bottom row first, which is how Image stores them, so nothing needs
    // turning over. It has to run while the frame is still in the framebuffer.
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img->mutablePixels().data());
    // An opaque mesh with a see-through texture writes its alpha to the screen unblended; without
    // this the saved picture could have holes the screen did not show.
    for (auto& p : img->mutablePixels()) p.a = 255;
    return img;
}

}  // namespace sandsmash
