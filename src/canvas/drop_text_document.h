// The document a dropped text is laid out in to measure it. Laid out from HTML, Qt's document reads the
// pictures its <img> elements name by itself (local files, data: addresses) on the drop's thread, with whichever
// of Qt's readers the bytes ask for and none of the program's checks; this one hands their bytes to the
// program's bitmap decoding instead (decodeBitmapData), so that a picture it refuses (damaged, too large, a
// JPEG of thousands of marker segments) lays out as Qt lays out any picture it cannot read: as its small
// file icon.
#pragma once

#include <QTextDocument>

class KXDropTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
