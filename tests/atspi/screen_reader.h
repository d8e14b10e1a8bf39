// What a screen reader receives from this process: a reader (atspi_reader.py, on the AT-SPI library of the
// session) started beside the test reads the tree and hears the events through the accessibility bus, as
// Orca would, never through Qt's own interfaces. The test runs on a desktop of its own
// (desktop_session.sh). While the reader answers, this process keeps serving the bus: every wait runs the
// event loop.
#pragma once

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class QWidget;

namespace kxtest {

// One object as the reader found it.
struct Heard {
    QString path;
    QString role;
    QString name;
    QString description;
    QStringList states;
    bool hasValue = false;
    double value = 0;
    bool hasText = false;
    QString text;
    QStringList actions;
    // A combo box's choices: the names of its list's items, shown or not.
    QStringList choices;
    std::vector<Heard> children;

    bool is(const char* state) const { return states.contains(QLatin1String(state)); }
    // The first object of the subtree (this one included) with the name and role; null for none.
    const Heard* find(const QString& name, const QString& role) const;
};

// One event as the reader heard it.
struct HeardEvent {
    QString type;
    int detail1 = 0;
    QString sourcePath;
    QString sourceRole;
    QString sourceName;
    // What a listener said of the source as the event came (the census reader leaves it empty).
    QString sourceDescription;
    QString childPath;
    // For a child added: where its parent held it when the event was heard (-1 when the reader could not ask).
    int childIndex = -1;
    // The number or text the event carried (a value, a name), empty for none.
    QString data;
};

// What a listener holds of an object: its role, name and description, and whether it has the focus.
struct Recalled {
    QString path;
    QString role;
    QString name;
    QString description;
    bool focused = false;
};

class ScreenReader {
public:
    // A census reader asks the application afresh at every question. A listener runs as a screen reader
    // does: it keeps the AT-SPI library's cache, learns only from events, and reads whatever an event tells
    // of when it comes (events() then says what it heard, and recall() what it holds).
    enum class Kind { Census, Listener };
    explicit ScreenReader(Kind kind = Kind::Census);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Whether the reader found this application on the bus and is still there; otherwise `problem()` says why.
    bool ready() const { return m_ready && m_process->state() == QProcess::Running; }
    // Starts a test afresh: what was heard before (the events, the children told out of place and the
    // library's complaints) is let go.
    void startAfresh();
    // The census reader of the run, started on first use and kept for every test: each start costs a process
    // on the AT-SPI library and its search for the application on the bus. A reader that is gone is started
    // again; it ends with the run's last test. (A listener is started for each test: its cache would hold the
    // objects of the tests before, whose paths the application gives to new objects again.)
    static ScreenReader& censusOfTheRun();
    QString problem() const { return m_problem; }

    // The application's windows on screen, read afresh.
    std::vector<Heard> windows();
    // The window whose object is `window`'s; empty (no path) when the reader does not find it.
    Heard window(QWidget* window);
    // The events heard since the last call.
    std::vector<HeardEvent> events();
    // A listener's: every object it heard of, as its cache holds it now.
    std::vector<Recalled> recall();
    // What the AT-SPI library complained of so far (invalid signals, say), line by line.
    QStringList complaints();
    // The children told as added at an index other than the one their parent holds them at, heard in the
    // events read so far (and not asked for before), one a line.
    QStringList misplacedChildren();

    // The path under which the bridge shows an interface.
    static QString pathOf(QAccessibleInterface* iface);

private:
    QJsonObject ask(const QByteArray& command, int limitMs = 60'000);

    Kind m_kind;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_misplaced;
    bool m_ready = false;
    QString m_problem;
};

// The faults a census counts, each kind with the objects it names.
struct Census {
    int interactive = 0;
    QStringList unnamed;        // an interactive object without a name
    QStringList roleless;       // an object a person acts on whose role says nothing (filler, panel, unknown)
    QStringList shortNamed;     // a one-letter name, or a name that is only a value (a number, a colour)
    QStringList sameNamed;      // siblings of one role with one name and description
    QStringList silentFocus;    // a focus change no focus event told
    QStringList silentValue;    // a value change no event told
    QStringList unseenFocus;    // a focus event from an object nobody sees (hidden, or out of its list's sight)
    QStringList focusNotLast;   // a focus change after which the last focus heard is not where the keys are
    QStringList unnamedWindows; // a window or popover without a window role or a name
    QStringList unclosable;     // a window or popover its key does not close
    QStringList badSignals;     // an event the AT-SPI library refused
    QStringList offValue;       // a slider that reads another number than the field beside it shows
    QStringList staleFocus;     // an object that reads as focused while the focus is elsewhere, or a nameless
                                // part of the focus that says nothing
    QStringList misplaced;      // a child told as added at another index than its parent holds it at
    QStringList focusNowhere;   // a key or click after which the focus is on nothing named, or untold
    QStringList heardStale;     // a name, description or window title a listener heard that the object no
                                // longer has, or that it had not when its focus was told

    void add(const Census& other);
    int faults() const;
    QString counts() const;
    QString report() const;
};

// Counts the faults of a tree: each interactive object's name and role, siblings' names, a list or table of
// choices without a name, a combo box named by one of its choices, a slider reading another number than the
// field of its name beside it, an object reading as focused outside the widget that has the focus.
void censusOfTree(const Heard& root, Census& census);
// Counts a control that opens a chooser (`opener`) named as one of the chooser's items: a name that is the
// choice it shows, not what it chooses.
void censusOfChooserOpener(const Heard& opener, const Heard& chooser, Census& census);
// Counts a window or popover without a window role (frame, dialog, window, menu) or a name.
void censusOfWindow(const Heard& window, const QString& what, Census& census);
// Counts what a listener (`listener`, a Listener) heard of the objects of `root` (read afresh) that they do
// not have: a name, description or focus it holds from an event that no later event corrected, or a focus
// told, since the listener was last asked, with another name or description than the object has.
void censusOfHearing(ScreenReader& listener, const Heard& root, Census& census);

// Prints the census under a title and answers it as an assertion: success when it counts no fault.
::testing::AssertionResult noFaults(const QString& title, const Census& census);

}  // namespace kxtest
