// What the program asks of the desktop: alerts and questions, choosers of files to open and places to save,
// its own dialogs run modally, handing an address to the browser or mail program, showing a file in the
// file manager, and the clock.
//
// Code at every level asks through kx::desktop(); nothing below the widgets needs Qt Widgets for it. The
// application installs the implementation with widgets (controls/widget_desktop.h) when it starts, and a
// test installs a double for its own scope (tests/support/desktop_double.h), which puts back the one before.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <vector>

class QObject;

namespace kx {

// One button of an alert, in the order shown.
struct AlertButton {
    enum class Role { Accept, Destructive, Reject };
    QString title;
    Role role = Role::Accept;
};

struct Alert {
    enum class Style { Information, Warning };
    Style style = Style::Warning;
    QString title;        // the window's title; the program's name when empty
    QString message;      // what happened or what is asked, as a sentence
    QString informative;  // below it: why, or what the person can do; may be empty
    QString details;      // under Show Details (a reader's own words); none when empty
    std::vector<AlertButton> buttons;  // none: one "OK"
    int defaultButton = 0;             // the index Return presses
    int escapeButton = -1;             // the index Escape presses; -1: the first Reject button, if any
    QString checkboxText;              // a check box under the text ("Do not show this again") when set
    bool checkboxChecked = false;
};

// The index Escape presses: the one the alert names, else its first Reject button, else its only button
// ("OK" when it has none); -1 when nothing answers Escape.
int escapeButtonIndex(const Alert& alert);

struct AlertAnswer {
    int button = -1;  // the index of the button pressed; -1 when closed without one
    bool checkboxChecked = false;
};

// What a chooser of files shows and proposes.
struct FileChooser {
    QString title;
    QString folder;             // where it starts
    QString name;               // the name it proposes (saving)
    QString defaultSuffix;      // saving: added to a typed name that has none of the package suffixes
    // Saving: why a place may not be saved to, said to the person while the chooser stays open; empty when
    // it may (no function: every place may).
    std::function<QString(const QString& path)> refusal;
    QStringList nameFilters;    // "Images (*.png *.jpg)"
    QStringList packageSuffixes;  // folders with these suffixes are chosen as one file, not entered
    bool multiple = false;      // opening: more than one file may be chosen
    bool confirmReplace = true; // saving: asks before an existing file or package is replaced
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows the alert modally over `window` (a top-level widget, or null for the whole program) and answers
    // once it is closed.
    virtual AlertAnswer alert(QObject* window, const Alert& alert) = 0;
    // Shows the alert over `window` without waiting for it (a failed autosave said while work goes on).
    virtual void notice(QObject* window, const Alert& alert) = 0;
    // Runs a dialog of the program's own (a QDialog, given as its QObject) modally; answers its result code.
    virtual int runDialog(QObject* dialog) = 0;
    // The files chosen; empty when cancelled.
    virtual QStringList chooseFilesToOpen(QObject* window, const FileChooser& chooser) = 0;
    // The path chosen; empty when cancelled.
    virtual QString chooseFileToSave(QObject* window, const FileChooser& chooser) = 0;
    // Hands the address to the browser or mail program; false when nothing took it.
    virtual bool openAddress(const QUrl& address) = 0;
    // Shows the file selected in the file manager; false when none could.
    virtual bool revealFile(const QString& path) = 0;
    // A steady clock for schedules (autosave, retries) and the wall clock for dates.
    virtual std::chrono::milliseconds steadyNow() const = 0;
    virtual QDateTime currentDateTime() const = 0;
};

// The desktop the program talks to: the one installed last, or, while none is, a quiet one that answers
// every alert with its escape button, chooses nothing, opens nothing and reads the system's clocks.
Desktop& desktop();

// Installs a desktop for the lifetime of this object and puts back the one before when it ends. This is the
// one process-wide hook for the outside world: there is one desktop a process.
class DesktopScope {
public:
    explicit DesktopScope(Desktop& desktop);
    ~DesktopScope();
    DesktopScope(const DesktopScope&) = delete;
    DesktopScope& operator=(const DesktopScope&) = delete;

private:
    Desktop* m_previous;
};

}  // namespace kx
