// The save panel: a package (a folder with a package extension) is one item that is chosen, never entered,
// and replaced only when the person agrees through the desktop's alert; ordinary folders are entered.
#include "controls/save_panel.h"
#include "platform/foundation/bundle.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/qt_message_check.h"
#include "widget_events.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kPackageTypes{QStringLiteral("vrtp3"), QStringLiteral("vrtplite3"), QStringLiteral("vrtpkg"),
                                QStringLiteral("vrtplite"), QStringLiteral("vrtp")};

// A typed name: a new one is taken with the default suffix; an existing package or file is replaced only
// when the user agrees, and never entered as a folder; an ordinary folder is entered.
TEST(SavePanelTest, ThePanelTreatsAPackageAsOneItemAndAsksBeforeReplacingIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString here = QDir(dir.path()).canonicalPath() + QStringLiteral("/Here");
    const QString package = here + QStringLiteral("/Album.vrtp3");
    QDir().mkpath(package);
    QDir().mkpath(here + QStringLiteral("/Photos"));
    QFile plain(here + QStringLiteral("/notes.vrtp"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    kxtest::DesktopDouble desktop;
    bool replace = false;
    desktop.answerAlert = [&](const kx::Alert&) { return kx::AlertAnswer{replace ? 0 : 1, false}; };
    const auto asked = [&] {
        QStringList paths;
        for (const kx::Alert& alert : desktop.alerts)
            paths << alert.message;
        return paths;
    };
    const auto question = [](const QString& path) {
        return kx::localized(QStringLiteral("ReplaceExisting")).arg(QFileInfo(path).fileName());
    };
    struct Case {
        QString typed;
        bool replaceAnswer;
        QString chosen;     // empty: not accepted
        QString question;   // the path asked about, if any
        QString folderAfter;
    };
    const Case cases[] = {
        {"New", false, here + "/New.vrtp3", "", here},
        {"Trip 2.0", false, here + "/Trip 2.0.vrtp3", "", here},
        {"Album.vrtp3", false, "", package, here},
        {"Album.vrtp3", true, package, package, here},
        {"notes.vrtp", true, here + "/notes.vrtp", here + "/notes.vrtp", here},
        {"Photos", false, "", "", here + "/Photos"},
        {"", false, "", "", here},
    };
    for (const Case& c : cases) {
        kx::SavePanel panel;
        panel.setPackageExtensions(kPackageTypes);
        panel.setDefaultSuffix(QStringLiteral("vrtp3"));
        panel.setDirectory(here);
        panel.selectFile(c.typed);
        desktop.alerts.clear();
        replace = c.replaceAnswer;
        panel.accept();
        EXPECT_EQ(panel.result() == QDialog::Accepted, !c.chosen.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(panel.chosenPath(), c.chosen) << c.typed.toStdString();
        EXPECT_EQ(asked(), c.question.isEmpty() ? QStringList() : QStringList{question(c.question)}) << c.typed.toStdString();
        EXPECT_EQ(panel.directory().absolutePath(), c.folderAfter) << c.typed.toStdString();
    }
    // A package reached as a folder (double-clicked) is chosen, not entered.
    kx::SavePanel panel;
    panel.setPackageExtensions(kPackageTypes);
    panel.setDefaultSuffix(QStringLiteral("vrtp3"));
    panel.setDirectory(here);
    replace = true;
    emit panel.directoryEntered(package);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath(), package);
    EXPECT_EQ(panel.directory().absolutePath(), here);
}

// The name field completes what is typed from the folder's entries, in the list the panel gives it (which
// tells no focus while it is hidden): typing shows the completions, Down and Return take one.
TEST(SavePanelTest, TheNameFieldCompletesFromTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString here = QDir(dir.path()).canonicalPath();
    QDir().mkpath(here + QStringLiteral("/Party Card.vrtp3"));
    // The offscreen platform shows the list without the keyboard grab a desktop gives a pop-up list.
    const kxtest::ExpectedQtWarning noGrab(QStringLiteral("does not support grabbing the keyboard"));
    kx::SavePanel panel;
    panel.setPackageExtensions(kPackageTypes);
    panel.setDirectory(here);
    panel.show();
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->completer(), nullptr);
    field->setFocus();
    QAbstractItemView* list = field->completer()->popup();
    // The folder is read in the background: the completion comes once it is.
    ASSERT_TRUE(kxtest::processEventsUntil([&] {
        field->clear();
        for (const QChar c : QStringLiteral("Par"))
            kxtest::pressKey(field, Qt::Key_unknown, QString(c));
        return list->isVisible();
    }, 10'000));
    kxtest::pressKey(list, Qt::Key_Down);
    kxtest::pressKey(list, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("Party Card.vrtp3"));
    panel.hide();
}

}  // namespace
