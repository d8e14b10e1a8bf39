// A PDF document of rendered pages, written with cairo. Each page gets the media box of its own page size in
// points and carries its picture as a JPEG stream stored as it is (never re-encoded losslessly). The document
// information holds a title, author, subject and keywords. The document goes to its file as it is made, under
// a hidden name beside the final one, and is renamed into place only once it is closed and every byte is on
// the disk: a failed or cancelled run never leaves a partial file under the final name, and the document is
// never held in memory whole.
#pragma once

#include "platform/foundation/geometry.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

// The document information of a PDF export; an empty field writes no entry.
struct KXPdfInfo {
    QString title;
    QString author;
    QString subject;
    QString keywords;
};

// The information of a PDF written without the PDF sheet: the file name without its extension as title, the
// application's name as author, and no subject or keywords.
KXPdfInfo defaultPdfInfo(const QString& path, const QString& applicationName);

// The JPEG factor of the page pictures.
inline constexpr int KXPdfJpegQuality = 70;

// A page's media box in whole points: its pixel size at its resolution (pixels / dpi * 72, rounded).
kx::Size pdfPageSize(const kx::Size& pixelSize, int dotsPerInch);

// A page's picture made ready for KXPdfWriter::addPage: its JPEG stream, or its opaque pixels when the encoder
// failed. Making it is the costly part of adding a page and touches nothing shared, so it can run on any
// thread; what the writer then does with it is a copy of the stream's bytes.
struct KXPdfPicture {
    QImage opaque;    // null once the JPEG stream holds the picture
    QByteArray jpeg;  // empty when the encoder failed: the page then carries the pixels
};
// The picture is laid on white (kx::flattenOnWhite), in place when it is unshared (so it is taken by value),
// and encoded from its rows as they lie, whatever their byte order. Its pixels are let go once they are
// encoded.
KXPdfPicture preparePdfPicture(QImage picture);
// The picture laid on white as Format_RGB32 pixels. An unshared premultiplied picture stays in its own
// memory, wherever that memory came from; others are converted into new memory.
QImage opaquePdfPixels(QImage picture);

class KXPdfWriter {
public:
    // A document to be written at the path; open() before the first page.
    KXPdfWriter(const KXPdfInfo& info, const QString& path);
    ~KXPdfWriter();
    KXPdfWriter(const KXPdfWriter&) = delete;
    KXPdfWriter& operator=(const KXPdfWriter&) = delete;

    // Opens the file the document is written to (beside the path until finish()). False (with *error) when
    // it cannot be made.
    bool open(QString* error = nullptr);
    // Adds a page of the size in points showing the picture over its whole area. False (with *error) when
    // the picture is empty, cairo refuses or the file cannot take the page.
    bool addPage(const QImage& picture, const kx::Size& pointSize, QString* error = nullptr);
    bool addPage(const KXPdfPicture& picture, const kx::Size& pointSize, QString* error = nullptr);
    int pageCount() const { return m_pages; }
    // Closes the document and puts its file in place at the path. False (with *error) when nothing was added,
    // cairo failed or the file could not be written; nothing is then left at the path. A writer destroyed
    // before it finished leaves no file.
    bool finish(QString* error = nullptr);

private:
    struct Document;
    std::unique_ptr<Document> m_doc;
    KXPdfInfo m_info;
    QString m_path;
    int m_pages = 0;
};
