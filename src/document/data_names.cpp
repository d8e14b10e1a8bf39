/*
 * Maps an image path to its Data-folder name and gives out names there once each: a name is free
 * only when KXDataNames has not taken it and the disk callback finds it free.
 */
#include "document/data_names.h"

#include "document/project_files.h"
#include "images/file_utilities.h"

#include <QFileInfo>

QString dataNameOf(const QString& path) {
    return safeFileName(path);
}

QString dataPlaceOf(const QString& path, const QString& dataFolder) {
    const QString name = dataNameOf(path);
    return dataFolder.isEmpty() || name.isEmpty() ? QString() : dataFolder + QLatin1Char('/') + name;
}

KXDataNames::KXDataNames(std::function<bool(const QString& name)> isFreeOnDisk) : m_isFreeOnDisk(std::move(isFreeOnDisk)) {}

bool KXDataNames::isTaken(const QString& name) const {
    return m_taken.count(name) > 0;
}

void KXDataNames::take(const QString& name) {
    m_taken.insert(name);
}

QString KXDataNames::takeFree(const QString& wanted, const QStringList& companions) {
    const auto isFree = [this](const QString& n) { return !isTaken(n) && m_isFreeOnDisk(n); };
    // With companions, the whole group must be free; a companion equal to the name (same
    // extension) is not checked twice.
    const auto groupIsFree = [&](const QString& n) {
        if (!isFree(n))
            return false;
        for (const QString& extension : companions)
            if (const QString companion = companionName(n, extension); companion != n && !isFree(companion))
                return false;
        return true;
    };
    QString name = wanted;
    if (!groupIsFree(name)) {
        const QFileInfo info(wanted);
        const QString base = info.completeBaseName();
        const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // Counts up without bound until a group is free: with photo.jpg taken, photo_1.jpg is
        // tried, then photo_2.jpg; a name without suffix gets no dot.
        for (int i = 1;; ++i) {
            name = QStringLiteral("%1_%2%3").arg(base).arg(i).arg(ext);
            if (groupIsFree(name))
                break;
        }
    }
    // Companions are taken even when none existed, keeping later names off them.
    take(name);
    for (const QString& extension : companions)
        take(companionName(name, extension));
    return name;
}

QString companionName(const QString& name, const QString& extension) {
    // As a frame finds them (model/frame.cpp).
    return deletingPathExtension(name) + QLatin1Char('.') + extension;
}
