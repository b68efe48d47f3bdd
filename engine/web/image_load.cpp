// Image files to textures in the web build. The page's packs carry their pictures as
// WebP, which the page decodes with the browser's own decoder (`zenPictures`, ImageBitmaps
// by file path, straight alpha, no colour conversion): those are uploaded to WebGL as they
// are. The pack holds the menu's pictures, decoded before the game starts; the others are
// fetched once the menu shows, and one asked for before it is there is a transparent
// texture, filled when it arrives. Any other picture (a PNG) is decoded by
// stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <GLES2/gl2.h>
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/render/textures.hpp"
#include "engine/web/webgl_backend.hpp"

// The size of the page's decoded picture of `path`; 0 when it has none.
EM_JS(int, zen_picture_size, (const char* path, int* w, int* h), {
    const p = globalThis.zenPictures && globalThis.zenPictures.get(UTF8ToString(path));
    if (!p) return 0;
    HEAP32[w >> 2] = p.width;
    HEAP32[h >> 2] = p.height;
    return 1;
});

// Uploads the decoded picture of `path` to the bound texture, then lets it go: each
// picture becomes one texture, and the browser's copy is no longer needed.
EM_JS(void, zen_picture_upload, (const char* path), {
    const name = UTF8ToString(path), p = globalThis.zenPictures.get(name);
    GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE, p);
});

EM_JS(void, zen_picture_release, (const char* path), {
    const name = UTF8ToString(path), p = globalThis.zenPictures.get(name);
    if (p && p.close) p.close();
    globalThis.zenPictures.delete(name);
});

// The size the page read from the stand-in of a picture it fetches later; 0 when it knows
// none.
EM_JS(int, zen_picture_known_size, (const char* path, int* w, int* h), {
    const s = globalThis.zenPictureSizes && globalThis.zenPictureSizes.get(UTF8ToString(path));
    if (!s) return 0;
    HEAP32[w >> 2] = s[0];
    HEAP32[h >> 2] = s[1];
    return 1;
});

// Puts `bitmap` into the texture `t`, the bound texture kept, and draws the page again.
EM_JS(void, zen_picture_fill_setup, (), {
    globalThis.zenFillTexture = (t, bitmap) => {
        if (GLctx.isTexture(t)) {
            const bound = GLctx.getParameter(GLctx.TEXTURE_BINDING_2D);
            GLctx.bindTexture(GLctx.TEXTURE_2D, t);
            GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE, bitmap);
            GLctx.bindTexture(GLctx.TEXTURE_2D, bound);
        }
        if (bitmap.close) bitmap.close();
        _zen_web_redraw();
    };
});

// The texture `texture` is a stand-in for the picture at `url`, which the page fetches
// once the menu shows (page.js, fetchLater): filled when the picture arrives, and the page
// drawn again.
EM_JS(void, zen_picture_later, (const char* url, unsigned texture), {
    if (globalThis.zenAwaitLater) globalThis.zenAwaitLater(UTF8ToString(url), GL.textures[texture]);
    else console.error("picture: the page fetches no " + UTF8ToString(url));
});

namespace eng {

namespace {

struct Decoded {
    stbi_uc* data = nullptr;
    int w = 0, h = 0;
    explicit Decoded(const std::string& fullPath) {
        int n = 0;
        data = stbi_load(fullPath.c_str(), &w, &h, &n, 4);
        if (!data) throw AssetError("cannot load image '" + fullPath + "': " + stbi_failure_reason());
    }
    ~Decoded() { stbi_image_free(data); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

}  // namespace

TextureId WebGlBackend::loadTexture(const std::string& fullPath, int& width, int& height) {
    static const bool fillReady = (zen_picture_fill_setup(), true);
    (void)fillReady;
    std::optional<TextureId> made;
    if (zen_picture_size(fullPath.c_str(), &width, &height)) {
        made = createTextureBy(width, height, [&] { zen_picture_upload(fullPath.c_str()); });
        zen_picture_release(fullPath.c_str());
    } else if (zen_picture_known_size(fullPath.c_str(), &width, &height)) {
        // On its way: a texture of its size for the engine, stored as one transparent
        // pixel until it is there (any place of it samples transparent, as a cleared
        // texture of the full size would, without the browser clearing megabytes of it
        // before the menu's first frame).
        made = createTextureBy(width, height, [] {
            constexpr unsigned char kClear[4] = {0, 0, 0, 0};
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kClear);
        });
    }
    if (made) {
        // A stand-in in the pack: PATH.later names the picture that replaces it (read
        // through C's files, which open much faster than a stream in WebAssembly).
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> note(std::fopen((fullPath + ".later").c_str(), "r"),
                                                                 &std::fclose);
        char url[1024] = {};
        if (note && std::fgets(url, sizeof url, note.get())) {
            url[std::strcspn(url, "\r\n")] = '\0';
            if (url[0] != '\0') zen_picture_later(url, textures_.at(*made).gl);
        }
        return *made;
    }
    const Decoded d(fullPath);
    width = d.w;
    height = d.h;
    return createTexture(d.data, d.w, d.h);
}

PixelBuffer WebGlBackend::decodeImage(const std::string& fullPath) {
    PixelBuffer out;
    if (zen_picture_size(fullPath.c_str(), &out.width, &out.height)) {
        // The browser's pixels, read back exactly through a framebuffer of their texture.
        const TextureId id = loadTexture(fullPath, out.width, out.height);
        out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_.at(id).gl, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        destroyTexture(id);
        if (!complete) throw AssetError("cannot read back the pixels of '" + fullPath + "'");
        return out;
    }
    const Decoded d(fullPath);
    out.width = d.w;
    out.height = d.h;
    out.rgba.assign(d.data, d.data + static_cast<size_t>(d.w) * static_cast<size_t>(d.h) * 4);
    if (out.rgba.empty()) throw AssetError("image '" + fullPath + "' has no pixels");
    return out;
}

}  // namespace eng
