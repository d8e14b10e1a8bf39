// The failure alert: the warning icon, the sentence, the hint, and the technical reason under Show Details.
#include "images/failure_alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QImage iconImage;
    QString message, informative, details;
};

// Shows the alert as a person sees it and reads it before closing it.
Shown showAndRead(const KXFailureAlert& alert) {
    Shown shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->icon(), box->iconPixmap().toImage(), box->text(), box->informativeText(), box->detailedText()};
        box->accept();
    });
    showFailureAlert(nullptr, alert);
    return shown;
}

TEST(FailureAlert, ShowsTheWarningIconTheSentenceAndTheReasonUnderDetails) {
    const Shown shown = showAndRead({QStringLiteral("“trip” could not be opened because it is damaged."),
                                     QString(), QStringLiteral("not a property list: bad offset in trailer")});
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    const int side = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const QImage warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side).toImage();
    EXPECT_EQ(shown.iconImage.convertToFormat(QImage::Format_ARGB32), warning.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(shown.message, QStringLiteral("“trip” could not be opened because it is damaged."));
    EXPECT_EQ(shown.details, QStringLiteral("not a property list: bad offset in trailer"));
    EXPECT_TRUE(shown.informative.isEmpty());
}

TEST(FailureAlert, WithoutDetailsThereIsNothingToShowAndAPresenterTakesTheAlert) {
    const Shown shown = showAndRead({QStringLiteral("The export failed."), QStringLiteral("Choose another place."), {}});
    EXPECT_EQ(shown.informative, QStringLiteral("Choose another place."));
    EXPECT_TRUE(shown.details.isEmpty());

    std::vector<QString> seen;
    setFailureAlertPresenter([&seen](QWidget*, const KXFailureAlert& alert) { seen.push_back(alert.message); });
    showFailureAlert(nullptr, {QStringLiteral("No window this time."), {}, {}});
    setFailureAlertPresenter({});
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("No window this time.")});
}

}  // namespace
