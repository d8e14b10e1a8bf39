// The one way the program tells a person that something failed: an alert with the warning icon, a sentence
// that says what could not be done in words a person understands, an optional hint of what to do, and the
// system's or a file reader's own words under Show Details. Every failure alert goes through here, and is
// shown by the desktop (platform/foundation/desktop.h).
#pragma once

#include <QString>

class QObject;

struct KXFailureAlert {
    QString message;      // what could not be done, and why, as a sentence
    QString informative;  // what the person can do about it; may be empty
    QString details;      // the technical reason, shown under Show Details; may be empty
};

// Shows the alert modally over `parent` (a window; the whole application without one) and returns once it is
// closed.
void showFailureAlert(QObject* parent, const KXFailureAlert& alert);
