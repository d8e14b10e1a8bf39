// Pages like a person's for the export tests: photos decoded from JPEG files, framed, masked, turned and
// shadowed, with a caption, each page of its own colours so that pages mixed up show.
#pragma once

#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/text/text.h"
#include "platform/foundation/bundle.h"
#include "platform/text/text_storage.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

inline QString appResources() { return QStringLiteral(KX_SOURCE_DIR "/resources"); }

// A JPEG photo of a gradient and stripes in the colour, so that its decode and scaling matter.
inline QString writePhoto(const QString& path, int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int stripe = (x / 7 + y / 11) % 2 ? 40 : 0;
            line[x] = qRgb((colour.red() * x / width + stripe) % 256, (colour.green() * y / height + stripe) % 256,
                           (colour.blue() + x % 64) % 256);
        }
    }
    EXPECT_TRUE(image.save(path, "JPEG", 90)) << path.toStdString();
    return path;
}

// Page `n` of a run: `width` x `height` pixels at 72 dpi, four photos of the folder's, one framed, one masked,
// all turned a little and shadowed, and a caption naming the page. An output copy, as the run is given.
inline std::shared_ptr<KXCanvas> photoPage(const QString& folder, int n, double width = 600, double height = 400) {
    registerModelClasses();
    kx::Bundle::setMainResourcePath(appResources());
    auto page = std::make_shared<KXCanvas>();
    const KXSize size(width, height, KXSizeUnitPixel, 72);
    page->setPageSize(&size);
    page->zoomToFitSize(page->pixelSize());
    for (int i = 0; i < 4; ++i) {
        const QString photoPath = QDir(folder).filePath(QStringLiteral("photo_%1_%2.jpg").arg(n).arg(i));
        if (!QFileInfo::exists(photoPath))
            writePhoto(photoPath, 900, 600, QColor::fromHsv((n * 47 + i * 90) % 360, 200, 230));
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        page->addGraph(shape);
        shape->setRelativeRect({0.04 + 0.48 * (i % 2), 0.1 + 0.45 * (i / 2), 0.42, 0.38});
        shape->setAngle((i - 1.5) * 0.04);
        KXPhoto& photo = *shape->photo();
        photo.setImagePath(photoPath);
        if (i == 0)
            photo.setFrame(KXFrame::frameWithName(appResources() + QStringLiteral("/Frame/Classic/classic_001.png")));
        if (i == 1)
            photo.setMaskName(appResources() + QStringLiteral("/Mask/Circle/circle_001.jpg"));
        shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
        shape->setShadowEnabled(true);
        shape->setSelected(false);
    }
    auto caption = std::make_shared<KXShape>();
    caption->setPhoto(nullptr);
    page->addGraph(caption);
    caption->setRelativeRect({0.05, 0.01, 0.9, 0.08});
    auto* text = static_cast<KXText*>(caption->text());
    kx::TextAttributes attributes = KXText::defaultAttributes();
    attributes.font = kx::Font::withFamily(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"), 14);
    text->textStorage().setAttributedString(
        kx::AttributedString(QStringLiteral("Page %1: a day by the lake").arg(n), attributes));
    caption->setSelected(false);
    return page->outputCopy();
}

}  // namespace kxtest
