// What reading one SVG document may cost, whichever reader reads it (the program's own, the wider one, or
// librsvg after them). A document beyond any limit is refused whole, as a damaged picture.
// - Entities: XML's own reader bounds what one entity reference expands to, not how often a document refers to
//   one, so a file of a megabyte that refers a hundred thousand times to an entity of a few thousand
//   characters would have it build gigabytes of text. Before a document is read, the characters that all its
//   references to its own entities could add up to are counted, and a document whose references could add
//   more than kMaximumSVGEntityCharacters is refused.
// - Elements and time: a document with more than kMaximumSVGElements start tags is refused before it is read,
//   and a reading stops past kMaximumSVGElements elements (entities may hold some) or kMaximumSVGReadingMs.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

class QXmlStreamReader;

namespace kx {

// The most characters one entity reference may expand to (nested references included).
inline constexpr int kSVGEntityExpansionLimit = 4096;
// The most characters all of a document's entity references together may add.
inline constexpr qint64 kMaximumSVGEntityCharacters = qint64(1) << 20;
inline constexpr int kMaximumSVGElements = 1000000;
inline constexpr qint64 kMaximumSVGReadingMs = 10000;

// Whether the document, counted before it is read, stays within the limits: at most kMaximumSVGElements start
// tags, and references to the entities it declares that add at most kMaximumSVGEntityCharacters (each
// reference counted as long as the longest entity, or as kSVGEntityExpansionLimit when an entity refers to
// others).
bool svgDocumentWithinLimits(const QByteArray& data);

// A reader set up with the limits above, for one document.
void limitSVGReader(QXmlStreamReader& reader);

// Counts the elements and the time of one reading: after each token, `allows` answers false, and stops the
// reader with an error, once the reading is beyond kMaximumSVGElements or kMaximumSVGReadingMs.
class SVGReadingLimits {
public:
    SVGReadingLimits();
    bool allows(QXmlStreamReader& reader);
    bool exceeded() const { return m_exceeded; }

private:
    QElapsedTimer m_clock;
    int m_elements = 0;
    int m_tokens = 0;
    bool m_exceeded = false;
};

}  // namespace kx
