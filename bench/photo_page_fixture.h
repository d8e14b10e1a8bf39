// The page both photo-page benchmarks measure: 50 photo shapes shown at 1600 x 1200, from sources of
// 3000 x 2000 and 4000 x 3000 pixels, with masks, single-image frames (grey mask or margins), expandable
// frames, colour filters, borders with rounded corners and drop shadows mixed. Its resources live in a
// temporary resource folder made once per process.
#pragma once

#include "page_layers/canvas_layer.h"
#include "images/photo_filter.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "synthetic_photo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kxbench {

constexpr int kShapes = 50;
constexpr int kSources = 10;

// Source images, masks and frames in a temporary resource folder, made once.
struct Resources {
    // Every generated file lives under this folder, and it lasts as long as the Resources object.
    // Reached through resources(), that is until the process ends.
    QTemporaryDir dir;
    QString res;
    std::vector<QString> sources;
    QString mask;
    QString maskedFrame;
    QString marginFrame;

    // Writes every file first and sets the main resource path last, so the path points at a
    // finished folder.
    Resources() {
        res = dir.filePath(QStringLiteral("Resources"));
        QDir().mkpath(res + QStringLiteral("/Frame/Simple"));
        QDir().mkpath(res + QStringLiteral("/Frame/Wood/Material"));
        QDir().mkpath(res + QStringLiteral("/Mask/Shapes"));
        for (int i = 0; i < kSources; ++i) {
            const bool large = i % 2 == 1;
            const QString path = dir.filePath(QStringLiteral("source%1.jpg").arg(i));
            // Even indices give 3000 x 2000 sources and odd ones 4000 x 3000. buildPage picks
            // source i % kSources, so both sizes appear on each row of ten shapes.
            writeSyntheticPhoto(path, large ? 4000 : 3000, large ? 3000 : 2000, i * 36, 40);
            sources.push_back(path);
        }
        // The mask is black with a white ellipse inset by 10 px on every side.
        QImage oval(400, 400, QImage::Format_Grayscale8);
        oval.fill(0);
        {
            QPainter painter(&oval);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(10, 10, 380, 380));
        }
        mask = res + QStringLiteral("/Mask/Shapes/oval.png");
        oval.save(mask);

        // A 30 px pen centred on a rectangle inset by 15 px covers exactly the outer 30 px of the
        // image. The inside stays transparent.
        QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        {
            QPainter painter(&frame);
            painter.setPen(QPen(QColor(120, 80, 40), 30));
            painter.drawRect(QRectF(15, 15, 370, 270));
        }
        maskedFrame = res + QStringLiteral("/Frame/Simple/wood.png");
        frame.save(maskedFrame);
        // This grey image is white only inside the 30 px border. It is saved under the frame
        // image's base name, next to it.
        QImage frameMask(400, 300, QImage::Format_Grayscale8);
        frameMask.fill(0);
        {
            QPainter painter(&frameMask);
            painter.fillRect(QRect(30, 30, 340, 240), Qt::white);
        }
        frameMask.save(res + QStringLiteral("/Frame/Simple/wood.jpg"), "JPG", 95);
        // The same border image is reused, and plain.frm gives it margins of 30 on each side,
        // equal to the border's width.
        marginFrame = res + QStringLiteral("/Frame/Simple/plain.png");
        frame.save(marginFrame);
        QFile margins(res + QStringLiteral("/Frame/Simple/plain.frm"));
        margins.open(QIODevice::WriteOnly);
        margins.write(R"(<Frame MarginLeft="30" MarginRight="30" MarginTop="30" MarginBottom="30"/>)");
        margins.close();

        // The wood frame is described by this file plus eight 48 x 48 material pieces for the
        // corners and sides. buildPage asks for it only by the name "Wood".
        QFile description(res + QStringLiteral("/Frame/Wood/Wood.xml"));
        description.open(QIODevice::WriteOnly);
        description.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>type</key><string>wood</string><key>expansion</key><real>12</real>
<key>width</key><real>24</real></dict></plist>)");
        description.close();
        const char* pieces[] = {"lb", "lt", "rt", "rb", "bottom", "top", "left", "right"};
        for (const char* piece : pieces) {
            QImage image(48, 48, QImage::Format_RGB32);
            image.fill(QColor(90, 60, 30));
            image.save(res + QStringLiteral("/Frame/Wood/Material/") + QLatin1String(piece) + QStringLiteral(".png"));
        }
        kx::Bundle::setMainResourcePath(res);
    }
};

// The function-local static is built on the first call only. Benchmarks call this before timing,
// so writing the files stays out of the measurements.
inline Resources& resources() {
    static Resources r;
    return r;
}

struct Page {
    std::shared_ptr<KXCanvasLayer> layer;
    std::vector<std::shared_ptr<KXShape>> shapes;
};

inline Page buildPage() {
    Resources& r = resources();
    Page page;
    page.layer = KXCanvasLayer::create();
    KXCanvas* canvas = page.layer->canvas();
    // The page is 3200 x 2400 px shown in a 1600 x 1200 frame, so at half size.
    const KXSize size(3200, 2400, KXSizeUnitPixel, 72);
    canvas->setPageSize(&size);
    page.layer->setFrame({0, 0, 1600, 1200});
    for (int i = 0; i < kShapes; ++i) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        canvas->addGraph(shape);
        const int column = i % 10, row = i / 10;
        // Grid steps are 158 px across and 236 px down. For example, shape 22 sits in column 2,
        // row 2, at x = 336/1600 and y = 492/1200. The last row ends at 964 + 190 = 1154, inside
        // 1200.
        shape->setRelativeRect({(20 + column * 158) / 1600.0, (20 + row * 236) / 1200.0, 130 / 1600.0,
                                190 / 1200.0});
        // Angles run over -0.08, -0.04, 0, 0.04 and 0.08. Since the decoration below also follows
        // i % 5, each kind of decoration always has the same angle; shape 22 gets 0.
        shape->setAngle(((i % 5) - 2) * 0.04);
        KXPhoto& photo = *shape->photo();
        photo.setImagePath(r.sources[std::size_t(i % kSources)]);
        // Shape 22 (22 % 5 = 2) gets the margin frame.
        switch (i % 5) {
        case 0: photo.setMaskName(r.mask); break;
        case 1: photo.setFrame(KXFrame::frameWithName(r.maskedFrame)); break;
        case 2: photo.setFrame(KXFrame::frameWithName(r.marginFrame)); break;
        case 3: photo.setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1)); break;
        default:
            photo.variableFilter()->setSaturation(0.4f);
            photo.variableFilter()->setBrightness(0.1f);
            shape->stroke()->setWidth(1.5);
            shape->stroke()->setColor(kx::Color::srgb(1, 1, 1, 1));
            shape->setStrokeEnabled(true);
            photo.setRoundCornerRadius(30);
            break;
        }
        // Every fourth shape gets a half-transparent black shadow. Shape 22 has none.
        if (i % 4 == 0) {
            shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
            shape->setShadowEnabled(true);
        }
        shape->setSelected(false);
        page.shapes.push_back(shape);
    }
    return page;
}

}  // namespace kxbench
