// The dissolve pass: a mesh whose material is burning away (dissolveAmount > 0)
// draws with its own program. The noise is sampled three ways in the mesh's
// own space (blended by the object-space normal), so the burn pattern stays on
// the surface while the object turns and needs no texture coordinates. Where
// the noise is below the cut the fragment is dropped; just above it a rim glows
// from white-hot at the front through the edge colour, with a charred band
// behind it. Lighting matches the world shader's.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/Renderer.h"

namespace sandsmash {

namespace {

// Position and normal leave this stage twice: in world space for the lighting, and untouched as
// vObj and vObjNormal for the noise lookup, which is what pins the burn pattern to the surface.
// The attribute locations 0 to 3 have to agree with the vertex arrays of uploaded meshes.
const char* kDissolveVertex = R"(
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
out vec3 vObj;
out vec3 vObjNormal;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uTexST.xy + uTexST.zw;
    vColor = aColor;
    vObj = aPos;
    vObjNormal = aNormal;
    gl_Position = uViewProj * w;
}
)";

// The cut is stretched so both ends of the burn are complete. With an edge of 0.1, amount 0 puts
// it at -0.1, amount 0.5 at 0.5 and amount 1 at 1.1, above any noise value. A fragment 0.05 over
// the cut is half glowing; from 0.1 the glow is gone and the charring fades out by 0.25. The floor
// of 0.001 keeps the two smoothstep limits apart, as equal limits are undefined. In burnNoise the
// fourth power favours the projection facing the surface, and the offsets 0.37 and 0.71 keep the
// three lookups from mirroring each other.
const char* kDissolveFragment = R"(
uniform sampler2D uTex;
uniform sampler2D uNoise;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uCamForward;
uniform int uOrtho;
uniform float uSpecular;
uniform float uDissolve;
uniform float uEdgeWidth;
uniform vec3 uEdgeColor;
uniform float uNoiseScale;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vObj;
in vec3 vObjNormal;
out vec4 fragColor;
float burnNoise(vec3 p, vec3 n) {
    vec3 w = abs(n) + 0.0001;
    w = w * w * w * w;
    w /= (w.x + w.y + w.z);
    return texture(uNoise, p.yz).r * w.x + texture(uNoise, p.zx + 0.37).r * w.y + texture(uNoise, p.xy + 0.71).r * w.z;
}
void main() {
    float edge = max(uEdgeWidth, 0.001);
    float n = burnNoise(vObj * uNoiseScale, normalize(vObjNormal));
    // At amount 0 the cut lies a rim's width below the lowest noise, at 1 above the highest.
    float cut = uDissolve * (1.0 + 2.0 * edge) - edge;
    float d = n - cut;
    if (d < 0.0) discard;
    vec4 c = texture(uTex, vUv) * uColor * vColor;
    if (uLit == 1) {
        vec3 nn = normalize(vNormal);
        vec3 v = uOrtho == 1 ? -uCamForward : normalize(uCamPos - vWorld);
        if (dot(nn, v) < 0.0) nn = -nn;
        vec3 l = -uLightDir;
        float ndl = dot(nn, l);
        float wrapped = max(ndl, 0.0) * 0.8 + (ndl * 0.5 + 0.5) * 0.2;
        vec3 h = normalize(l + v);
        float highlight = pow(max(dot(nn, h), 0.0), 32.0) * uSpecular;
        float rim = pow(1.0 - max(dot(nn, v), 0.0), 3.0) * 0.12;
        c.rgb = c.rgb * (uAmbient + uLightColor * wrapped) + uLightColor * highlight + vec3(rim);
    }
    // Charred band behind the rim, then the glowing rim itself.
    float charred = 1.0 - smoothstep(edge, edge * 2.5, d);
    c.rgb *= 1.0 - 0.55 * charred;
    float glow = 1.0 - smoothstep(0.0, edge, d);
    vec3 hot = mix(uEdgeColor, vec3(1.0, 0.96, 0.82), pow(glow, 5.0));
    c.rgb = mix(c.rgb, hot * (1.0 + glow), glow);
    fragColor = vec4(c.rgb, c.a);
}
)";

}  // namespace

// DissolveReady calls this at most once per renderer, so a failure is logged once and not retried.
// On failure dissolve_.id keeps its 0, which is how DissolveReady tells the caller to draw the
// mesh whole.
bool Renderer::BuildDissolveProgram(const std::string& header) {
    std::string error;
    bool linkFailed = false;
    const unsigned p = gl::BuildProgram(header, kDissolveVertex, kDissolveFragment, error, &linkFailed);
    if (!p) {
        Log::Warning(linkFailed ? "The dissolve shader did not link; burning meshes draw whole: %s"
                                : "The dissolve shader did not build; burning meshes draw whole: %s",
                     error.c_str());
        return false;
    }
    dissolve_.id = p;
    return true;
}

// Draws one uploaded mesh with one call. DissolveReady must have returned true first, since the
// program id is used unchecked. All uniforms are set again on each call, so nothing carries over
// from the mesh burnt before.
void Renderer::DrawDissolving(const GpuMesh& g, const Material& m, const Mat4& model, const float normalMat[9],
                              const Mat4& viewProj, const Camera& cam, const DissolveLight& light, int blend) {
    Program& p = dissolve_;
    // Uniform calls act on the program in use, so this has to come before them.
    gl::UseProgram(p.id);
    // Samplers take texture unit numbers, not texture ids; 0 and 1 match the units activated
    // further down.
    gl::Uniform1i(p.U("uTex"), 0);
    gl::Uniform1i(p.U("uNoise"), 1);
    gl::UniformMatrix4fv(p.U("uViewProj"), 1, GL_FALSE, viewProj.m);
    gl::UniformMatrix4fv(p.U("uModel"), 1, GL_FALSE, model.m);
    gl::UniformMatrix3fv(p.U("uNormalMat"), 1, GL_FALSE, normalMat);
    const Vec3 camPos = cam.transform().position();
    // For an orthographic camera the shader uses the negated forward as its view vector without
    // normalising it, so it must have length 1 here.
    const Vec3 fwd = cam.transform().forward().Normalized();
    gl::Uniform3f(p.U("uCamPos"), camPos.x, camPos.y, camPos.z);
    gl::Uniform3f(p.U("uCamForward"), fwd.x, fwd.y, fwd.z);
    gl::Uniform1i(p.U("uOrtho"), cam.orthographic ? 1 : 0);
    gl::Uniform3f(p.U("uLightDir"), light.direction.x, light.direction.y, light.direction.z);
    gl::Uniform3f(p.U("uLightColor"), light.color.r, light.color.g, light.color.b);
    gl::Uniform3f(p.U("uAmbient"), light.ambient.r, light.ambient.g, light.ambient.b);
    gl::Uniform4f(p.U("uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
    // Scale goes in xy and offset in zw: with scale 2 and offset 0.5, a u of 0.25 becomes 1.0.
    gl::Uniform4f(p.U("uTexST"), m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                  m.mainTextureOffset.y);
    gl::Uniform1i(p.U("uLit"), m.shading == Material::Shading::Lit ? 1 : 0);
    gl::Uniform1f(p.U("uSpecular"), m.specular);
    gl::Uniform1f(p.U("uDissolve"), m.dissolveAmount);
    gl::Uniform1f(p.U("uEdgeWidth"), m.dissolveEdgeWidth);
    gl::Uniform3f(p.U("uEdgeColor"), m.dissolveEdgeColor.r, m.dissolveEdgeColor.g, m.dissolveEdgeColor.b);
    gl::Uniform1f(p.U("uNoiseScale"), m.dissolveNoiseScale);
    // BindTexture is given no unit, so the active one decides where the image lands. Noise goes
    // first so that unit 0 is the active one again afterwards.
    gl::ActiveTexture(GL_TEXTURE1);
    BindTexture(m.dissolveNoise);
    gl::ActiveTexture(GL_TEXTURE0);
    BindTexture(m.mainTexture);
    SetBlend(blend);
    gl::BindVertexArray(g.vao);
    // The null pointer means offset 0 in the index buffer, which the vertex array bound above
    // remembers. The indices are 32 bits wide.
    gl::DrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

}  // namespace sandsmash
