// The pictures of pages that a project's Quick Look files are made of, kept from one save to the next.
//
// A picture is the page drawn into a box and encoded as JPEG at quality 0.7. It is kept under a fingerprint
// of everything its drawing reads: the page's archive (the detached copy the page output draws is made from
// it, so the archive is all of the page a drawing can see), the page's preview size and zoom, the box and
// the renderer in use. A save asks for the picture of every page; a page that is as it was when its picture
// was drawn gets the kept one, so a save draws only the pages that changed, and every picture holds the bytes
// that drawing the page anew would give.
#pragma once

#include "platform/foundation/geometry.h"
#include "platform/gfx/image.h"

#include <QByteArray>
#include <QHash>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

class KXCanvas;

class KXPagePictures {
public:
    using Renderer = std::function<kx::Image(KXCanvas&, const kx::Size&)>;

    struct Picture {
        QByteArray jpeg;  // empty when the page gave no picture
        QSize size;       // in pixels
    };

    // The picture of the page fitted into the box: the kept one when the page is as it was drawn, otherwise
    // drawn now through the renderer (whose generation tells one renderer from the next) and kept.
    Picture pictureOfPage(const std::shared_ptr<KXCanvas>& page, const kx::Size& box, const Renderer& render,
                          std::uint64_t rendererGeneration);
    // Lets go of the pictures not asked for since the last call.
    void forgetUnused();
    // How many pictures were drawn rather than taken from those kept, since this object was made.
    std::int64_t drawnCount() const { return m_drawn; }

private:
    struct Entry {
        Picture picture;
        bool used = false;
    };
    QHash<QByteArray, Entry> m_pictures;
    std::int64_t m_drawn = 0;
};

// JPEG bytes of an image at quality 0.7; empty when it cannot be encoded.
QByteArray pictureJpegData(const QImage& image);
