// The OpenGL renderer: draws every camera's view of the world (lit meshes,
// sprites, lines, particles, 3D text), then the UI batch on top, into the
// window's framebuffer, and reads the picture back for screenshots.
//
// Per camera: opaque meshes first (depth tested and written), then everything
// see-through in order of sortingOrder, then far to near. Images and meshes
// are uploaded when their version changes and freed when the last owner lets
// go of them. Needs a current context (see Window); one renderer per context.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Mat4.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/UiBatch.h"

namespace sandsmash {

class Camera;

class Renderer {
public:
    explicit Renderer(bool gles);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when the shaders did not build (the reason was logged).
    bool ok() const { return ok_; }

    // Clears the screen and draws every enabled camera in depth order.
    void RenderWorld();
    // Draws the UI quads over whatever is on screen.
    void DrawUi(const UiBatch& batch);
    // The framebuffer as an image (bottom-up rows), the size of the screen.
    std::shared_ptr<Image> ReadPixels();
    // Frees GPU copies of images and meshes nobody holds any more.
    void Collect();

    int drawCalls() const { return drawCalls_; }
    Rgba clearColor = Rgba::Hex(0x2D2A4A);  // when no camera draws

private:
    struct Texture {
        std::weak_ptr<Image> image;
        unsigned id = 0;
        uint64_t version = 0;
        int width = 0, height = 0;
        FilterMode filter = FilterMode::Bilinear;
        WrapMode wrap = WrapMode::Repeat;
    };
    struct GpuMesh {
        std::weak_ptr<Mesh> mesh;
        unsigned vao = 0, vbo = 0, ibo = 0;
        uint64_t version = 0;
        int indexCount = 0;
    };
    struct WorldVertex {
        float x, y, z, nx, ny, nz, u, v;
        Rgba8 color;
    };
    struct Program {
        unsigned id = 0;
        std::unordered_map<std::string, int> uniforms;
        int U(const char* name);
    };

    bool BuildPrograms(bool gles);
    // The dissolve pass (RendererDissolve.cpp): meshes whose material is burning away.
    bool BuildDissolveProgram(const std::string& header);
    struct DissolveLight {
        Vec3 direction;
        Rgba color, ambient;  // color already times the intensity
    };
    void DrawDissolving(const GpuMesh& g, const Material& m, const Mat4& model, const float normalMat[9],
                        const Mat4& viewProj, const Camera& cam, const DissolveLight& light, int blend);
    unsigned BindTexture(const std::shared_ptr<Image>& image);
    GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh);
    void RenderCamera(Camera& cam);
    void SetBlend(int mode);  // 0 opaque, 1 alpha, 2 additive
    void DrawDynamic(const std::vector<WorldVertex>& verts, const std::vector<uint32_t>& idx,
                     const std::shared_ptr<Image>& image, int blend, const Material* material, bool lit = false);

    bool ok_ = false;
    bool gles_ = false;
    Program world_, ui_;
    Program dissolve_;  // id 0 when it did not build: burning meshes then draw whole
    // Most screens never burn anything: the driver keeps ~0.5 MB per linked program.
    bool dissolveTried_ = false;
    std::string header_;
    bool DissolveReady() {
        if (!dissolveTried_) {
            dissolveTried_ = true;
            BuildDissolveProgram(header_);
        }
        return dissolve_.id != 0;
    }
    unsigned white_ = 0;
    std::shared_ptr<Image> softDot_, confetti_;
    std::unordered_map<const Image*, Texture> textures_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    unsigned dynVao_ = 0, dynVbo_ = 0, dynIbo_ = 0;
    unsigned uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
    int drawCalls_ = 0;
    int blend_ = -1;
    // Scratch kept between frames so drawing allocates nothing once warmed up.
    struct Item {
        Component* component;
        int kind;  // 0 mesh, 1 sprite, 2 line, 3 particles, 4 text
        int sortingOrder;
        float distance;
        int order;
    };
    // Opaque meshes of at most this many vertices, one after another with the
    // same material, are drawn with one call (DrawBatch).
    static constexpr int kBatchMaxVertices = 1024;
    bool Batchable(const Item& it) const;
    bool DrawBatch(const Item* items, size_t count);  // false: not drawn, draw them one by one
    // Texture, material uniforms, blend and the stream buffers of dynamic draws.
    void PrepareDynamic(const std::shared_ptr<Image>& image, int blend, const Material* material, bool lit);
    // Materials with cullBackFaces (GL_CULL_FACE is off for everything else).
    static bool Mirrors(const Mat4& model);
    void SetCulling(bool on, bool mirrored);

    std::vector<WorldVertex> scratchV_;
    std::vector<uint32_t> scratchI_;
    std::vector<Item> opaque_, blended_;
    std::vector<Vec3> linePoints_;
    std::vector<float> lineAlong_;
};

}  // namespace sandsmash
