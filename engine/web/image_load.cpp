// Image files to textures in the web build. The page's packs carry their pictures as
// WebP, which the page decodes with the browser's own decoder (`zenPictures`, ImageBitmaps
// by file path, straight alpha, no colour conversion): those are uploaded to WebGL as they
// are. The menu's pictures are decoded before the game starts, the others while the menu
// shows; one asked for before it is there is a transparent texture of its size, filled
// when it arrives. Any other picture (a PNG) is decoded by stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <GLES2/gl2.h>
#include <emscripten.h>

#include <cstring>
#include <optional>
#include <fstream>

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

// The size the page read from the header of a picture it still decodes (or leaves for
// later); 0 when it knows none.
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

// The texture `texture` waits for the picture of `path`, which the page still decodes:
// filled when it arrives (`zenPictureArrived`, called by the page). 0 when the page has
// no such picture on its way.
EM_JS(int, zen_picture_await, (const char* path, unsigned texture), {
    const name = UTF8ToString(path);
    if (!globalThis.zenPending || !globalThis.zenPending.has(name)) return 0;
    const waiting = globalThis.zenAwaiting || (globalThis.zenAwaiting = new Map());
    waiting.set(name, GL.textures[texture]);
    globalThis.zenPictureArrived = (n) => {
        const t = waiting.get(n), p = globalThis.zenPictures.get(n);
        if (!t || !p) return;
        waiting.delete(n);
        globalThis.zenPictures.delete(n);
        globalThis.zenFillTexture(t, p);
    };
    return 1;
});

// The picture at `url` in place of the stand-in the texture `texture` holds (a picture
// fetched after the menu shows, `zenbloc.later`); the page draws again when it is there.
// A failed fetch is tried again after 1 s, then twice as long each time up to 30 s, and at
// once when the browser reports the network back; `zenPending` holds the addresses still
// awaited.
EM_JS(void, zen_picture_later, (const char* url, unsigned texture), {
    const u = UTF8ToString(url), t = GL.textures[texture];
    const pending = globalThis.zenPending || (globalThis.zenPending = new Set());
    pending.add(u);
    let wait = 1000, timer = 0;
    const fetchIt = () => {
        timer = 0;
        fetch(u).then((r) => {
            if (!r.ok) throw new Error("HTTP " + r.status);
            return r.blob();
        }).then((b) => createImageBitmap(new Blob([b], { type : "image/webp" }),
                                         { premultiplyAlpha : "none", colorSpaceConversion : "none" }))
        .then((bitmap) => {
            pending.delete(u);
            removeEventListener("online", again);
            globalThis.zenFillTexture(t, bitmap);
        }, (e) => {
            console.info("picture: cannot fetch " + u + " (" + e + "), trying again in " + wait / 1000 + " s");
            timer = setTimeout(fetchIt, wait);
            wait = Math.min(30000, wait * 2);
        });
    };
    const again = () => {
        if (!timer) return;
        clearTimeout(timer);
        fetchIt();
    };
    addEventListener("online", again);
    const Z = globalThis.zenbloc;
    if (Z && Z.later) Z.later(fetchIt);
    else fetchIt();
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
        // Still on its way: a transparent texture of its size until it is there.
        const int w = width, h = height;
        made = createTextureBy(w, h, [&] {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        });
        zen_picture_await(fullPath.c_str(), textures_.at(*made).gl);
    }
    if (made) {
        // A stand-in in the pack: PATH.later names the picture that replaces it.
        std::string url;
        if (std::ifstream note(fullPath + ".later"); note >> url) zen_picture_later(url.c_str(), textures_.at(*made).gl);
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
