// What a page shows, written down so that it can be compared after a road the page must come through as it
// was: every key its archive stores, each under the path of objects that leads to it, and the page drawn on
// the screen (its layer tree) and for output (the drawing every export, print and preview makes).
//
// A record is taken from the page as it is and kept by value: a comparison holds one taken before a step
// against one taken after it, never both read from the model after the step.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <map>

class KXCanvas;

namespace kxpageroads {

struct PageRecord {
    // "graphs/3/photoLayer/cropRect" -> "{{0.1, 0.1}, {0.7, 0.7}}". A string that names an existing file
    // stands as that file's content ("file <sha-1>"), so that a photo copied into a package counts as the
    // same photo. The strength of a reflection that is off is left out: reading a graph puts it back to its
    // default.
    std::map<QString, QString> keys;
    QImage screen;  // empty for a page that has no layer
    QImage output;
};

// The page's record. The screen is drawn once every photo on it shows its picture.
PageRecord recordPage(KXCanvas& page);
// The keys alone.
std::map<QString, QString> archiveKeys(KXCanvas& page);

// What differs between two records: keys that differ, are missing or are new (at most `most` of them listed),
// and pictures that differ by more than `tolerance` levels in a channel (how many pixels, and the largest
// difference), but for up to 16 stray pixels within twice the tolerance (the edges of outlined or glowing
// glyphs vary that much between drawings). Empty when they agree. Pictures are compared only when both
// records have them.
QStringList differences(const PageRecord& before, const PageRecord& after, int tolerance = 3, int most = 12);

// Writes the two records' pictures beside each other into `folder` as <name>-screen.png and
// <name>-output.png (before above, after below), to be looked at.
void keepPictures(const PageRecord& before, const PageRecord& after, const QString& folder, const QString& name);

}  // namespace kxpageroads
