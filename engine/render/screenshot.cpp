#include "engine/render/screenshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace eng {

namespace {

// Most significant byte first, the order PNG uses for its integers: 258 becomes 0, 0, 1, 2.
void put32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

using Out = std::function<void(const std::uint8_t*, size_t)>;

// One PNG chunk: length, type, data, and the CRC of type and data.
void chunk(const Out& out, const char (&type)[5], const std::uint8_t* data, size_t size) {
    std::uint8_t head[8];
    put32(head, static_cast<std::uint32_t>(size));
    std::copy_n(type, 4, head + 4);
    out(head, 8);
    if (size) out(data, size);
    // Starting at head + 4 leaves the length out of the CRC, which is then carried on over the
    // data without joining the two.
    uLong crc = crc32(0L, head + 4, 4);
    // IEND comes with null data, for which crc32 returns its start value; calling it then would
    // lose the CRC of the type.
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    std::uint8_t tail[4];
    put32(tail, static_cast<std::uint32_t>(crc));
    out(tail, 4);
}

}  // namespace

void encodePng(int w, int h, const RowSource& rows, const Out& out) {
    if (w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out(kSignature, sizeof kSignature);
    std::uint8_t header[13];
    put32(header, static_cast<std::uint32_t>(w));
    put32(header + 4, static_cast<std::uint32_t>(h));
    const std::uint8_t format[5] = {8, 6, 0, 0, 0};  // 8 bits per channel, RGBA, no interlace
    std::copy_n(format, 5, header + 8);
    chunk(out, "IHDR", header, sizeof header);

    // Rows are compressed as they come, each with filter type 0 (none): the pictures are
    // flat-coloured enough for deflate alone. Each full output buffer becomes one IDAT
    // chunk, which a PNG may have any number of.
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) throw RenderError("cannot compress the picture");
    // Frees the deflate state on every way out, including a throw from the source or from `out`.
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    std::vector<std::uint8_t> packed(1 << 16);
    const size_t row = static_cast<size_t>(w) * 4;
    auto feed = [&](const std::uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        int rc = Z_OK;
        // A full output buffer may mean that deflate holds more, so it is called again. Space left
        // over means the input is used up, so the caller's row need not outlive this call.
        // Finishing also waits for the end of the stream.
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            rc = deflate(&z, flush);
            const size_t n = packed.size() - z.avail_out;
            if (n) chunk(out, "IDAT", packed.data(), n);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    const std::uint8_t filter = 0;
    int given = 0;
    rows([&](const std::uint8_t* rgba, int n) {
        // Checked before the band is read: with h = 100 and 96 rows given, a band of 8 throws and
        // none of it is compressed.
        if (n < 0 || given + n > h) throw RenderError("the picture has more rows than its height");
        for (int y = 0; y < n; ++y) {
            // The filter byte goes in as its own input, which saves copying each row behind it.
            feed(&filter, 1, Z_NO_FLUSH);
            feed(rgba + static_cast<size_t>(y) * row, row, Z_NO_FLUSH);
        }
        given += n;
    });
    if (given != h) throw RenderError("the picture has fewer rows than its height");
    feed(nullptr, 0, Z_FINISH);
    chunk(out, "IEND", nullptr, 0);
}

namespace {
RowSource wholePicture(const std::uint8_t* rgba, int h) {
    // Holds the pointer, not a copy: the pixels must stay alive until the source has run.
    return [rgba, h](const RowSink& sink) { sink(rgba, h); };
}
}  // namespace

namespace {
/// `path` opened for writing from its start: a regular file, or a new one. Anything else
/// (a named pipe, a device such as /dev/stdout, a folder) is refused before it is opened for
/// writing, so that nothing blocks and no picture goes into another stream.
FILE* openRegularForWriting(const std::string& path) {
    auto refuse = [&path](const std::string& why) {
        throw RenderError("cannot write '" + path + "': " + why);
    };
    struct stat st = {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        refuse(S_ISDIR(st.st_mode) ? "it is a directory, not a regular file"
                                 : "it is not a regular file (a pipe, a device ...)");
    // Not blocking on a pipe put there since; its kind is looked at again once open.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) refuse(std::string("cannot open the file (") + std::strerror(errno) + ")");
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        refuse("it is not a regular file (a pipe, a device ...)");
    }
    // Standard output sent to a file is still the answer stream (/dev/stdout leads there).
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own = {};
        if (fstat(stream, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
            close(fd);
            refuse("it is the process's own standard input, output or error, not a regular file of its own");
        }
    }
    if (ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        refuse(std::string("cannot empty the file (") + std::strerror(err) + ")");
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        refuse("cannot open the file");
    }
    return f;
}
}  // namespace

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    std::vector<std::uint8_t> png;
    encodePng(w, h, wholePicture(rgba, h), [&](const std::uint8_t* p, size_t n) { png.insert(png.end(), p, p + n); });
    return png;
}

void writePng(int w, int h, const RowSource& rows, const std::string& path) {
    if (w <= 0 || h <= 0) throw RenderError("cannot write an empty picture to '" + path + "'");
    if (path.empty()) throw RenderError("screenshot path is empty");
    std::unique_ptr<FILE, int (*)(FILE*)> f(openRegularForWriting(path), std::fclose);
    bool written = true;
    try {
        encodePng(w, h, rows, [&](const std::uint8_t* p, size_t n) {
            written = written && std::fwrite(p, 1, n, f.get()) == n;
        });
    } catch (...) {
        f.reset();
        std::remove(path.c_str());  // no half picture is left behind
        throw;
    }
    written = written && std::fflush(f.get()) == 0;
    // Buffered bytes reach the file only on flush or close: a full disk shows there.
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) throw RenderError("cannot write '" + path + "' completely: write failed");
}

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot write an empty picture to '" + path + "'");
    writePng(w, h, wholePicture(rgba, h), path);
}

}  // namespace eng
