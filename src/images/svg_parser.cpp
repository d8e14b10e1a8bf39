/*
 * Reads an SVG document's bytes, checks them against the reading limits and streams them through
 * QXmlStreamReader. Each start and end of an element goes to didStartElement and didEndElement.
 * The svg element sets the viewBox, stop elements add colour stops to the factory's last gradient,
 * and g elements set and clear the group opacity. Every other element goes to the factory, and any
 * path it returns is appended in document order.
 */
#include "images/svg_parser.h"

#include "images/svg_limits.h"
#include "platform/foundation/bounded_read.h"

#include <QXmlStreamReader>
#include <QtDebug>

KXSVGParser KXSVGParser::initWithSVGDocument(const QString& path) {
    KXSVGParser parser;
    parser.m_data = kx::readRegularFile(path, maximumFileBytes);
    return parser;
}

KXSVGParser::KXSVGParser(QByteArray data) : m_data(std::move(data)) {}

bool KXSVGParser::parseSVGDocument() {
    if (!m_data)
        return false;
    // The whole data is checked before any token is read, so a rejected document adds no paths and
    // leaves the viewBox at the zero rectangle.
    if (!kx::svgDocumentWithinLimits(*m_data)) {
        qWarning().noquote() << QStringLiteral("parserError: the document is beyond the reading limits");
        return false;
    }
    QXmlStreamReader reader(*m_data);
    // Element and attribute names are matched as written, prefixes included.
    reader.setNamespaceProcessing(false);
    kx::limitSVGReader(reader);
    kx::SVGReadingLimits limits;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Checked after each readNext and before the token is handled, so the token that trips the
        // limits is never passed to the callbacks.
        if (!limits.allows(reader))
            break;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            SVGAttributes attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            didStartElement(reader.qualifiedName().toString(), attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            didEndElement(reader.qualifiedName().toString());
            break;
        default:
            break;
        }
    }
    if (limits.exceeded()) {
        // A document beyond the limits is damaged as a whole: nothing of it is drawn.
        m_paths.clear();
        m_viewBox = kx::Rect();
    }
    if (reader.hasError()) {
        qWarning().noquote() << QStringLiteral("parserError: %1 (line %2, column %3)")
                                    .arg(reader.errorString())
                                    .arg(reader.lineNumber())
                                    .arg(reader.columnNumber());
        return false;
    }
    return true;
}

void KXSVGParser::didStartElement(const QString& elementName, const SVGAttributes& attributes) {
    // Returns before the factory is asked, so the svg element itself yields no path; a later svg
    // element replaces the viewBox.
    if (elementName == QLatin1String("svg")) {
        m_viewBox = m_pathFactory.getViewboxFromAttributes(attributes);
        return;
    }
    // Stops only feed the factory's gradients and never make a path of their own.
    if (elementName == QLatin1String("stop")) {
        m_pathFactory.addGradientStopWithAttributes(attributes);
        return;
    }
    // No return here: the g element also reaches the factory, which answers nullptr for it.
    if (elementName == QLatin1String("g"))
        m_pathFactory.addGroupOpacityValueWithAttributes(attributes);
    if (std::shared_ptr<KXStyledBezierPath> path = m_pathFactory.styledPathFromElementName(elementName, attributes))
        m_paths.push_back(std::move(path));
}

void KXSVGParser::didEndElement(const QString& elementName) {
    if (elementName == QLatin1String("g"))
        m_pathFactory.removeGroupOpacityValue();
}
