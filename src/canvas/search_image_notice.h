// The notice that shows where a dropped internet image comes from, with a check box that turns the notice
// off for good (the user setting KXNotShowSearchImageAlert). The canvas shows it before it places dropped
// internet images.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

// "SearchImageAlertWindow": the source address of a dropped internet image as a link.
class KXSearchImageAlertWindowController : public QDialog {
    Q_OBJECT
public:
    explicit KXSearchImageAlertWindowController(QWidget* parent = nullptr);
    // The label reads the localised "SourceURL" followed by the address, which is a link when it is a web
    // address (anything else is shown as plain text).
    void setSourceURL(const QString& address);
    QString sourceURL() const { return m_sourceURL; }
    QLabel* tfSourceURL() const { return m_tfSourceURL; }
    QCheckBox* btNotShow() const { return m_btNotShow; }
    void OKAction();
    // Stores the check box's state under KXNotShowSearchImageAlert.
    void notShowAction();

    // Shows the notice for the address as a window-modal sheet on the view's window, through the desktop;
    // returns once it is dismissed.
    static void runForSourceURL(QWidget* view, const QString& address);

private:
    QString m_sourceURL;
    QLabel* m_tfSourceURL = nullptr;
    QCheckBox* m_btNotShow = nullptr;
};
