// The one way the program tells a person that something failed: an alert with the warning icon, a sentence
// that says what could not be done in words a person understands, an optional hint of what to do, and the
// system's or a file reader's own words under Show Details. Every failure alert goes through here, and is
// shown by the desktop (platform/foundation/desktop.h).
#pragma once

#include <QString>
#include <QStringList>

class QObject;

struct KXFailureAlert {
    QString message;      // what could not be done, and why, as a sentence
    QString informative;  // what the person can do about it; may be empty
    QString details;      // the technical reason, shown under Show Details; may be empty
};

// Shows the alert modally over `parent` (a window; the whole application without one) and returns once it is
// closed.
void showFailureAlert(QObject* parent, const KXFailureAlert& alert);

// Names for the text of an alert, quoted and separated by commas: every one of up to four names, else the first
// three and "and N more". Empty for no names.
QString alertListOfNames(const QStringList& names);

// Tells the person which files were left out because their pictures cannot be read: the names are in the
// alert's text (the first few when there are many, with the whole list under Show Details). Nothing is shown
// for an empty list.
void showUnreadableFilesAlert(QObject* parent, const QStringList& names);
