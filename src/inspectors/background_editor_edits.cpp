// What a person changes in the background popover (the fill type, the colours and their angle, the
// resource image and the custom image) applied to the edited fill, and the controls refreshed from the fill.
#include "inspectors/background_editor_view_controller.h"

#include "controls/color_panel.h"
#include "controls/color_well.h"
#include "controls/control_style.h"
#include "controls/gradient_editor.h"
#include "controls/image_browser_view.h"
#include "controls/popup_view.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "images/file_utilities.h"
#include "images/image_cache.h"
#include "images/image_file_types.h"
#include "images/image_loading.h"
#include "inspectors/inspector_support.h"
#include "model/background.h"
#include "platform/foundation/desktop.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>


using kx::localized;
using kx::inspectors::srgbColor;

namespace {

// A step of the angle stepper past either end comes round to the other.
int wrapAngle(int value) {
    // Only the two values one step past the ends are wrapped: 360 becomes 0 and -1 becomes 359,
    // while anything else, 361 or -2 included, is returned unchanged.
    if (value == 360)
        return 0;
    if (value == -1)
        return 359;
    return value;
}

}  // namespace

// ---- fill type and colour kind ----

void KXBackgroundViewController::backgroundTypeChanged(int type) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // Segment indices outside 0 to 2 are ignored, so neither the control nor the background
    // changes.
    if (type < 0 || type > 2)
        return;
    // The segment and its section are shown even when the edited background has gone, and only the
    // model write needs a background.
    m_scBackgroundType->setSelectedSegment(type);
    showSection(type);
    if (!background)
        return;
    background->setFillType(type);
    // Type 1 is the image fill: the browser is emptied and refilled for the category chosen in the
    // popup, and the image type follows it (index 1 is stretch-crop, any other is tile).
    if (type == 1) {
        m_ibvBackground->setItems({});
        rebuildImageList(m_pubImageType->currentIndex());
        background->setImageType(m_pubImageType->currentIndex() == 1 ? KXImageTypeStretchCrop : KXImageTypeTile);
        // A background with no image path, or one still pointing at the custom image, takes the
        // selected browser item, or the first one when nothing is selected; an index past the list
        // leaves the path as it was.
        if (background->imagePath().isEmpty() || background->imagePath() == background->customImagePath()) {
            const std::vector<int> selected = m_ibvBackground->selectedItems();
            const int index = selected.empty() ? 0 : selected.front();
            if (index >= 0 && index < m_images.size())
                background->setImagePath(m_images[index]);
        }
        selectImagePath(background->imagePath());
        background->refreshBitmap();
    } else if (type == 2) {
        // checkedId is -1 when no custom style button is checked, which falls back to
        // stretch-crop; otherwise the row number is used as the image type itself.
        const int row = m_mCustomFillStyle->checkedId();
        background->setImageType(row < 0 ? KXImageTypeStretchCrop : row);
        background->refreshBitmap();
    }
}

void KXBackgroundViewController::fillStyleChange(int kind) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // Colour kinds outside 0 to 2 are ignored.
    if (kind < 0 || kind > 2)
        return;
    showColorKind(kind);
    if (background)
        background->setColorType(kind);
}

void KXBackgroundViewController::gradientStyleChange(int type) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    m_gradientStyle->setSelectedSegment(type);
    if (background)
        background->setGradientType(type);
    // Gradient type 1 disables the slider, stepper and field of the gradient angle; every other
    // type enables them.
    const bool linear = type != 1;
    for (QWidget* w : {static_cast<QWidget*>(m_slGradientColorAngle), static_cast<QWidget*>(m_stGradientColorAngle),
                       static_cast<QWidget*>(m_tfGradientColorAngle)})
        w->setEnabled(linear);
    m_adGradientView->update();
}

// ---- angles ----

void KXBackgroundViewController::showAngle(double angle) {
    // The angle is truncated to whole degrees. The sliders run a quarter turn ahead of the stored
    // angle: 0 shows as 90 and 300 as (300 + 90) % 360 = 30.
    const int a = int(angle);
    for (QSlider* slider : {m_slColorAngle.data(), m_slGradientColorAngle.data()}) {
        // Blocking the slider keeps setValue from calling colorAngleFromSlider back with the
        // shifted value.
        const QSignalBlocker quiet(slider);
        slider->setValue((a + 90) % 360);
    }
    for (kx::controls::KXStepper* stepper : {m_stColorAngle.data(), m_stGradientColorAngle.data()})
        stepper->setValue(a);
    for (QLineEdit* field : {m_tfColorAngle.data(), m_tfGradientColorAngle.data()})
        field->setText(kx::controls::shownNumber(a, 0));
}

// Both angle control sets (plain colour and gradient) are refreshed first, then the model is
// written, then the delegate is told even when no background is left.
void KXBackgroundViewController::setAngle(int angle) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    showAngle(angle);
    if (background)
        background->setFillAngle(angle);
    tellDelegate();
}

void KXBackgroundViewController::colorAngleFromSlider(int value) {
    const int v = wrapAngle(value);
    // Undoes the slider's quarter-turn offset: slider 30 gives -60, which wraps to 300, matching
    // what showAngle shows for 300.
    int angle = v - 90;
    if (angle < 0)
        angle += 360;
    setAngle(angle);
}

void KXBackgroundViewController::colorAngleFromStepper(int value) {
    // The double modulo brings any stepper value into 0 to 359 after the end wrap, for example -30
    // becomes 330 and 400 becomes 40.
    setAngle(((wrapAngle(value) % 360) + 360) % 360);
}

void KXBackgroundViewController::colorAngleTyped(const QString& text) {
    // Text that is not a whole number changes nothing.
    const std::optional<int> typed = kx::controls::typedWholeNumber(text);
    if (!typed)
        return;
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // Typed angles are held to 0 to 360, so 360 stays 360 in the model, while its slider shows
    // (360 + 90) % 360 = 90, the same as for 0.
    const int angle = std::clamp(*typed, 0, 360);
    if (background)
        background->setFillAngle(angle);
    for (QLineEdit* field : {m_tfColorAngle.data(), m_tfGradientColorAngle.data()}) {
        // The fields go through wholeNumberWhileTyping rather than showAngle, and a field is only
        // rewritten when its shown text would differ.
        const QString shown = kx::controls::wholeNumberWhileTyping(field->text(), angle);
        if (field->text() != shown)
            field->setText(shown);
    }
    for (QSlider* slider : {m_slColorAngle.data(), m_slGradientColorAngle.data()}) {
        const QSignalBlocker quiet(slider);
        slider->setValue((angle + 90) % 360);
    }
    for (kx::controls::KXStepper* stepper : {m_stColorAngle.data(), m_stGradientColorAngle.data()})
        stepper->setValue(angle);
    tellDelegate();
}

// ---- colours ----

void KXBackgroundViewController::color1Changed(const QColor& color) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // m_observing is off while this controller itself writes the wells, so those writes never
    // reach the background.
    if (!m_observing || !background)
        return;
    background->setColor1(srgbColor(color));
    tellDelegate();
}

void KXBackgroundViewController::color2Changed(const QColor& color) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    if (!m_observing || !background)
        return;
    background->setColor2(srgbColor(color));
    tellDelegate();
}

void KXBackgroundViewController::swapColorAction() {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // The wells are swapped with observing off so the two colour handlers ignore them; the
    // background's colours are swapped by the delegate, not here.
    m_observing = false;
    const QColor first = m_cwColor1->color();
    m_cwColor1->setColor(m_cwColor2->color());
    m_cwColor2->setColor(first);
    m_observing = true;
    if (m_delegate && background)
        m_delegate->backgroundSwapColors(background.get());
    tellDelegate();
}

void KXBackgroundViewController::applyToAllCanvas() {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    if (m_delegate && background)
        m_delegate->applyToAllCanvasWithBackground(background.get());
    // The popover's own view is repainted after the delegate has applied the background
    // everywhere.
    if (QWidget* content = view())
        content->update();
}

void KXBackgroundViewController::adGradientDidChange() {
    // The delegate applies stop changes to the page shown: only while this editor edits its background.
    if (!m_observing || !m_delegate || m_background.expired())
        return;
    std::vector<kx::Color> colors;
    for (const QColor& c : m_adGradientView->colorArray())
        colors.push_back(srgbColor(c));
    // Locations are padded with zeros, or cut, to exactly kMaxGradientStops entries; the colour
    // list keeps its own length.
    std::vector<double> locations = m_adGradientView->colorLocations();
    locations.resize(kx::controls::kMaxGradientStops, 0.0);
    m_delegate->undoAdvanceGradientWithColorArray(colors, locations);
}

// ---- images ----

void KXBackgroundViewController::rebuildImageList(int category) {
    // Category 1 loads the Stretch image set and every other category loads the Tile set; m_images
    // keeps the paths in browser order, so a browser index is an index into m_images.
    const QString name = category == 1 ? QStringLiteral("Stretch") : QStringLiteral("Tile");
    m_images = backgroundImages(name);
    std::vector<kx::ImageBrowserItem> items;
    items.reserve(std::size_t(m_images.size()));
    for (const QString& path : m_images) {
        kx::ImageBrowserItem item;
        item.uid = path;
        item.path = path;
        // The title is the file name without its last extension, and the path serves as both uid
        // and path.
        item.title = QFileInfo(path).completeBaseName();
        items.push_back(std::move(item));
    }
    // Observing is off while the items are replaced so that any selection change during the reload
    // writes nothing to the background; the earlier state is restored, not forced on, so nested
    // calls keep the caller's setting.
    const bool observing = std::exchange(m_observing, false);
    m_ibvBackground->setItems(std::move(items));
    m_observing = observing;
}

void KXBackgroundViewController::selectImagePath(const QString& path) {
    const bool observing = std::exchange(m_observing, false);
    // indexOf answers -1 for a path that is not in the current list, including an empty path.
    const int index = int(m_images.indexOf(path));
    if (index >= 0) {
        m_ibvBackground->selectItem(index);
        m_ibvBackground->scrollToItem(index);
    } else {
        // An image no longer listed (its pack is gone): nothing is selected and the background keeps it.
        m_ibvBackground->clearSelection();
    }
    m_observing = observing;
}

void KXBackgroundViewController::imageFillTypeChanged(int category) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // Only categories 0 (tile) and 1 (stretch) are accepted, and choosing the category already
    // shown does nothing.
    if (category < 0 || category > 1 || category == m_imageCategory)
        return;
    m_imageCategory = category;
    m_pubImageType->setCurrentIndex(category);
    if (background)
        background->setImageType(category == 1 ? KXImageTypeStretchCrop : KXImageTypeTile);
    // The tile scale slider only applies to tiled images.
    m_slTileScale->setEnabled(category == 0);
    rebuildImageList(category);
    // Each category remembers the browser index last picked in it, so switching back reselects
    // that image.
    const int remembered = category == 1 ? m_stretchIndex : m_tileIndex;
    if (remembered >= 0 && remembered < m_images.size()) {
        m_ibvBackground->selectItem(remembered);
        m_ibvBackground->scrollToItem(remembered);
        // The remembered image is written to the background only while observing, so a refresh
        // that reaches here does not replace the stored path.
        if (m_observing && background)
            background->setImagePath(m_images[remembered]);
    }
    if (background)
        background->refreshBitmap();
    tellDelegate();
}

void KXBackgroundViewController::imageBrowserSelectionDidChange() {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    if (!m_observing)
        return;
    const std::vector<int> selected = m_ibvBackground->selectedItems();
    // The first selected item wins; its index is remembered under the background's current image
    // type, where anything but tile counts as stretch.
    if (!selected.empty() && selected.front() < m_images.size() && background) {
        const int index = selected.front();
        if (background->imageType() == KXImageTypeTile)
            m_tileIndex = index;
        else
            m_stretchIndex = index;
        background->setImagePath(m_images[index]);
        background->refreshBitmap();
    }
    tellDelegate();
}

void KXBackgroundViewController::tileScaleChanged(double scale) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    if (!background)
        return;
    background->setImageScale(scale);
    background->refreshBitmap();
    tellDelegate();
}

void KXBackgroundViewController::customFillStyleChanged(int row) {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    // Rows outside 0 to 2 are ignored; a valid row checks its button and is stored directly as the
    // image type.
    if (row < 0 || row > 2)
        return;
    if (QAbstractButton* button = m_mCustomFillStyle->button(row))
        button->setChecked(true);
    if (!background)
        return;
    background->setImageType(row);
    background->refreshBitmap();
    tellDelegate();
}

void KXBackgroundViewController::setCustomImagePath(const QString& path) {
    if (const std::shared_ptr<KXBackground> background = m_background.lock())
        applyCustomImagePath(*background, path);
}

void KXBackgroundViewController::applyCustomImagePath(KXBackground& background, const QString& path) {
    // An empty path is how a cancelled choice arrives, and it leaves the custom image, the bitmap
    // and the controls untouched.
    if (path.isEmpty())
        return;
    background.setCustomImagePath(path);
    background.refreshBitmap();
    updateCustomBackgroundUI(background);
    tellDelegate();
}

void KXBackgroundViewController::chooseCustomImage() {
    // The popover goes while the file dialog runs; the chosen image still goes to the background that was
    // being edited, as long as its page has it.
    const std::weak_ptr<KXBackground> edited = m_background;
    hideWindow();
    QStringList patterns;
    // The filter lists every format Qt can read, plus SVG and AI in both cases, joined with spaces
    // into one pattern list after the localized label.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    patterns << QStringLiteral("*.svg") << QStringLiteral("*.SVG") << QStringLiteral("*.ai") << QStringLiteral("*.AI");
    kx::FileChooser chooser;
    chooser.folder = QDir::homePath();
    chooser.nameFilters = {localized("Images") + QStringLiteral(" (") + patterns.join(u' ') + u')'};
    const QStringList chosen = kx::desktop().chooseFilesToOpen(nullptr, chooser);
    const QString path = chosen.isEmpty() ? QString() : chosen.first();
    // A cancelled or empty choice leaves the image as it was.
    if (const std::shared_ptr<KXBackground> background = edited.lock())
        applyCustomImagePath(*background, path);
}

// ---- refreshes ----

void KXBackgroundViewController::synchronousBackground() {
    const std::shared_ptr<KXBackground> background = m_background.lock();
    if (!view() || !background)
        return;
    // Observing is off for the whole refresh so that controls set from the model do not write back
    // into it.
    const bool observing = std::exchange(m_observing, false);
    // The fill type section is set last, so its selectImagePath runs after the image list has been
    // rebuilt for the right category.
    updateColorBackgroundUI(*background);
    updateImageBackgroundUI(*background);
    updateCustomBackgroundUI(*background);
    updateBackgroundUI(*background);
    m_observing = observing;
}

void KXBackgroundViewController::updateColorBackgroundUI(const KXBackground& background) {
    const int kind = std::clamp(int(background.colorType()), 0, 2);
    // Only gradient type 1 selects the second segment; any other stored value shows the first.
    m_gradientStyle->setSelectedSegment(background.gradientType() == 1 ? 1 : 0);
    showColorKind(kind);
    m_cwColor1->setColor(background.color1().toQColor());
    m_cwColor2->setColor(background.color2().toQColor());
    // A non-finite angle shows as 0, and others are truncated then brought into range: -30.7
    // becomes -30, then fmod gives -30, plus 360 gives 330; 725 becomes 5.
    double angle = std::isfinite(background.fillAngle()) ? std::trunc(background.fillAngle()) : 0;
    if (angle >= 360)
        angle = std::fmod(angle, 360);
    if (angle < 0)
        angle = std::fmod(angle, 360) + 360;
    showAngle(angle);
    std::vector<QColor> colors;
    for (const kx::Color& c : background.gradientColorArray())
        colors.push_back(c.toQColor());
    const auto& locations = background.gradientLocations();
    m_adGradientView->updateGradientManager(colors, std::vector<double>(locations.begin(), locations.end()));
}

void KXBackgroundViewController::updateImageBackgroundUI(const KXBackground& background) {
    const int category = background.imageType() == KXImageTypeTile ? 0 : 1;
    // The list is reloaded only when the category changes or nothing has been loaded yet, which
    // keeps the browser's scroll position on plain refreshes.
    if (m_imageCategory != category || m_images.isEmpty()) {
        m_pubImageType->setCurrentIndex(category);
        rebuildImageList(category);
    }
    m_imageCategory = category;
    m_slTileScale->setEnabled(category == 0);
    {
        const QSignalBlocker quiet(m_slTileScale);
        // The slider shows the scale in percent, rounded: 0.75 shows as 75. Stretched images
        // always show 100.
        m_slTileScale->setValue(category == 0 ? int(std::lround(background.imageScale() * 100)) : 100);
    }
    selectImagePath(background.imagePath());
}

void KXBackgroundViewController::updateCustomBackgroundUI(const KXBackground& background) {
    // The stored image type picks the row only when the background actually uses a custom image;
    // otherwise the third row is checked.
    const int row = background.fillType() == KXFillTypeCustomImage
                        ? std::clamp(int(background.imageType()), 0, 2)
                        : 2;
    if (QAbstractButton* button = m_mCustomFillStyle->button(row))
        button->setChecked(true);
    const QString path = background.customImagePath();
    // The thumbnail is tried first at four times the preview side; when it fails, the cache is
    // asked for a 400 by 400 image, and if that fails too the preview is cleared.
    kx::Image image = path.isEmpty() ? kx::Image() : loadImageThumbnail(path, kPreviewSide * 4);
    if (image.isNull() && !path.isEmpty())
        image = KXCacheManager::cacheManager().imageWithPath(path, {400, 400});
    if (image.isNull()) {
        m_ivCustomImage->clear();
        return;
    }
    m_ivCustomImage->setPixmap(QPixmap::fromImage(image.qimage())
                                   .scaled(m_ivCustomImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KXBackgroundViewController::updateBackgroundUI(const KXBackground& background) {
    // Any fill type other than colour or image is shown as the custom image segment.
    const int type = background.fillType() == KXFillTypeColor   ? 0
                     : background.fillType() == KXFillTypeImage ? 1
                                                                   : 2;
    m_scBackgroundType->setSelectedSegment(type);
    showSection(type);
    if (type == 1)
        selectImagePath(background.imagePath());
}
