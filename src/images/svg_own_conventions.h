// Whether an SVG file keeps to the drawing conventions of the program's own reader (svg_parser.h), so that
// the program's own reader draws it as other programs do: only the elements and attributes that reader
// knows, sizes from the viewBox, colours as #RRGGBB, transforms as matrix(), gradients in user space, and
// path data with one set of arguments a command. The program's own files keep to them and are drawn by its
// own reader exactly as always.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <vector>

class SVGOwnConventions {
public:
    using Attributes = QHash<QString, QString>;

    // Whether the element, met in document order with its attributes, keeps to the conventions. Once one
    // element has not, the answers for later elements do not matter: the file as a whole does not keep to them.
    bool keepsTo(const QString& name, const Attributes& attributes);
    // Called at each element's end.
    void endElement(QStringView name);

private:
    static bool stopStyle(const QString& style);
    static bool transform(const QString& value);
    bool shapeValue(const QString& element, const QString& key, const QString& value) const;
    static bool pathData(const QString& d);

    // For each open group, whether it has an opacity.
    std::vector<bool> m_groups;
    // The ids of the gradients read so far.
    QSet<QString> m_gradients;
};
