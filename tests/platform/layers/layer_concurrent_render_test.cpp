// Renderings share their work out to other threads: layers that allow it are displayed side by side while the
// rendering waits, and a large rendering makes the pictures of its layers drawn as one piece (their shadows
// blurred) side by side before it composites them. The pixels are those of a rendering that does everything in
// turn, on its own thread, in small parts.
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"

#include "support/pixel_probe.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace kx;

namespace {

bool onTheMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A displayed layer that says whether it may be displayed with others on other threads, and keeps count of
// where it was displayed and of the calls around a batch.
class BatchCountingLayer : public Layer {
public:
    explicit BatchCountingLayer(bool concurrent, QColor color) : m_concurrent(concurrent), m_color(color) {}

    bool displaysConcurrently() const override { return m_concurrent; }
    void willDisplayConcurrently() override {
        EXPECT_TRUE(onTheMainThread());
        EXPECT_EQ(m_batchOpen, false);
        m_batchOpen = true;
        ++m_batches;
    }
    void didDisplayConcurrently() override {
        EXPECT_TRUE(onTheMainThread());
        EXPECT_EQ(m_batchOpen, true);
        m_batchOpen = false;
    }
    void drawInContext(BitmapContext& context) override {
        (onTheMainThread() ? m_onMain : m_elsewhere)++;
        m_sawBatchFlag = isDisplayingConcurrently();
        // Round and striped, so that an edge or a shadow in the wrong place shows.
        context.setFillColor(Color::fromQColor(m_color));
        context.fillEllipseInRect(bounds().insetBy(3, 3));
        context.setFillColor(Color::srgb(1, 1, 1, 0.7));
        for (double y = bounds().minY() + 6; y < bounds().maxY() - 6; y += 9)
            context.fillRect(Rect(bounds().minX() + 8, y, bounds().width() - 16, 3));
    }

    int onMain() const { return m_onMain.load(); }
    int elsewhere() const { return m_elsewhere.load(); }
    int batches() const { return m_batches; }
    bool sawBatchFlag() const { return m_sawBatchFlag.load(); }

private:
    bool m_concurrent;
    QColor m_color;
    std::atomic<int> m_onMain{0}, m_elsewhere{0};
    std::atomic<bool> m_sawBatchFlag{false};
    bool m_batchOpen = false;
    int m_batches = 0;
};

// A 900 x 700 page of eight shadowed graphs (one turned, one half transparent) over a background, each with a
// displayed content layer; the contents of `concurrentContents` may be displayed on other threads. One more
// displayed layer on the page never may.
struct ShadowedPage {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::vector<std::shared_ptr<BatchCountingLayer>> contents;
    std::shared_ptr<BatchCountingLayer> ownThread;

    explicit ShadowedPage(bool concurrentContents) {
        root->setBounds(Rect(0, 0, 900, 700));
        root->setAnchorPoint(Point(0, 0));
        root->setBackgroundColor(Color::srgb(0.9, 0.88, 0.8));
        for (int i = 0; i < 8; ++i) {
            auto graph = std::make_shared<Layer>();
            graph->setFrame(Rect(30 + 215 * (i % 4), 60 + 330 * (i / 4), 170, 250));
            graph->setAffineTransform(AffineTransform::makeRotation(i == 5 ? 0.12 : 0));
            graph->setShadowOpacity(1);
            graph->setShadowColor(Color::srgb(0, 0, 0, 0.5));
            graph->setShadowRadius(6 + i);
            graph->setShadowOffset(Size(4, -5));
            if (i == 2)
                graph->setOpacity(0.6);
            auto content =
                std::make_shared<BatchCountingLayer>(concurrentContents, QColor(30 * i, 120, 220 - 20 * i));
            content->setFrame(Rect(0, 0, 170, 250));
            content->setNeedsDisplay();
            graph->addSublayer(content);
            root->addSublayer(graph);
            contents.push_back(content);
        }
        ownThread = std::make_shared<BatchCountingLayer>(false, QColor(200, 40, 40));
        ownThread->setFrame(Rect(400, 320, 90, 40));
        ownThread->setNeedsDisplay();
        root->addSublayer(ownThread);
    }
};

// The page rendered in strips of 40 rows, each a rendering of its own small enough to do everything in turn on
// this thread (the first strip that shows a graph makes its whole picture, the others take it).
QImage renderInSmallStrips(Layer& root) {
    const int width = int(root.bounds().width()), height = int(root.bounds().height());
    QImage whole(width, height, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = 0; top < height; top += 40) {
        const int rows = std::min(40, height - top);
        BitmapContext strip(width, rows);
        // The strip's rows, counted from the top, in the page's y-up space.
        strip.translate(0, -double(height - top - rows));
        root.renderInContext(strip);
        painter.drawImage(0, top, strip.makeImage().qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return whole;
}

TEST(LayerConcurrentRender, DisplaysAndShadowsAreMadeOnOtherThreadsAndDrawAsInTurn) {
    ShadowedPage page(true);
    const std::uint64_t blurs = renderedShadowBlurCount(), mainBlurs = mainThreadShadowBlurCount();
    const std::uint64_t displays = Layer::concurrentDisplayCount();
    const QImage shared = renderLayerTree(*page.root).qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    EXPECT_EQ(Layer::concurrentDisplayCount() - displays, page.contents.size());
    for (const auto& content : page.contents) {
        EXPECT_EQ(content->elsewhere(), 1) << "displayed once, on another thread";
        EXPECT_EQ(content->onMain(), 0);
        EXPECT_EQ(content->batches(), 1) << "told before and after its batch, on the main thread";
        EXPECT_TRUE(content->sawBatchFlag());
        EXPECT_FALSE(content->needsDisplay());
    }
    EXPECT_EQ(page.ownThread->onMain(), 1) << "a layer that does not allow it is displayed on the main thread";
    EXPECT_EQ(page.ownThread->elsewhere(), 0);
    EXPECT_FALSE(page.ownThread->sawBatchFlag());
    EXPECT_EQ(renderedShadowBlurCount() - blurs, 8u) << "every graph's shadow";
    EXPECT_EQ(mainThreadShadowBlurCount() - mainBlurs, 0u) << "no shadow blurred on the main thread";

    ShadowedPage inTurn(false);
    const std::uint64_t mainBlursInTurn = mainThreadShadowBlurCount();
    const QImage reference = renderInSmallStrips(*inTurn.root);
    for (const auto& content : inTurn.contents)
        EXPECT_EQ(content->elsewhere(), 0);
    EXPECT_EQ(mainThreadShadowBlurCount() - mainBlursInTurn, 8u);
    EXPECT_EQ(kxtest::maxChannelDifference(shared, reference), 0);

    // Drawn again unchanged, the page takes the pictures it kept: nothing is blurred or displayed anew.
    const std::uint64_t blursAgain = renderedShadowBlurCount();
    const QImage again = renderLayerTree(*page.root).qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(renderedShadowBlurCount(), blursAgain);
    EXPECT_EQ(page.contents[0]->elsewhere(), 1);
    EXPECT_EQ(kxtest::maxChannelDifference(again, shared), 0);
}

TEST(LayerConcurrentRender, ASmallRenderingDoesItsWorkOnItsOwnThread) {
    // A repaint of a small part (a drag's) wakes no threads for its pictures.
    ShadowedPage page(false);
    const std::uint64_t blurs = renderedShadowBlurCount(), mainBlurs = mainThreadShadowBlurCount();
    BitmapContext part(300, 200);
    part.translate(-20, -40);
    page.root->renderInContext(part);
    EXPECT_GT(renderedShadowBlurCount() - blurs, 0u);
    EXPECT_EQ(mainThreadShadowBlurCount() - mainBlurs, renderedShadowBlurCount() - blurs);
}

// A layer that draws a copy of another part of its tree, as a reflection does: its drawing renders that part.
class CopyingLayer : public Layer {
public:
    std::shared_ptr<Layer> source;
    void drawInContext(BitmapContext& context) override {
        const Image copy = renderLayerTree(*source);
        if (!copy.isNull())
            context.drawImage(bounds(), copy);
    }
};

TEST(LayerConcurrentRender, ALayerWaitingInABatchIsDisplayedForARenderingItsNeighbourMakesMeanwhile) {
    auto root = std::make_shared<Layer>();
    root->setBounds(Rect(0, 0, 400, 200));
    root->setAnchorPoint(Point(0, 0));
    std::vector<std::shared_ptr<BatchCountingLayer>> contents;
    for (int i = 0; i < 2; ++i) {
        auto content = std::make_shared<BatchCountingLayer>(true, QColor(200, 30 + 100 * i, 40));
        content->setFrame(Rect(100 * i, 0, 100, 100));
        content->setNeedsDisplay();
        root->addSublayer(content);
        contents.push_back(content);
    }
    // Displayed after the two in the same walk, while they wait for their batch.
    auto copying = std::make_shared<CopyingLayer>();
    copying->source = contents[0];
    copying->setFrame(Rect(250, 0, 100, 100));
    copying->setNeedsDisplay();
    root->addSublayer(copying);

    const QImage image = renderLayerTree(*root).qimage();
    // The middle of the copy (row 149 from the top is y 50 up) shows the first layer's colour.
    EXPECT_EQ(QColor(image.pixel(300, 149)), QColor(200, 30, 40));
    EXPECT_EQ(QColor(image.pixel(50, 149)), QColor(200, 30, 40));
    EXPECT_EQ(QColor(image.pixel(150, 149)), QColor(200, 130, 40));
    EXPECT_EQ(contents[0]->onMain() + contents[0]->elsewhere(), 1) << "displayed once";
    EXPECT_EQ(contents[1]->elsewhere(), 1);
}

}  // namespace
