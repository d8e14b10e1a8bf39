// The page setup tab's size menu. Its button shows the chosen size's whole description where that fits the
// button, and otherwise the size's name alone, without the dimensions that follow it ("A4: 210 X 297 mm"
// shows "A4"), which the size tip under the menu shows anyway. The menu itself lists every description whole.
#pragma once

#include <QComboBox>

class KXSizeMenuButton : public QComboBox {
    Q_OBJECT
    // The title the button shows for its current entry.
    Q_PROPERTY(QString shownTitle READ shownTitle)
public:
    explicit KXSizeMenuButton(QWidget* parent = nullptr);
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int titleWidth() const;
};
