// What the package writers share about the entries of a package: the name of its archive file, a look at an
// entry that never follows a link, and a failure that carries the system's reason.
#pragma once

#include "platform/foundation/atomic_file.h"

#include <QFile>
#include <QString>

#include <optional>
#include <sys/stat.h>

namespace kx {

inline const QString kPackageInfoName = QStringLiteral("info.xml");

// The entry at the path itself (a link as a link); nullopt when there is none.
inline std::optional<struct stat> packageEntryAt(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// Sets *error to what could not be done to the path and the system's reason; false.
inline bool failWithFileError(QString* error, const QString& action, const QString& path, int reason) {
    if (error)
        *error = fileErrorText(action, path, reason);
    return false;
}

}  // namespace kx
