// A segmented control drawn from images ("SeqLeft", "SeqCenter", "SeqRight", their "_down" forms for
// selected segments, and "SegmentDivider"), with white labels.
//
// Selection modes: one segment at a time (clicking a segment selects it alone), any number (a click
// switches one segment), or momentary (a click selects nothing and only reports the segment).
// selectionChanged() tells every change of the selected set, whoever made it; activated(index) tells a
// click of the user on an enabled segment, the moment the control's action is sent.
//
// From the keyboard, Left and Right move to the previous or next enabled segment (selecting it at once in
// one-at-a-time mode) and Space or Return clicks the segment moved to. In one-at-a-time mode the keys start
// on the segment chosen each time the control takes the focus. Assistive technologies hear the segment the
// keys are on as focused, and each segment checked or unchecked.
#pragma once

#include "controls/control_geometry.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <vector>

namespace kx::controls {

class KXSegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class SelectionMode { SelectOne, SelectAny, Momentary };

    explicit KXSegmentedControl(QWidget* parent = nullptr);

    void setSegmentCount(int count);
    int segmentCount() const { return int(m_segments.size()); }

    void setSelectionMode(SelectionMode mode);
    SelectionMode selectionMode() const { return m_mode; }

    void setLabel(int segment, const QString& label);
    QString label(int segment) const;
    // The label as the segment shows it at the control's present size: cut short with an ellipsis where the
    // segment is too narrow for the whole of it.
    QString shownLabel(int segment) const;
    void setImage(int segment, const QPixmap& image);
    QPixmap image(int segment) const;
    // A set width of 0 (the default) shares the control's width equally. Equal shares too narrow for their
    // labels at full size set the labels smaller (down to 9 points from 13) until each stands whole and clear
    // of its segment's ends; widths set one by one keep the labels at full size.
    void setWidth(int segment, double width);
    double width(int segment) const;
    // Sets every segment's width to what its label and image need at the control's present width, and shares
    // what is left over out equally, so that segments whose labels differ in length each show the whole of
    // theirs. Where the control is too narrow for all the labels, they are set smaller (down to 9 points from
    // 13) until they fit; narrower still, each segment gets its share of what there is. The control fits its
    // widths again whenever its size or font changes, until a width is set with setWidth.
    void fitWidthsToContents();
    // The size the labels are drawn at, in points.
    double labelPointSize() const { return m_labelPointSize; }
    // The tip shown while the pointer rests on the segment (a segment showing an image says its name so).
    void setSegmentToolTip(int segment, const QString& tip);
    QString segmentToolTip(int segment) const;
    void setTag(int segment, int tag);
    int tag(int segment) const;
    void setSegmentEnabled(int segment, bool enabled);
    bool isSegmentEnabled(int segment) const;

    void setSelected(int segment, bool selected);
    bool isSelected(int segment) const;
    // The first selected segment, or -1. Setting -1 clears the selection; in one-at-a-time mode selecting
    // a segment clears the others.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    // Selects the segment whose tag is `tag` (alone); with no such segment the selection is cleared and the
    // answer is false.
    bool selectSegmentWithTag(int tag);
    int selectedTag() const;

    // The segment the keys are on.
    int keySegment() const { return m_keySegment; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged();
    void activated(int segment);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Segment {
        QString label;
        QString toolTip;
        QPixmap image;
        double width = 0;
        int tag = 0;
        bool enabled = true;
        bool selected = false;
    };

    bool validSegment(int segment) const { return segment >= 0 && segment < segmentCount(); }
    // Applies a new selected set; tells selectionChanged only when it differs.
    void applySelection(const std::vector<bool>& selected);
    std::vector<bool> selection() const;
    void clicked(int segment);
    void drawSegment(class QPainter& painter, int index, const QRectF& frame) const;
    void drawInterior(QPainter& painter, const Segment& segment, const QRectF& frame) const;
    // The size a segment's image is drawn at in its frame, and the label as it fits beside it.
    QSizeF drawnImageSize(const Segment& segment, const QRectF& frame) const;
    QString fittedLabel(const Segment& segment, const QRectF& frame) const;
    // The largest label size, in equal shares, at which every segment's frame holds its content as
    // fitWidthsToContents would fit it (the full size in every other case but fitted widths).
    void fitLabelSize();
    // The width of a segment's drawn frame that shows its image and whole label.
    double contentWidth(const Segment& segment) const;
    QFont labelFont() const;
    SegmentLayout segmentLayout() const;

    // Tells each segment whose checked state differs from what was last told, once the events of the moment
    // are over (an update from the model may clear the selection before it sets it again).
    void announceSelectionLater();

    std::vector<Segment> m_segments;
    std::vector<bool> m_announcedSelection;
    bool m_selectionAnnouncePending = false;
    SelectionMode m_mode = SelectionMode::SelectOne;
    int m_pressedSegment = -1;
    // The segment the keyboard is on.
    int m_keySegment = 0;
    double m_labelPointSize = 13;
    // fitWidthsToContents sets the widths, and sets them again on a new size or font.
    bool m_fitsWidths = false;
};

// Draws `image` over `target`, stretching its middle column sideways and keeping its left and right caps
// (the columns either side of the middle) at their own width, so rounded ends stay round at any width.
void drawStretchedImage(QPainter& painter, const QRectF& target, const QPixmap& image);

}  // namespace kx::controls
