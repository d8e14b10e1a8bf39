// The keyword sheet of the internet image search, which the clip-art list opens from the panel's menu. The
// notice that shows where a dropped internet image comes from belongs to the canvas that shows it
// (canvas/search_image_notice.h).
#pragma once

#include "canvas/search_image_notice.h"

#include <QDialog>
#include <QString>

class QLineEdit;

class KXSearchImageWindowControllerDelegate {
public:
    virtual ~KXSearchImageWindowControllerDelegate() = default;
    virtual void searchImageOnTheInternetWithKeywords(const QString& keywords) = 0;
};

// "SearchImageWindow": a keyword field with Search and Cancel.
class KXSearchImageWindowController : public QDialog {
    Q_OBJECT
public:
    explicit KXSearchImageWindowController(QWidget* parent = nullptr);
    QLineEdit* tfKeywords() const { return m_tfKeywords; }
    KXSearchImageWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(KXSearchImageWindowControllerDelegate* delegate) { m_delegate = delegate; }
    // Closes the sheet, then hands the field's text to the delegate.
    void searchAction();
    void cancelAction();

private:
    QLineEdit* m_tfKeywords = nullptr;
    KXSearchImageWindowControllerDelegate* m_delegate = nullptr;
};
