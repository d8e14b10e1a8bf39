// What the parts of the project share about its package: the names of the entries a package holds, the file
// names a stored path may give, and the photos of a page.
#pragma once

#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"

#include <QChar>
#include <QFileInfo>
#include <QLatin1Char>
#include <QLatin1String>
#include <QString>

#include <vector>

inline const QString KXPackageInfoName = QStringLiteral("info.xml");
inline const QString KXPackageDataName = QStringLiteral("Data");
inline const QString KXPackageQuickLookName = QStringLiteral("QuickLook");

// A file name taken from a stored path, or empty when it could name anything but a file in one folder.
inline QString safeFileName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QChar(0)))
        return {};
    return name;
}

// Every photo of a page, those inside groups included.
inline std::vector<KXPhoto*> photosOfGraph(KXGraph* graph) {
    std::vector<KXPhoto*> photos;
    for (KXGraph* leaf : graph->rootOfGraphs())
        if (auto* shape = dynamic_cast<KXShape*>(leaf))
            if (KXPhoto* photo = shape->photo())
                photos.push_back(photo);
    return photos;
}
