/*
 * Turns quads, rectangles and triangles into one stream of textured, tinted vertices and sends it
 * to WebGL in few draw calls. A drawing method calls use() to select its texture, then push() for
 * each vertex; flush() uploads and draws what has gathered. Waiting vertices are drawn with the GL
 * state in force at flush time, so code that changes the texture, clip or target contents has to
 * flush first. The program, vertex buffer and attribute layout bound in the constructor stay bound
 * for the backend's life, and flush() relies on that.
 */
#include "engine/web/webgl_backend.hpp"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace eng {

namespace {

// Maps pixels counted from the top left to clip space, turning y over. With a size of 800x600,
// (0,0) becomes (-1,1), (400,300) becomes (0,0) and (800,600) becomes (1,-1).
constexpr const char* kVertexShader = R"(
attribute vec2 pos;
attribute vec2 uv;
attribute vec4 color;
uniform vec2 size;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    vUv = uv;
    vColor = color;
    gl_Position = vec4(pos.x / size.x * 2.0 - 1.0, 1.0 - pos.y / size.y * 2.0, 0.0, 1.0);
})";

// Multiplying texel by vertex colour lets one program serve both pictures and plain fills: a white
// texel leaves just the vertex colour.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D tex;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    gl_FragColor = texture2D(tex, vUv) * vColor;
})";

unsigned compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed, so the message is a terminated string even if GL writes nothing into it.
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw RenderError(std::string("WebGL shader: ") + log);
    }
    return s;
}

// A texture of the backend's sampling, bound, its pixels given by `upload`.
unsigned makeTexture(const std::function<void()>& upload) {
    GLuint t = 0;
    glGenTextures(1, &t);
    // The new texture is left bound on return, so a caller with vertices waiting must flush before
    // coming here and set bound_ afterwards.
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // WebGL 1 samples a texture whose sides are not powers of two only with edge clamping and a
    // filter without mipmaps; otherwise it reads as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    upload();
    return t;
}

unsigned makeTexture(const std::uint8_t* rgba, int w, int h) {
    return makeTexture([&] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    });
}

}  // namespace

WebGlBackend::WebGlBackend(const std::string& selector) {
    // The page has made the canvas's context with these attributes (page.js): keep both alike.
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = false;
    attrs.depth = false;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = false;
    attrs.majorVersion = 1;
    // WebGL 1 itself is all the drawing uses; turning on every extension the browser has
    // makes the context slower to create.
    attrs.enableExtensionsByDefault = false;
    context_ = emscripten_webgl_create_context(selector.c_str(), &attrs);
    // A valid context handle is positive; zero or a negative result code means that none was made.
    if (context_ <= 0) throw RenderError("this browser has no WebGL");
    emscripten_webgl_make_context_current(context_);

    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // A shader attached to a program is only marked here and goes away with the program, so the
    // destructor has no shaders to delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) throw RenderError("WebGL program does not link");
    glUseProgram(program_);
    locPos_ = glGetAttribLocation(program_, "pos");
    locUv_ = glGetAttribLocation(program_, "uv");
    locColor_ = glGetAttribLocation(program_, "color");
    locSize_ = glGetUniformLocation(program_, "size");
    // Texture unit 0 is GL's default and no other unit is selected here, so each glBindTexture
    // reaches this sampler.
    glUniform1i(glGetUniformLocation(program_, "tex"), 0);

    glGenBuffers(1, &buffer_);
    // Must come before the attribute pointers, which record the buffer bound at the time of the
    // call.
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(static_cast<GLuint>(locPos_));
    glEnableVertexAttribArray(static_cast<GLuint>(locUv_));
    glEnableVertexAttribArray(static_cast<GLuint>(locColor_));
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glVertexAttribPointer(static_cast<GLuint>(locPos_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(static_cast<GLuint>(locUv_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    // GL_TRUE scales the bytes to 0..1 for the shader, so 255 arrives as 1.0 and colours cost four
    // bytes a vertex instead of sixteen.
    glVertexAttribPointer(static_cast<GLuint>(locColor_), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));

    // Straight alpha over the picture; the canvas itself stays opaque.
    glEnable(GL_BLEND);
    // A source of 1.0 with alpha 0.25 over 0.2 gives 0.25 + 0.15 = 0.4. The second pair leaves the
    // canvas's alpha as it was, at the 1 that clear() writes.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    white_ = makeTexture(white, 1, 1);
    // Room for 2048 quads of six vertices; flush() empties the vector but keeps its storage for
    // the next batch.
    batch_.reserve(6 * 2048);
}

WebGlBackend::~WebGlBackend() {
    if (context_ <= 0) return;
    // The deletions below act on the current context, which may by now be another one.
    emscripten_webgl_make_context_current(context_);
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.gl);
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &buffer_);
    glDeleteProgram(program_);
    emscripten_webgl_destroy_context(context_);
}

TextureId WebGlBackend::createTexture(const std::uint8_t* rgba, int w, int h) {
    if (!rgba) throw RenderError("texture of no pixels");
    return createTextureBy(w, h, [&] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    });
}

TextureId WebGlBackend::createTextureBy(int w, int h, const std::function<void()>& upload) {
    if (w <= 0 || h <= 0) throw RenderError("texture of no pixels");
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    if (w > max || h > max)
        throw RenderError("texture of " + std::to_string(w) + "x" + std::to_string(h) +
                          " pixels is larger than WebGL allows (" + std::to_string(max) + ")");
    // makeTexture() binds the new texture, so the waiting vertices have to be drawn while their
    // own is still bound.
    flush();
    Tex t{makeTexture(upload), w, h};
    bound_ = t.gl;
    // Ids count up from 1 and are not handed out again, so the id of a destroyed texture finds
    // nothing and drawQuad() ignores it.
    const TextureId id = next_++;
    textures_[id] = t;
    unchecked_.push_back({w, h});
    return id;
}

void WebGlBackend::checkUploads() {
    if (unchecked_.empty()) return;
    // Emptied before the throw below, so that the same uploads are not reported again by the next
    // check.
    const std::vector<Size> uploads = std::exchange(unchecked_, {});
    // The first error since the last check; the others were caused by it or after it.
    const GLenum error = glGetError();
    // Each glGetError call clears one recorded error; the limit of eight keeps a context that goes
    // on reporting errors from holding the loop.
    for (int more = 0; more < 8 && glGetError() != GL_NO_ERROR; ++more) {
    }
    if (error != GL_OUT_OF_MEMORY) return;
    std::string sizes;
    for (const Size& s : uploads)
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(s.w) + "x" + std::to_string(s.h);
    throw RenderError("out of texture memory: the browser could not keep the textures of " + sizes + " pixels");
}

void WebGlBackend::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    // Waiting vertices can only belong to the bound texture, so destroying another one needs no
    // flush.
    if (bound_ == it->second.gl) flush();
    glDeleteTextures(1, &it->second.gl);
    // Deleting a bound texture returns GL's binding to 0, and GL may reuse its name; a stale
    // bound_ would make use() skip a bind that is needed.
    if (bound_ == it->second.gl) bound_ = 0;
    textures_.erase(it);
}

void WebGlBackend::pack(DrawColor c, Vertex& v) {
    // Clamping comes first so that the byte cannot wrap: 1.2 gives 255, and 0.5 gives 127.5,
    // rounded to 128.
    auto byte = [](float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.f, 1.f) * 255.f)); };
    v.r = byte(c.r);
    v.g = byte(c.g);
    v.b = byte(c.b);
    v.a = byte(c.a);
}

void WebGlBackend::use(unsigned glTexture) {
    if (glTexture == bound_) return;
    flush();
    glBindTexture(GL_TEXTURE_2D, glTexture);
    bound_ = glTexture;
}

void WebGlBackend::flush() {
    if (batch_.empty()) return;
    // Asked for at every flush, so viewport and shader follow a drawing buffer that has changed
    // size.
    const OutputSize out = outputSize();
    glViewport(0, 0, out.width, out.height);
    glUniform2f(locSize_, static_cast<float>(out.width), static_cast<float>(out.height));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)), batch_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    batch_.clear();
}

void WebGlBackend::drawQuad(TextureId id, const SrcRect& src, const Vec2 (&c)[4], DrawColor mod) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    const Tex& t = it->second;
    // Has to precede the pushes: a change of texture flushes, and these vertices must land in the
    // batch after it.
    use(t.gl);
    // Source pixels become fractions of the texture: on one 64 wide, x = 16 and w = 16 give u from
    // 0.25 to 0.5.
    const float u0 = src.x / t.w, v0 = src.y / t.h, u1 = (src.x + src.w) / t.w, v1 = (src.y + src.h) / t.h;
    Vertex v[4] = {{c[0].x, c[0].y, u0, v0, 0, 0, 0, 0},
                   {c[1].x, c[1].y, u1, v0, 0, 0, 0, 0},
                   {c[2].x, c[2].y, u1, v1, 0, 0, 0, 0},
                   {c[3].x, c[3].y, u0, v1, 0, 0, 0, 0}};
    for (Vertex& x : v) pack(mod, x);
    // Two triangles sharing the diagonal from corner 0 to corner 2; corners run top left, top
    // right, bottom right, bottom left of the source.
    for (int i : {0, 1, 2, 0, 2, 3}) push(v[i]);
}

void WebGlBackend::fillRect(float x, float y, float w, float h, DrawColor color) {
    const Vec2 c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const Vec2 tri[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    fillTriangles(tri, color);
}

void WebGlBackend::fillTriangles(std::span<const Vec2> points, DrawColor color) {
    use(white_);
    // Texture coordinates at the middle of the single white texel; only position changes from
    // vertex to vertex.
    Vertex v{0, 0, 0.5f, 0.5f, 0, 0, 0, 0};
    pack(color, v);
    // Points left over after the last whole triangle are ignored: seven points draw two triangles.
    for (size_t i = 0; i + 3 <= points.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) {
            v.x = points[i + k].x;
            v.y = points[i + k].y;
            push(v);
        }
}

void WebGlBackend::setClip(std::optional<ClipRect> clip) {
    if (clip.has_value() == clip_.has_value() &&
        (!clip || (clip->x == clip_->x && clip->y == clip_->y && clip->w == clip_->w && clip->h == clip_->h)))
        return;
    // The waiting vertices were drawn under the old clip, so they go out before clip_ and the
    // scissor change.
    flush();
    clip_ = clip;
    applyClip();
}

void WebGlBackend::applyClip() {
    if (!clip_) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // WebGL counts scissor rows from the bottom.
    const OutputSize out = outputSize();
    glEnable(GL_SCISSOR_TEST);
    // On a canvas 600 high, a clip at y = 100 with h = 200 starts at row 300 from the bottom. GL
    // refuses negative sizes and would keep the former box, hence the clamp to an empty one.
    glScissor(clip_->x, out.height - clip_->y - clip_->h, std::max(0, clip_->w), std::max(0, clip_->h));
}

void WebGlBackend::clear(DrawColor color) {
    flush();
    const OutputSize out = outputSize();
    glViewport(0, 0, out.width, out.height);
    // glClear obeys the scissor, so it is off while the whole canvas is cleared; applyClip() then
    // restores the clip.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(color.r, color.g, color.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    applyClip();
}

void WebGlBackend::present() {
    flush();
    ++presents_;  // the browser shows the drawing buffer when control returns to it
}

PixelBuffer WebGlBackend::readPixels() {
    // The context does not preserve its drawing buffer, so a frame has to be read before control
    // returns to the browser.
    flush();
    PixelBuffer px;
    const OutputSize out = outputSize();
    px.width = out.width;
    px.height = out.height;
    px.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, px.rgba.data());
    // Rows come bottom to top.
    const size_t row = static_cast<size_t>(out.width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle: with a height of 5, rows 0 and 4, then 1 and
    // 3, while row 2 stays.
    for (int y = 0; y < out.height / 2; ++y) {
        std::uint8_t* a = px.rgba.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = px.rgba.data() + static_cast<size_t>(out.height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return px;
}

OutputSize WebGlBackend::outputSize() const {
    int w = 0, h = 0;
    emscripten_webgl_get_drawing_buffer_size(context_, &w, &h);
    return {w, h};
}

}  // namespace eng
