// The one way the program tells a person that something failed: an alert with the warning icon, a sentence
// that says what could not be done in words a person understands, an optional hint of what to do, and the
// system's or a file reader's own words under Show Details. Every failure alert goes through here.
#pragma once

#include <QString>

#include <functional>

class QWidget;

struct KXFailureAlert {
    QString message;      // what could not be done, and why, as a sentence
    QString informative;  // what the person can do about it; may be empty
    QString details;      // the technical reason, shown under Show Details; may be empty
};

// Shows the alert modally over `parent` (the whole application without one) and returns once it is closed.
// Without a widget application it writes the alert to the log instead.
void showFailureAlert(QWidget* parent, const KXFailureAlert& alert);

// Tests see the alerts instead of an alert window; an empty presenter restores the window.
using KXFailureAlertPresenter = std::function<void(QWidget* parent, const KXFailureAlert& alert)>;
void setFailureAlertPresenter(KXFailureAlertPresenter presenter);
