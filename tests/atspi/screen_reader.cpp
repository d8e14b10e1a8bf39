/*
 * Drives a helper reader process that watches this application over the accessibility bus, and
 * turns its JSON answers, one per line, into Heard trees, HeardEvent lists and Recalled objects.
 * ScreenReader starts the helper with this process's id and waits for a first line saying it is
 * ready. Each later query writes one command line and runs the event loop until one answer line
 * comes back. A listener asks for "heard" events and any other kind for "events"; events() also
 * notes children told at an index other than the one held. walk, censusOfHearing, censusOfWindow
 * and censusOfChooserOpener add lines to a Census, and noFaults fails when any list holds one.
 */
#include "screen_reader.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace kxtest {

namespace {

// Copies one JSON node of the reader's tree into a Heard, recursing through "children" so the
// whole subtree comes along; a key that is missing reads as an empty string, an empty list or
// zero.
Heard heardFrom(const QJsonObject& node) {
    Heard heard;
    heard.path = node.value(QLatin1String("path")).toString();
    heard.role = node.value(QLatin1String("role")).toString();
    heard.name = node.value(QLatin1String("name")).toString();
    heard.description = node.value(QLatin1String("description")).toString();
    for (const QJsonValue& state : node.value(QLatin1String("states")).toArray())
        heard.states << state.toString();
    // Presence is kept apart from the value: a missing "value" reads as 0 and a missing "text" as
    // an empty string, which would otherwise pass for a slider at zero or an empty field.
    heard.hasValue = node.contains(QLatin1String("value"));
    heard.value = node.value(QLatin1String("value")).toDouble();
    heard.hasText = node.contains(QLatin1String("text"));
    heard.text = node.value(QLatin1String("text")).toString();
    for (const QJsonValue& action : node.value(QLatin1String("actions")).toArray())
        heard.actions << action.toString();
    for (const QJsonValue& choice : node.value(QLatin1String("choices")).toArray())
        heard.choices << choice.toString();
    for (const QJsonValue& child : node.value(QLatin1String("children")).toArray())
        heard.children.push_back(heardFrom(child.toObject()));
    return heard;
}

// Roles of the objects a person acts on.
bool isInteractive(const Heard& object, const Heard* parent) {
    // Built once, on the first call.
    static const QSet<QString> roles = {
        QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"), QStringLiteral("combo box"),    QStringLiteral("spin button"),
        QStringLiteral("slider"),      QStringLiteral("page tab"),      QStringLiteral("list item"),
        QStringLiteral("table cell"),  QStringLiteral("menu item"),     QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"), QStringLiteral("link"),      QStringLiteral("color chooser"),
        QStringLiteral("tree item"),   QStringLiteral("entry"),         QStringLiteral("push button menu"),
        QStringLiteral("dial"),
    };
    // Beyond the listed roles, any role with "button" in it counts, and "text" only when editable;
    // a read-only label is not something a person acts on.
    if (roles.contains(object.role) || object.role.contains(QLatin1String("button")))
        return true;
    if (object.role == QLatin1String("text") && object.is("editable"))
        return true;
    // The objects on the page are picked one by one.
    return parent && parent->role == QLatin1String("canvas");
}

// Roles that say nothing of what an object is.
bool isRoleless(const QString& role) {
    // An empty role says nothing either.
    return role == QLatin1String("filler") || role == QLatin1String("panel") || role == QLatin1String("unknown") ||
           role == QLatin1String("invalid") || role == QLatin1String("redundant object") || role.isEmpty();
}

// An object that acts when asked (more than taking the focus).
bool acts(const Heard& object) {
    // SetFocus alone does not count, and an object with no actions never acts.
    for (const QString& action : object.actions)
        if (action != QLatin1String("SetFocus"))
            return true;
    return false;
}

// Counts the characters Qt classes as letters, in any script; digits and punctuation add nothing,
// so "12" gives 0 and "A1" gives 1.
int letters(const QString& text) {
    int count = 0;
    for (const QChar c : text)
        count += c.isLetter() ? 1 : 0;
    return count;
}

// The step a census line names an object by: role "push button" and name "OK" give: push button
// "OK".
QString describe(const Heard& object) {
    return QStringLiteral("%1 \"%2\"").arg(object.role, object.name);
}

// Roles taken as whole windows: walk lets them be focused outside the focus widget, and
// censusOfWindow accepts them.
bool isWindowRole(const QString& role) {
    return role == QLatin1String("frame") || role == QLatin1String("dialog") || role == QLatin1String("window") ||
           role == QLatin1String("alert") || role == QLatin1String("file chooser");
}

// Containers of choices, which walk wants named when any child is interactive.
bool isChoiceList(const QString& role) {
    return role == QLatin1String("list") || role == QLatin1String("table") || role == QLatin1String("tree") ||
           role == QLatin1String("tree table") || role == QLatin1String("list box");
}

// The number a field shows: the first number of its text (a decimal comma read as a point); none for a
// field without one.
std::optional<double> numberShown(const Heard& field) {
    // Only the first number counts: "Size 12,5 pt" matches "12,5", which becomes 12.5, and "-3 dB"
    // gives -3.
    const QRegularExpressionMatch number =
        QRegularExpression(QStringLiteral("-?\\d+(?:[.,]\\d+)?")).match(field.text);
    if (!number.hasMatch())
        return std::nullopt;
    return number.captured().replace(u',', u'.').toDouble();
}

// A slider and a field of one name side by side show one number: the slider reads what the field shows.
void censusOfSliderFields(const Heard& parent, const QString& where, Census& census) {
    // Each named slider with a value is paired with every editable field of its own name among the
    // same parent's children; a field without text, or without a number in it, is skipped.
    for (const Heard& slider : parent.children) {
        if (slider.role != QLatin1String("slider") || !slider.hasValue || slider.name.isEmpty())
            continue;
        for (const Heard& field : parent.children) {
            const bool entry = field.role == QLatin1String("entry") ||
                               (field.role == QLatin1String("text") && field.is("editable"));
            if (!entry || field.name != slider.name || !field.hasText)
                continue;
            const std::optional<double> shown = numberShown(field);
            // The tolerance is half a unit: a slider at 12 with a field showing "12,4" passes (0.4
            // apart), one showing "13" is noted (1 apart).
            if (shown && std::abs(*shown - slider.value) > 0.5)
                census.offValue << QStringLiteral("%1 > %2 reads %3, its field shows \"%4\"")
                                       .arg(where, describe(slider))
                                       .arg(slider.value)
                                       .arg(field.text);
        }
    }
}

// The path of the widget that has the keyboard focus, as the reader names it; empty for none.
QString focusWidgetPath() {
    QWidget* focused = QApplication::focusWidget();
    // With no focus widget the path is empty, so walk finds no object inside the focus and every
    // focused object outside a window role counts as stale.
    return focused ? ScreenReader::pathOf(QAccessible::queryAccessibleInterface(focused)) : QString();
}

// Visits the tree depth first, carrying in `where` the trail of steps down to the parent and in
// `insideFocus` whether an ancestor is the focus widget. Each object is checked for its name when
// interactive, for a name when it is a choice list holding interactive children, for a focus
// outside the focus widget, for acting without a role, and for sliders and duplicate siblings
// among its children.
void walk(const Heard& object, const Heard* parent, const QString& where, const QString& focusPath,
          bool insideFocus, Census& census) {
    const bool interactive = isInteractive(object, parent);
    // The trail reads from the root down, as frame "Main" > panel "" > push button "OK".
    const QString here = where.isEmpty() ? describe(object) : where + QStringLiteral(" > ") + describe(object);
    if (interactive) {
        ++census.interactive;
        const QString name = object.name.trimmed();
        // Three tiers: unnamed when empty or made only of signs (neither letter nor digit, as
        // "+"); short when it has at most one letter (so digits alone, as "5"), equals its own
        // value, or is a six-digit colour code such as "#a0b1c2"; and short again when it repeats
        // one of its own choices.
        if (name.isEmpty() || (letters(name) == 0 && !name.contains(QRegularExpression(QStringLiteral("\\d")))))
            census.unnamed << here;
        else if (letters(name) <= 1 || (object.hasValue && name == QString::number(object.value)) ||
                 QRegularExpression(QStringLiteral("^#[0-9a-fA-F]{6}$")).match(name).hasMatch())
            census.shortNamed << here;
        else if (object.choices.contains(object.name))
            census.shortNamed << here + QStringLiteral(" (named by its choice)");
    }
    // A list, table or tree of items a person chooses among says what they are for.
    const bool holdsChoices = std::any_of(object.children.begin(), object.children.end(),
                                          [&](const Heard& child) { return isInteractive(child, &object); });
    // Checked apart from the interactive tiers, so a named list of unnamed items notes only the
    // items.
    if (isChoiceList(object.role) && holdsChoices && object.name.trimmed().isEmpty())
        census.unnamed << here;
    // Only the widget with the focus and what lies inside it (its current item, the object picked on the
    // page) read as focused.
    insideFocus = insideFocus || (!focusPath.isEmpty() && object.path == focusPath);
    // The two branches exclude each other: a focused object outside the focus is noted once as
    // stale, and only one inside it (or of a window role) can be noted as nameless.
    if (object.is("focused") && !insideFocus && !isWindowRole(object.role))
        census.staleFocus << here;
    // Nor does a nameless part of it that says nothing: a listener looking for the focus lands on it.
    else if (object.is("focused") && isRoleless(object.role) && object.name.trimmed().isEmpty())
        census.staleFocus << here + QStringLiteral(" (nameless)");
    // Runs over this object's children, so each group of siblings is checked once, when their
    // parent is visited.
    censusOfSliderFields(object, here, census);
    // An object whose role says nothing but that acts or can take the focus leaves a listener
    // without a word for what it is.
    if (isRoleless(object.role) && (acts(object) || object.is("focusable")))
        census.roleless << here;
    // Siblings a listener cannot tell apart: one role, one name and one description (read after the name;
    // swatches named by a colour in words tell two greys apart by their codes).
    std::map<std::tuple<QString, QString, QString>, int> seen;
    // The count reaching exactly 2 notes a group once: three siblings push button "Add" with one
    // description give one line, not two; nameless children are left to the unnamed tier.
    for (const Heard& child : object.children)
        if (isInteractive(child, &object) && !child.name.isEmpty())
            if (++seen[{child.role, child.name, child.description}] == 2)
                census.sameNamed << here + QStringLiteral(" > ") + describe(child);
    // Children carry this object's trail, and the focus flag once set stays set for the whole
    // subtree below the focus widget.
    for (const Heard& child : object.children)
        walk(child, &object, where.isEmpty() ? describe(object) : here, focusPath, insideFocus, census);
}

}  // namespace

// Depth first, parent before children: answers the first object whose name and role both match
// exactly, or nullptr when none does.
const Heard* Heard::find(const QString& wanted, const QString& wantedRole) const {
    if (name == wanted && role == wantedRole)
        return this;
    for (const Heard& child : children)
        if (const Heard* found = child.find(wanted, wantedRole))
            return found;
    return nullptr;
}

// Starts python3 on the reader script with this process's id, adding --listen for a listener. An
// empty first command only reads, waiting up to 40 seconds for the opening line; unless it says
// "ready", the problem keeps its "error" text plus whatever the helper wrote to standard error.
ScreenReader::ScreenReader(Kind kind) : m_kind(kind), m_process(std::make_unique<QProcess>()) {
    m_process->setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList arguments{QStringLiteral(KX_ATSPI_READER), QString::number(QCoreApplication::applicationPid())};
    if (kind == Kind::Listener)
        arguments << QStringLiteral("--listen");
    m_process->setArguments(arguments);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start();
    const QJsonObject first = ask(QByteArray(), 40'000);
    m_ready = first.value(QLatin1String("ready")).toBool();
    if (!m_ready)
        m_problem = first.value(QLatin1String("error")).toString() + QString::fromUtf8(m_process->readAllStandardError());
}

// Asks the helper to quit, kills it after three seconds without an end, and waits again so the
// process has finished before the QProcess is destroyed.
ScreenReader::~ScreenReader() {
    if (m_process->state() == QProcess::Running) {
        m_process->write("quit\n");
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(3000);
    }
}

// Writes the command as one line, then gathers standard output into m_pending until a full line is
// there; answers that first line as a JSON object and keeps any later bytes for the next call. A
// stop or a timeout answers an object with only "error", and a line that is not a JSON object
// reads as an empty one, so callers see missing keys rather than a failure.
QJsonObject ScreenReader::ask(const QByteArray& command, int limitMs) {
    if (m_process->state() == QProcess::NotRunning && !m_process->waitForStarted(5000))
        return {{QStringLiteral("error"), QStringLiteral("the reader did not start")}};
    if (!command.isEmpty())
        m_process->write(command + '\n');
    // The reader calls into this process while it answers: the wait runs the event loop.
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.contains('\n')) {
        if (m_process->state() == QProcess::NotRunning || clock.elapsed() > limitMs)
            return {{QStringLiteral("error"), QStringLiteral("no answer from the reader to \"%1\"").arg(QString::fromLatin1(command))}};
        // Each pass runs a local event loop for at most 10 ms, ended early by new output, so this
        // process keeps answering the reader's calls; a blocking read would leave those calls
        // waiting.
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, &wait, &QEventLoop::quit);
        wait.exec();
        m_pending += m_process->readAllStandardOutput();
    }
    // The line's newline is dropped along with it, so m_pending starts at the next answer.
    const qsizetype end = m_pending.indexOf('\n');
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    return QJsonDocument::fromJson(line).object();
}

// Runs pending events first so that what the test just did is posted before the reader looks; each
// top-level entry of "tree" becomes one Heard.
std::vector<Heard> ScreenReader::windows() {
    QCoreApplication::processEvents();
    std::vector<Heard> found;
    for (const QJsonValue& window : ask("tree").value(QLatin1String("tree")).toArray())
        found.push_back(heardFrom(window.toObject()));
    return found;
}

// Asks for one window by the widget's path; an error, or no such window, answers an empty Heard
// with no path.
Heard ScreenReader::window(QWidget* widget) {
    QCoreApplication::processEvents();
    const QString path = pathOf(QAccessible::queryAccessibleInterface(widget));
    const QJsonValue window = ask("window " + path.toLatin1()).value(QLatin1String("window"));
    return window.isObject() ? heardFrom(window.toObject()) : Heard();
}

// Takes what the reader gathered since the last call, in the order it came. A numeric "data"
// becomes text through QString::number, a missing child index reads as -1, and a missing detail as
// 0.
std::vector<HeardEvent> ScreenReader::events() {
    QCoreApplication::processEvents();
    std::vector<HeardEvent> heard;
    const QByteArray command = m_kind == Kind::Listener ? "heard" : "events";
    for (const QJsonValue& value : ask(command).value(QLatin1String("events")).toArray()) {
        const QJsonObject event = value.toObject();
        const QJsonObject source = event.value(QLatin1String("source")).toObject();
        const QJsonObject child = event.value(QLatin1String("child")).toObject();
        const QJsonValue data = event.value(QLatin1String("data"));
        heard.push_back({event.value(QLatin1String("type")).toString(), event.value(QLatin1String("detail1")).toInt(),
                         source.value(QLatin1String("path")).toString(), source.value(QLatin1String("role")).toString(),
                         source.value(QLatin1String("name")).toString(),
                         source.value(QLatin1String("description")).toString(),
                         child.value(QLatin1String("path")).toString(), child.value(QLatin1String("index")).toInt(-1),
                         data.isDouble() ? QString::number(data.toDouble()) : data.toString()});
        const HeardEvent& told = heard.back();
        // An addition whose told index (detail1) differs from where the reader found the child is
        // noted, as in "told at 3, held at 2"; an event without a child index is not checked.
        if (told.type.startsWith(QLatin1String("object:children-changed:add")) && told.childIndex >= 0 &&
            told.childIndex != told.detail1)
            m_misplaced << QStringLiteral("%1 \"%2\" > %3 \"%4\" told at %5, held at %6")
                               .arg(told.sourceRole, told.sourceName,
                                    child.value(QLatin1String("role")).toString(),
                                    child.value(QLatin1String("name")).toString())
                               .arg(told.detail1)
                               .arg(told.childIndex);
    }
    return heard;
}

// Reading events and standard error, and clearing the misplaced list, drops whatever earlier steps
// left, so the next check sees only its own.
void ScreenReader::startAfresh() {
    events();
    m_misplaced.clear();
    complaints();
}

namespace {

// The census reader of the run, and its end once the tests are over (before the application object's).
std::unique_ptr<ScreenReader>& censusReaderOfTheRun() {
    // Lives until the environment's TearDown resets it, so the reader ends before static
    // destruction.
    static std::unique_ptr<ScreenReader> reader;
    return reader;
}

class CensusReaderOfTheRun final : public ::testing::Environment {
public:
    // Resetting ends the helper through the destructor's quit.
    void TearDown() override { censusReaderOfTheRun().reset(); }
};

// Registered during static initialization; googletest takes the environment and calls its TearDown
// after the last test.
[[maybe_unused]] ::testing::Environment* const kCensusReaderOfTheRun =
    ::testing::AddGlobalTestEnvironment(new CensusReaderOfTheRun);

}  // namespace

// A reader that is missing or never got ready is started anew, so a failed start is tried again on
// the next call.
ScreenReader& ScreenReader::censusOfTheRun() {
    std::unique_ptr<ScreenReader>& reader = censusReaderOfTheRun();
    if (!reader || !reader->ready())
        reader = std::make_unique<ScreenReader>(Kind::Census);
    return *reader;
}

// What the listener holds for each object now, with whether it holds it as focused.
std::vector<Recalled> ScreenReader::recall() {
    QCoreApplication::processEvents();
    std::vector<Recalled> held;
    for (const QJsonValue& value : ask("recall").value(QLatin1String("recall")).toArray()) {
        const QJsonObject object = value.toObject();
        held.push_back({object.value(QLatin1String("path")).toString(), object.value(QLatin1String("role")).toString(),
                        object.value(QLatin1String("name")).toString(),
                        object.value(QLatin1String("description")).toString(),
                        object.value(QLatin1String("focused")).toBool()});
    }
    return held;
}

// Hands out the lines noted so far and clears them, so each is reported once.
QStringList ScreenReader::misplacedChildren() {
    return std::exchange(m_misplaced, {});
}

// Standard error is read only here, and each call consumes it: lines without these markers are
// dropped and never seen again.
QStringList ScreenReader::complaints() {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(m_process->readAllStandardError()).split(u'\n'))
        if (line.contains(QLatin1String("WARNING")) || line.contains(QLatin1String("CRITICAL")) ||
            line.contains(QLatin1String("Traceback")))
            lines << line.trimmed();
    return lines;
}

// Built from Qt's id for the interface, in the path form the reader's answers carry, so a widget
// can be matched to what the reader tells; a null interface gives an empty path.
QString ScreenReader::pathOf(QAccessibleInterface* iface) {
    return iface ? QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(iface)) : QString();
}

// Lists are appended, duplicates and all; report() drops duplicates when it lists them.
void Census::add(const Census& other) {
    interactive += other.interactive;
    unnamed += other.unnamed;
    roleless += other.roleless;
    shortNamed += other.shortNamed;
    sameNamed += other.sameNamed;
    silentFocus += other.silentFocus;
    silentValue += other.silentValue;
    unseenFocus += other.unseenFocus;
    focusNotLast += other.focusNotLast;
    unnamedWindows += other.unnamedWindows;
    unclosable += other.unclosable;
    badSignals += other.badSignals;
    offValue += other.offValue;
    staleFocus += other.staleFocus;
    misplaced += other.misplaced;
    focusNowhere += other.focusNowhere;
    heardStale += other.heardStale;
}

// The interactive count is a tally, not a fault, and stays out of the sum.
int Census::faults() const {
    return int(unnamed.size() + roleless.size() + shortNamed.size() + sameNamed.size() + silentFocus.size() +
               silentValue.size() + unseenFocus.size() + focusNotLast.size() + unnamedWindows.size() +
               unclosable.size() + badSignals.size() + offValue.size() + staleFocus.size() + misplaced.size() +
               focusNowhere.size() + heardStale.size());
}

// The arguments follow the placeholders, so unseenFocus fills %15 and focusNotLast %16, though
// add() and faults() take them earlier; these counts include duplicates.
QString Census::counts() const {
    return QStringLiteral("interactive %1, unnamed %2, without a role %3, one-letter or value names %4, "
                          "siblings with one name %5, silent focus %6, silent value %7, windows without a role "
                          "or name %8, not closed by their key %9, invalid signals %10, sliders off their field "
                          "%11, focused out of the focus %12, children told at a wrong index %13, focus left "
                          "nowhere %14, focus from unseen objects %15, last focus elsewhere %16, heard stale %17")
        .arg(interactive)
        .arg(unnamed.size())
        .arg(roleless.size())
        .arg(shortNamed.size())
        .arg(sameNamed.size())
        .arg(silentFocus.size())
        .arg(silentValue.size())
        .arg(unnamedWindows.size())
        .arg(unclosable.size())
        .arg(badSignals.size())
        .arg(offValue.size())
        .arg(staleFocus.size())
        .arg(misplaced.size())
        .arg(focusNowhere.size())
        .arg(unseenFocus.size())
        .arg(focusNotLast.size())
        .arg(heardStale.size());
}

// Each kind's lines are listed once however often they were noted, and a kind with none is left
// out.
QString Census::report() const {
    QString text = counts();
    const std::pair<const char*, const QStringList*> kinds[] = {
        {"unnamed", &unnamed},           {"without a role", &roleless},
        {"one-letter or value names", &shortNamed}, {"siblings with one name", &sameNamed},
        {"silent focus", &silentFocus},  {"silent value", &silentValue},
        {"focus from unseen objects", &unseenFocus}, {"last focus elsewhere", &focusNotLast},
        {"windows without a role or name", &unnamedWindows}, {"not closed by their key", &unclosable},
        {"invalid signals", &badSignals}, {"sliders off their field", &offValue},
        {"focused out of the focus", &staleFocus}, {"children told at a wrong index", &misplaced},
        {"focus left nowhere", &focusNowhere}, {"heard stale", &heardStale}};
    for (const auto& [title, list] : kinds) {
        QStringList distinct = *list;
        distinct.removeDuplicates();
        if (!distinct.isEmpty())
            text += QStringLiteral("\n%1:\n  %2").arg(QLatin1String(title), distinct.join(QStringLiteral("\n  ")));
    }
    return text;
}

// The focus path is read now, when the tree is checked, not when it was fetched.
void censusOfTree(const Heard& root, Census& census) {
    walk(root, nullptr, QString(), focusWidgetPath(), false, census);
}

// An opener named by one of the items it opens on, such as a button "Original" over a list holding
// "Original", tells the choice but not what the button is for; items are gathered from the whole
// chooser subtree.
void censusOfChooserOpener(const Heard& opener, const Heard& chooser, Census& census) {
    QStringList items;
    const std::function<void(const Heard&)> collect = [&](const Heard& object) {
        if (object.role == QLatin1String("list item") || object.role == QLatin1String("table cell") ||
            object.role == QLatin1String("menu item"))
            items << object.name;
        for (const Heard& child : object.children)
            collect(child);
    };
    collect(chooser);
    if (!opener.name.isEmpty() && items.contains(opener.name))
        census.shortNamed << describe(opener) + QStringLiteral(" (named by the choice it opens on)");
}

// Indexes the fresh tree by path; the pointers stay valid only while `root` lives, and objects the
// listener told of but that are not in the tree are skipped.
void censusOfHearing(ScreenReader& listener, const Heard& root, Census& census) {
    std::map<QString, const Heard*> fresh;
    const std::function<void(const Heard&)> index = [&](const Heard& object) {
        fresh[object.path] = &object;
        for (const Heard& child : object.children)
            index(child);
    };
    index(root);
    const auto said = [](const QString& role, const QString& name, const QString& description) {
        return QStringLiteral("%1 \"%2\" (%3)").arg(role, name, description);
    };
    // A focus is heard with what the listener holds then; what it had to hear is what the object has now,
    // unless a later event told a change of it.
    const std::vector<HeardEvent> heard = listener.events();
    // A focus event, a focused state turning on, or a window being activated is what a listener
    // speaks from.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const HeardEvent& event = heard[i];
        const bool focus = event.type.startsWith(QLatin1String("focus:")) ||
                           (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1) ||
                           event.type.startsWith(QLatin1String("window:activate"));
        const auto found = fresh.find(event.sourcePath);
        if (!focus || found == fresh.end())
            continue;
        bool nameTold = false;
        bool descriptionTold = false;
        // A later name or description change on the same object excuses the difference, since the
        // listener was told of it; an earlier one does not.
        for (std::size_t later = i + 1; later < heard.size(); ++later) {
            if (heard[later].sourcePath != event.sourcePath)
                continue;
            nameTold = nameTold || heard[later].type == QLatin1String("object:property-change:accessible-name");
            descriptionTold =
                descriptionTold || heard[later].type == QLatin1String("object:property-change:accessible-description");
        }
        const Heard& object = *found->second;
        if ((!nameTold && object.name != event.sourceName) || (!descriptionTold && object.description != event.sourceDescription))
            census.heardStale << QStringLiteral("%1 told as %2, it is %3")
                                     .arg(event.type, said(event.sourceRole, event.sourceName, event.sourceDescription),
                                          said(object.role, object.name, object.description));
    }
    // Each object the listener still holds is compared by name and description, then by its
    // focused state.
    for (const Recalled& held : listener.recall()) {
        const auto found = fresh.find(held.path);
        if (found == fresh.end())
            continue;
        const Heard& object = *found->second;
        if (object.name != held.name || object.description != held.description)
            census.heardStale << QStringLiteral("held as %1, it is %2")
                                     .arg(said(held.role, held.name, held.description),
                                          said(object.role, object.name, object.description));
        // A list whose item takes the focus is told as no longer focused itself: only a focus held where
        // there is none misleads.
        if (held.focused && !object.is("focused"))
            census.heardStale << QStringLiteral("%1 held as focused, it is not")
                                     .arg(said(object.role, object.name, object.description));
    }
}

// A window with no path is not on the bus; a menu is accepted as a window here, and a window needs
// a name that is not only spaces.
void censusOfWindow(const Heard& window, const QString& what, Census& census) {
    if (window.path.isEmpty())
        census.unnamedWindows << what + QStringLiteral(": not on the bus");
    else if (!(isWindowRole(window.role) || window.role == QLatin1String("menu")) || window.name.trimmed().isEmpty())
        census.unnamedWindows << what + QStringLiteral(": ") + describe(window);
}

::testing::AssertionResult noFaults(const QString& title, const Census& census) {
    // The counts are printed on every run, so a passing run still records its numbers.
    std::cout << "[ census ] " << title.toStdString() << ": " << census.counts().toStdString() << std::endl;
    if (census.faults() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << title.toStdString() << ": " << census.report().toStdString();
}

}  // namespace kxtest
