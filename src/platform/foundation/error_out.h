// Reporting through an optional error text: readers and writers take a QString* that callers may leave
// null when the reason does not interest them.
#pragma once

#include <QString>

namespace kx {

// Sets the caller's error text when it asked for one.
inline void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

}  // namespace kx
