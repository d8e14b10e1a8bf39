// Reader of JPNG images: a JPEG stream with the colour, a grey PNG stream with the opacity and a
// 16-byte little-endian footer (JPEG length, PNG length, footer size, major and minor version, tag
// "GNPJ" or "GEPJ" read from the end). The program only reads JPNG; it never writes it.
#pragma once

#include "platform/gfx/image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace kx {

// The two streams of JPNG data, where its footer places them (views of the data); nothing when the data is not
// JPNG, has a major version of 2 or more (logged), or has footer lengths that are zero or reach past the data.
struct JPNGStreams {
    QByteArrayView jpeg;
    QByteArrayView png;
};
std::optional<JPNGStreams> jpngStreams(const QByteArray& data);

// The opacity of a JPNG's picture a row at a time: the rows of its opacity picture (Format_Grayscale8), stretched
// over the colour picture's size when they differ (each output row made once, and kept for the rows after it
// that sample the same place).
class JPNGOpacityRows {
public:
    JPNGOpacityRows(const QImage& opacity, const QSize& colour);
    // The alphas of row y (from 0 at the top), the colour picture's width of them; rows are asked for in order.
    const uchar* row(int y);
    // Whether the row last given is opaque throughout.
    bool opaque() const { return m_opaque; }

    struct Tap {
        int first = -1;
        int second = -1;
        int weight = -1;
    };

private:
    QImage m_opacity;
    QSize m_size;
    std::vector<Tap> m_across;
    std::vector<uchar> m_stretched;
    Tap m_made;  // where m_stretched was made from
    bool m_opaque = false;
};

// A row of opaque colour turned into premultiplied RGBA by a row of alphas, in place: from the bytes R, G, B,
// 255 (`rgbx`; its opaque pixels are left as they are) or from Format_RGB32's words.
void bakeJPNGRow(uchar* pixels, const uchar* alpha, int width, bool rgbx);

// The colour picture (Format_RGBX8888 or Format_RGB32, opaque) with the opacity picture's grey values
// (Format_Grayscale8) baked in as its alpha: premultiplied RGBA, made in the colour picture's own memory, so
// that a picture is held once; opaque pixels of an RGBX picture are left as they are. An opacity picture of
// another size is stretched over the colour one a row at a time. Null when either is null or of another format.
Image withJPNGOpacity(QImage colour, const QImage& opacity);

// The image of JPNG data with its transparency, or a null image when the data is not JPNG (jpngStreams) or
// holds a stream that does not decode. `forcedBitmap` bakes the opacity into a fresh bitmap; both modes give
// the same pixels. The colour picture is held once, with the opacity and, for a grey JPEG, its decode beside
// it. The streams go to Qt's readers: this reads the program's own resources; files the program did not make
// are read by the images library's reader (images/image_loading.h), which bounds what a damaged stream may
// cost and takes the memory from the decode budget first.
Image loadJPNGImageFromData(const QByteArray& data, bool forcedBitmap);
// The same on a file's whole contents; null when the file cannot be read.
Image loadJPNGImageFromFile(const QString& path, bool forcedBitmap);

// Backing scale factor of the main screen (1 without a screen), unless overridden for tests.
double mainScreenBackingScale();
// Overrides the screen scale that the "@2x" rule sees; 0 ends the override.
void setMainScreenBackingScaleOverride(double scale);

// Picks the file to load for `path`: on a 2x screen the variant named base + "@2x." + extension when it
// exists, else base + "." + extension when it exists, else the base alone (no extension means "png").
// `scale` becomes 2 when the chosen file's name carries "@2x", else 1.
void resolveScaledImagePath(QString& path, double& scale);

// The process-wide cache of images made by name from JPNG resources, keyed by the name as written.
class JPNGImageCache {
public:
    static JPNGImageCache& shared();

    // The cached image of `name`, or the image decoded from `resolvedPath` at `scale`, stored under `name`.
    // Concurrent callers with one name decode it once. A failed decode returns null and caches nothing.
    Image imageNamed(const QString& name, const QString& resourceFolder);

    bool contains(const QString& name) const;
    int count() const;
    void clear();

private:
    JPNGImageCache() = default;
    // A standard mutex, which ThreadSanitizer sees (Qt's recursive mutex locks inside the uninstrumented Qt).
    mutable std::recursive_mutex m_lock;
    QHash<QString, Image> m_images;
};

}  // namespace kx
