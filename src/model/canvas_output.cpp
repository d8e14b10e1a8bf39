// Page output: the page re-fitted to an output size and drawn with every graph's rotation, flips, opacity,
// drop shadow and reflection into a bitmap or a caller's context. Everything here runs on an output copy of
// the page (see KXCanvas::outputCopy), so the page being shown and edited never changes during a render.
#include "images/decode_budget.h"
#include "images/geometry_utilities.h"
#include "images/image_loading.h"
#include "images/output_threads.h"
#include "images/photo_filter.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/graph.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/reflection_geometry.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "platform/gfx/bitmap_context.h"

#include <QImage>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A pixel size centred on a point, rounded as the page rounds rectangles.
kx::Rect sizeRectCentredOn(const kx::Size& size, const kx::Point& centre) {
    return roundRectComponents({centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height});
}

// The image's pixel size centred on a point.
kx::Rect imageRectCentredOn(const kx::Image& image, const kx::Point& centre) {
    return sizeRectCentredOn(kx::Size(image.width(), image.height()), centre);
}

// Turns the context by `angle` about `centre`.
void rotateAbout(kx::BitmapContext& context, const kx::Point& centre, double angle) {
    context.translate(centre.x, centre.y);
    context.rotate(angle);
    context.translate(-centre.x, -centre.y);
}

// The blur of a graph's shadow in an output drawn at the zoom.
double outputShadowBlur(const KXShadow& shadow, double zoom) {
    return std::sqrt(zoom) * shadow.blur();
}

// Whether drawGraph renders the graph through an image of its own (see there) when it is fully opaque and
// not reflected: a shadowed graph whose image is not out of all proportion to the output.
bool graphImageFits(const kx::Size& frame, const kx::Size& output) {
    return frame.width * frame.height <= 4 * output.width * output.height + 4e6;
}

// The bytes of a bitmap of that pixel size (four a pixel).
qint64 bitmapBytes(const kx::Size& size) {
    return qint64(std::max(0.0, size.width)) * qint64(std::max(0.0, size.height)) * 4;
}

// A graph's image made ahead of the render, and for a shadowed graph the same image already turned as the
// render draws it into a fresh page bitmap (identity transform, `pageHeight` rows), with its shadow: drawn
// at `turnedRect` (user space, whole pixels) it lands on the pixels the turned drawing would, so the render
// only composites the shadow and the turned image. Once turned, the image itself is let go of (only its size,
// which places the shadow's clip, is kept). The images hold their memory in the decode budget until they are
// dropped.
struct MadeImage {
    kx::Image image;
    kx::Size imageSize;
    kx::Image turned;
    kx::Image shadow;  // see kx::castShadow
    kx::Rect turnedRect;
    double pageHeight = 0;
    kx::DecodeBudget::Reservation imageMemory;
    kx::DecodeBudget::Reservation turnedMemory;  // the turned image's and its shadow's
};

// The whole pixels (page space, y up) an image of `imageSize` centred on the frame `f` and turned by `angle`
// covers as drawn into a page with the identity transform, with room around for the smoothed edges and the
// shadow.
kx::Rect turnedPixels(const kx::Size& imageSize, const kx::Rect& f, double angle, double shadowBlur) {
    const kx::Rect drawn = transformRectAboutCenter(f.center(), angle, 1, 1, sizeRectCentredOn(imageSize, f.center()));
    const double margin = kx::shadowSpread(shadowBlur) + 2;
    const double x0 = std::floor(drawn.minX()) - margin, y0 = std::floor(drawn.minY()) - margin;
    return {x0, y0, std::ceil(drawn.maxX()) + margin - x0, std::ceil(drawn.maxY()) + margin - y0};
}

// The image turned by `angle` about the centre of the frame `f`, rendered alone into turnedPixels, and the
// shadow it casts. Leaves `made` as it was when that fails.
void turnImage(MadeImage& made, const kx::Rect& f, double angle, double shadowBlur, const kx::Color& shadowColor) {
    const kx::Rect pixels = turnedPixels(made.imageSize, f, angle, shadowBlur);
    kx::BitmapContext turned(int(pixels.size.width), int(pixels.size.height), kx::BitmapContext::Kind::Native);
    if (!turned.isValid())
        return;
    turned.setInterpolationQuality(kx::InterpolationQuality::High);
    // The page's y-up pixel space moved so that the pixels' corner is the origin.
    turned.translate(-pixels.origin.x, -pixels.origin.y);
    rotateAbout(turned, f.center(), angle);
    turned.drawImage(imageRectCentredOn(made.image, f.center()), made.image);
    kx::Image image = turned.makeImage();
    kx::Image shadow = kx::castShadow(image, shadowBlur, shadowColor);
    if (shadow.isNull())
        return;
    made.turned = std::move(image);
    made.shadow = std::move(shadow);
    made.turnedRect = pixels;
}

// Makes the shape's image ahead of the render (see MadeImage), with its photo already decoded by `load`, when
// the decode budget has room for it now; otherwise leaves it to the render, which makes it itself when it draws
// the shape. Only the decode waits for memory: the images are made only with their memory held, and a render
// may be waiting for this very image, so they never wait for it.
MadeImage makeImageAhead(KXShape& shape, const std::function<void()>& load, double zoom, bool turn, const kx::Rect& f,
                         double angle, double pageHeight, double shadowBlur, const kx::Color& shadowColor) {
    if (load)
        load();
    kx::DecodeBudget& budget = kx::DecodeBudget::shared();
    MadeImage made;
    made.imageMemory = budget.tryReserveBesideDecodes(bitmapBytes(shape.graphImageContentSize(zoom)));
    if (!made.imageMemory.isHeld())
        return {};
    made.image = shape.graphImageWithZoom(zoom);
    if (made.image.isNull())
        return {};
    made.imageSize = kx::Size(made.image.width(), made.image.height());
    // A border drawn around the shape widens its image beyond the content: that part is held too.
    if (const qint64 bytes = bitmapBytes(made.imageSize); bytes > made.imageMemory.bytes()) {
        made.imageMemory = {};
        made.imageMemory = budget.tryReserveBesideDecodes(bytes);
        if (!made.imageMemory.isHeld())
            return {};
    }
    if (!turn)
        return made;
    // The turned image and its shadow take the same pixels each.
    made.turnedMemory =
        budget.tryReserveBesideDecodes(2 * bitmapBytes(turnedPixels(made.imageSize, f, angle, shadowBlur).size));
    if (!made.turnedMemory.isHeld())
        return made;
    turnImage(made, f, angle, shadowBlur, shadowColor);
    if (made.turned.isNull()) {
        made.turnedMemory = {};
        return made;
    }
    made.pageHeight = pageHeight;
    made.image = kx::Image();
    made.imageMemory = {};
    return made;
}

// Work started on other threads before a page render draws, so that it overlaps the drawing: the decodes its
// photos will ask the image cache for, and the images of shadowed photo shapes, which touch nothing but
// their own shape and photo and the locked caches. A few threads of the render's own take the jobs in the
// order of the graphs, which is the order the drawing needs them in. Waited for before the render ends: a
// render leaves nothing running behind it.
class OutputWork {
public:
    // Collects and starts the work of the page, drawn at its current zoom and preview size. With
    // `intoFreshBitmap` the render draws into a bitmap of its own of the preview size, and the images of
    // shadowed photos are turned and their shadows cast ahead too (see MadeImage).
    explicit OutputWork(const KXCanvas& page, bool intoFreshBitmap = false)
        : m_page(&page), m_intoFreshBitmap(intoFreshBitmap) {
        addGraphs(page, page.graphs(), true);
        start();
    }
    OutputWork(const OutputWork&) = delete;
    OutputWork& operator=(const OutputWork&) = delete;
    ~OutputWork() { wait(); }

    const KXCanvas* page() const { return m_page; }

    void wait() {
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    // The image of the graph made on another thread, once it is made; made here when no thread has taken
    // it up yet. Null when none was asked for, or when making it failed (the caller then makes it itself).
    MadeImage takeImage(const KXGraph* graph) {
        const auto found = m_imageJobs.find(graph);
        if (found == m_imageJobs.end())
            return {};
        const std::size_t job = found->second;
        std::unique_lock lock(m_mutex);
        if (m_states[job] == State::Waiting) {
            m_states[job] = State::Running;
            lock.unlock();
            runJob(job);
            lock.lock();
        }
        m_changed.wait(lock, [&] { return m_states[job] == State::Done; });
        return std::exchange(m_results[job], MadeImage());
    }

    // Counts the picture the photo keeps from its decode for this output in the decode budget until the photo
    // is drawn (once for pictures photos share, until the last of them is drawn), so that other pages wait for
    // the memory it takes. Called by the one thread working on the photo's shape, once its image is made.
    void holdPhotoImage(const KXPhoto& photo) {
        const QImage& image = photo.renderImage().qimage();
        if (image.isNull())
            return;
        std::lock_guard lock(m_mutex);
        HeldPicture& held = m_heldPictures[image.cacheKey()];
        if (!held.memory.isHeld())
            held.memory = kx::DecodeBudget::shared().holdBesideDecodes(image.sizeInBytes());
        held.photos.insert(&photo);
    }

    // The photo shape is drawn: its picture for this output is let go at once rather than when the page is
    // done (a page of many photos would otherwise hold all their decodes to its end), and a decode of it
    // still waiting to be made ahead is not made.
    void photoDrawn(const KXShape& shape) {
        KXPhoto& photo = *shape.photo();
        const qint64 key = photo.renderImage().qimage().cacheKey();
        kx::DecodeBudget::Reservation released;
        {
            std::lock_guard lock(m_mutex);
            if (const auto job = m_loadJobs.find(&shape); job != m_loadJobs.end() && m_states[job->second] == State::Waiting)
                m_states[job->second] = State::Done;
            if (const auto held = m_heldPictures.find(key); held != m_heldPictures.end()) {
                held->second.photos.erase(&photo);
                if (held->second.photos.empty()) {
                    released = std::move(held->second.memory);
                    m_heldPictures.erase(held);
                }
            }
        }
        photo.releaseOutputImages();
    }

private:
    // Collects the work for the graphs (and the decodes of their groups' children).
    void addGraphs(const KXCanvas& page, const std::vector<std::shared_ptr<KXGraph>>& graphs, bool topLevel) {
        const double zoom = page.zoomValue();
        for (const auto& graph : graphs) {
            if (graph->graphType() == KXGraphTypeGroup) {
                addGraphs(page, graph->graphs(), false);
                continue;
            }
            auto* shape = dynamic_cast<KXShape*>(graph.get());
            if (!shape || shape->graphType() != KXGraphTypePhoto || !shape->photo())
                continue;
            // A photo shape draws its photo in (0, 0) and the shape's size, whether it draws through its
            // image or straight onto the page.
            const kx::Size size = shape->graphImageContentSize(zoom);
            if (!(size.width >= 1) || !(size.height >= 1))
                continue;
            std::function<void()> load = shape->photo()->sourceLoadForRect({0, 0, size.width, size.height});
            if (topLevel && drawsImageAlone(page, *shape)) {
                m_imageJobs.emplace(shape, m_jobs.size());
                const double angle = shape->angle();
                const bool turn = m_intoFreshBitmap && std::isfinite(angle);
                const kx::Rect f = roundRectComponents(page.frameRectOfGraph(shape));
                const double pageHeight = page.previewSize().height;
                const double shadowBlur = outputShadowBlur(*shape->shadow(), zoom);
                const kx::Color shadowColor = shape->shadow()->color();
                m_jobs.push_back([this, shape, load = std::move(load), zoom, turn, f, angle, pageHeight, shadowBlur,
                                  shadowColor] {
                    MadeImage made = makeImageAhead(*shape, load, zoom, turn, f, angle, pageHeight, shadowBlur, shadowColor);
                    holdPhotoImage(*shape->photo());
                    return made;
                });
                continue;
            }
            if (load) {
                m_loadJobs.emplace(shape, m_jobs.size());
                m_jobs.push_back([load = std::move(load)] {
                    load();
                    return MadeImage();
                });
            }
        }
    }

    // Starts the threads on the jobs collected, up to one per job and leaving two cores to the render and
    // the rest of the system, each in a place of the output threads free now (pages rendering side by side
    // share those places, so their work ahead never outnumbers the cores). Places taken and threads the
    // system refuses are done without: the images are then made when they are asked for.
    void start() {
        m_results.clear();
        m_results.resize(m_jobs.size());
        m_states.assign(m_jobs.size(), State::Waiting);
        const int threads = int(std::min<std::size_t>(m_jobs.size(), std::max(2, QThread::idealThreadCount() - 2)));
        try {
            for (int i = 0; i < threads; ++i) {
                kx::OutputThreads::Place place = kx::OutputThreads::shared().tryTake();
                if (!place.isHeld())
                    break;
                // The place goes back as the thread ends, not when the render joins it.
                m_threads.emplace_back([this, place = std::move(place)]() mutable {
                    run();
                    place = kx::OutputThreads::Place();
                });
            }
        } catch (const std::system_error&) {
        }
    }

    // Takes up the waiting jobs in order until none is left.
    void run() {
        const kx::OutputThreads::Working working(kx::OutputThreads::shared());
        for (;;) {
            std::size_t job = 0;
            {
                std::lock_guard lock(m_mutex);
                while (m_next < m_jobs.size() && m_states[m_next] != State::Waiting)
                    ++m_next;
                if (m_next >= m_jobs.size())
                    return;
                job = m_next;
                m_states[job] = State::Running;
            }
            runJob(job);
        }
    }

    void runJob(std::size_t job) {
        MadeImage result;
        try {
            result = m_jobs[job]();
        } catch (...) {
            // Left to the render, which makes the image itself and meets the failure there.
        }
        {
            std::lock_guard lock(m_mutex);
            m_results[job] = std::move(result);
            m_states[job] = State::Done;
        }
        m_changed.notify_all();
    }

    // Whether the shape's image can be made on another thread: drawGraph draws it through its image as it
    // is (shadowed, fully opaque, not reflected, of a fitting size), and making it reads nothing shared
    // but the locked caches (no photo effect or filter, no frame drawn around the shape).
    static bool drawsImageAlone(const KXCanvas& page, const KXShape& shape) {
        const KXPhoto& photo = *shape.photo();
        const bool shadowed = shape.isShadowEnabled() && shape.shadow();
        const bool plainPhoto = photo.effectName().isEmpty() &&
                                (!photo.variableFilter() || photo.variableFilter()->isDefault()) &&
                                (!photo.frame() || photo.frame()->style() != KXFrameStyleExpandable);
        return shadowed && plainPhoto && shape.opacity() == 1 && !shape.isReflectionEnabled() &&
               graphImageFits(page.frameRectOfGraph(&shape).size, page.previewSize());
    }

    const KXCanvas* m_page;
    bool m_intoFreshBitmap = false;
    std::vector<std::function<MadeImage()>> m_jobs;  // fixed once the threads start
    std::unordered_map<const KXGraph*, std::size_t> m_imageJobs;
    std::unordered_map<const KXGraph*, std::size_t> m_loadJobs;  // the decodes ahead of shapes not drawn through an image job
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;  // guards the fields below
    std::condition_variable m_changed;
    std::size_t m_next = 0;  // no job before it is waiting
    std::vector<MadeImage> m_results;
    enum class State { Waiting, Running, Done };
    std::vector<State> m_states;
    // The pictures counted, by QImage::cacheKey: their memory and the photos not drawn yet that keep them.
    struct HeldPicture {
        kx::DecodeBudget::Reservation memory;
        std::unordered_set<const KXPhoto*> photos;
    };
    std::unordered_map<qint64, HeldPicture> m_heldPictures;
};

// The work of the render under way on this thread, for drawGraph.
thread_local OutputWork* t_outputWork = nullptr;

void linkGraphs(const std::vector<std::shared_ptr<KXGraph>>& graphs, KXCanvas* canvas) {
    for (const auto& graph : graphs) {
        graph->setCanvas(canvas);
        linkGraphs(graph->graphs(), canvas);
    }
}

// The page fitted into an output size, in whole pixels. Once the picture has a pixel along one side it has
// at least one along the other, so a page of extreme proportions (a long banner in a small thumbnail) still
// renders; a size smaller than a pixel either way stays refused.
kx::Size outputPixelSize(const kx::Size& fitted) {
    kx::Size pixels(std::round(fitted.width), std::round(fitted.height));
    if (fitted.width > 0 && fitted.height > 0 && (pixels.width >= 1 || pixels.height >= 1))
        pixels = kx::Size(std::max(1.0, pixels.width), std::max(1.0, pixels.height));
    return pixels;
}

}  // namespace

std::shared_ptr<KXCanvas> KXCanvas::outputCopy() const {
    std::shared_ptr<KXCanvas> page;
    {
        // The copy's photos decode nothing now: the render decodes what it draws, on the thread that renders
        // (and the decodes ahead of it on threads of its own), never on the thread that makes the copies,
        // which is the window's for an export of many pages.
        const KXPhoto::DeferredDecoding decodeWhenDrawn;
        page = copy();
    }
    if (!page)
        return nullptr;
    page->m_outputCopy = true;
    page->m_previewSize = m_previewSize;
    page->m_zoomValue = m_zoomValue;
    page->m_renderIntent = KXRenderIntentPreview;
    linkGraphs(page->m_graphs, page.get());
    return page;
}

kx::Size KXCanvas::outputSizeOfPage(const kx::Size& pagePixels, const kx::Size& box) {
    return outputPixelSize(aspectFitSize(pagePixels, box));
}

bool KXCanvas::canRenderOutputSize(const kx::Size& size) const {
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return false;
    const kx::Size pixels = outputSizeOfPage(pixelSize(), size);
    const double w = pixels.width;
    const double h = pixels.height;
    return w >= 1 && h >= 1 && w * h <= double(kx::Image::maximumPixelCount);
}

kx::Image KXCanvas::outputImageWithSize(const kx::Size& size) const {
    if (!canRenderOutputSize(size))
        return {};
    if (m_outputCopy)
        return const_cast<KXCanvas*>(this)->renderOutputImage(size);
    const std::shared_ptr<KXCanvas> page = outputCopy();
    return page ? page->renderOutputImage(size) : kx::Image();
}

void KXCanvas::drawOutputImageInContext(kx::BitmapContext& context, const kx::Size& size) const {
    if (!canRenderOutputSize(size))
        return;
    if (m_outputCopy) {
        const_cast<KXCanvas*>(this)->renderOutputInContext(context, size);
        return;
    }
    if (const std::shared_ptr<KXCanvas> page = outputCopy())
        page->renderOutputInContext(context, size);
}

kx::Image KXCanvas::renderOutputImage(const kx::Size& size) {
    if (!canRenderOutputSize(size))
        return {};
    const kx::Size remembered = m_previewSize;
    const double rememberedZoom = m_zoomValue;
    zoomToFitOutputSize(size);
    kx::Image image;
    {
        // The work on other threads starts before the bitmap is made, which takes a while at print sizes.
        OutputWork work(*this, true);
        OutputWork* const outer = std::exchange(t_outputWork, &work);
        // In Qt's native format, the page's photos, pictures and shadows are blended without converting
        // every pixel both ways; every output takes its picture through QImage, which reads either format.
        kx::BitmapContext bitmap(int(m_previewSize.width), int(m_previewSize.height), kx::BitmapContext::Kind::Native);
        if (bitmap.isValid()) {
            drawOutputImageInContext(bitmap, kx::Rect({0, 0}, m_previewSize));
            image = bitmap.makeImage();
        }
        t_outputWork = outer;
    }
    fitBackAfterOutput(remembered, rememberedZoom);
    return image;
}

void KXCanvas::renderOutputInContext(kx::BitmapContext& context, const kx::Size& size) {
    if (!canRenderOutputSize(size))
        return;
    const kx::Size remembered = m_previewSize;
    const double rememberedZoom = m_zoomValue;
    zoomToFitOutputSize(size);
    drawOutputImageInContext(context, kx::Rect({0, 0}, m_previewSize));
    fitBackAfterOutput(remembered, rememberedZoom);
}

void KXCanvas::releaseOutputImages() {
    if (!m_outputCopy)
        return;
    std::vector<KXGraph*> graphs;
    for (const auto& graph : m_graphs)
        graphs.push_back(graph.get());
    while (!graphs.empty()) {
        KXGraph* graph = graphs.back();
        graphs.pop_back();
        for (const auto& child : graph->graphs())
            graphs.push_back(child.get());
        if (auto* shape = dynamic_cast<KXShape*>(graph); shape && shape->photo())
            shape->photo()->releaseOutputImages();
    }
}

void KXCanvas::fitBackAfterOutput(const kx::Size& previewSize, double zoom) {
    zoomToFitOutputSize(previewSize);
    // A page that was never fitted (no preview size) fits back to nothing and would keep the output zoom.
    m_previewSize = previewSize;
    m_zoomValue = zoom;
}

void KXCanvas::zoomToFitOutputSize(const kx::Size& size) {
    const kx::Size pixels = pixelSize();
    const kx::Size preview = outputSizeOfPage(pixels, size);
    if (!std::isfinite(preview.width) || !std::isfinite(preview.height))
        return;
    m_previewSize = preview;
    // A page without width keeps its zoom rather than divide by nothing.
    const double zoom = preview.width / pixels.width;
    if (pixels.width > 0 && preview.width > 0 && std::isfinite(zoom))
        m_zoomValue = zoom;
    kx::UndoDisabler noUndo(*m_undoManager);
    for (const auto& graph : m_graphs) {
        if (graph->graphType() == KXGraphTypeGroup)
            updateShapePathInGroup(graph.get());
        else if (auto* shape = dynamic_cast<KXShape*>(graph.get()))
            updateOutputPathOfShape(shape);
    }
}

void KXCanvas::updateShapePathInGroup(KXGraph* group) {
    for (const auto& child : group->graphs()) {
        if (auto* shape = dynamic_cast<KXShape*>(child.get()))
            updateOutputPathOfShape(shape);
        if (child->graphType() == KXGraphTypeGroup)
            updateShapePathInGroup(child.get());
    }
}

void KXCanvas::updateOutputPathOfShape(KXShape* shape) {
    const bool wasLocked = shape->isDisplayLocked();
    shape->lockDisplay();
    shape->updatePath();
    if (!wasLocked)
        shape->unlockDisplay();
}

kx::Rect KXCanvas::frameRectOfGraph(const KXGraph* graph) const {
    const kx::Size container = graph->group() ? frameRectOfGraph(graph->group()).size : m_previewSize;
    const kx::Rect relative = graph->relativeRect();
    return roundRectComponents({relative.origin.x * container.width, relative.origin.y * container.height,
                                relative.size.width * container.width, relative.size.height * container.height});
}

void KXCanvas::drawOutputImageInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    m_renderIntent = KXRenderIntentOutput;
    context.saveGState();
    if (m_clipMargin) {
        context.setFillColor(kx::Color::srgb(1, 1, 1, 1));
        context.fillRect(rect);
        context.clipToRect(previewMarginRect());
    }
    context.setInterpolationQuality(kx::InterpolationQuality::High);
    // Photo decodes and the images of shadowed photos are made on other threads while the page draws; each
    // graph then finds its image made or being made (the image cache makes each decode once).
    // A render that did not start the page's work (see renderOutputImage) starts it here.
    std::optional<OutputWork> own;
    OutputWork* work = t_outputWork && t_outputWork->page() == this ? t_outputWork : &own.emplace(*this);
    OutputWork* const outer = std::exchange(t_outputWork, work);
    drawInContext(context);
    for (const auto& graph : m_graphs)
        drawGraph(graph.get(), context);
    t_outputWork = outer;
    work->wait();
    context.restoreGState();
    m_renderIntent = KXRenderIntentPreview;
}

void KXCanvas::drawGraph(KXGraph* graph, kx::BitmapContext& context) {
    const kx::Rect r = graphRectOfGraph(graph);
    const kx::Point c = r.center();
    const double angle = graph->angle();

    if (graph->graphType() == KXGraphTypeGroup) {
        const kx::Rect f = frameRectOfGraph(graph);
        context.saveGState();
        rotateAbout(context, c, angle);
        context.setAlpha(graph->opacity());
        context.translate(f.origin.x, f.origin.y);
        if (graph->flipX() == -1)
            context.translate(f.size.width, 0);
        if (graph->flipY() == -1)
            context.translate(0, f.size.height);
        context.scale(graph->flipX(), graph->flipY());
        // A group casts neither shadow nor reflection of its own; each child draws its own.
        for (const auto& child : graph->graphs())
            drawGraph(child.get(), context);
        context.restoreGState();
        return;
    }

    // Graphs that are not fully opaque, or that are reflected, are rendered alone once: the image is blended
    // at the graph's opacity in one piece and serves the reflection too.
    kx::Image image;
    // A graph far larger than the output (mostly off the page) is drawn directly instead: its image could
    // take gigabytes for a few visible pixels.
    const kx::Size fs = frameRectOfGraph(graph).size;
    const bool imageFits = graphImageFits(fs, m_previewSize);
    if ((graph->opacity() < 1 || graph->isReflectionEnabled()) && imageFits) {
        kx::UndoDisabler noUndo(*m_undoManager);
        const double opacity = graph->opacity();
        graph->setOpacity(1);
        image = graph->graphImageWithZoom(m_zoomValue);
        graph->setOpacity(opacity);
    }

    if (graph->isReflectionEnabled()) {
        const kx::Rect bounds = reflectionSourceBounds(*graph, r, m_previewSize);
        const kx::Rect band = reflectionBand(bounds, reflectionGap(m_zoomValue), true);
        if (band.size.width > 0 && band.size.height > 0) {
            context.saveGState();
            context.setAlpha(graph->opacity() * graph->reflectionAlpha());
            // Without its mask resource the band still shows the reflection, unfaded.
            const kx::Image mask = reflectionMaskImage();
            if (mask.isNull())
                context.clipToRect(band);
            else
                context.clipToMask(band, mask);
            context.translate(0, band.maxY());
            context.scale(1, -1);
            context.translate(c.x - fs.width / 2, (c.y - bounds.origin.y) - fs.height / 2);
            rotateAbout(context, {fs.width / 2, fs.height / 2}, angle);
            if (!image.isNull())
                context.drawImage(imageRectCentredOn(image, {fs.width / 2, fs.height / 2}), image);
            else
                graph->drawInContext(context, {0, 0, fs.width, fs.height});
            context.restoreGState();
        }
    }

    const kx::Rect f = roundRectComponents(frameRectOfGraph(graph));
    const bool shadowed = graph->isShadowEnabled() && graph->shadow();
    // A shadowed graph goes through its image too: the image's extent bounds what the graph and its shadow
    // can cover, so the shadow is worked out over that area rather than the whole output.
    MadeImage made;
    if (shadowed && image.isNull() && imageFits && t_outputWork) {
        made = t_outputWork->takeImage(graph);
        image = made.image;
    }
    // The image turned ahead applies where the render draws into its own bitmap untransformed.
    const bool turnedAhead = !made.turned.isNull() && context.ctm().isIdentity() && made.pageHeight == context.height();
    if (!turnedAhead) {
        made.turned = made.shadow = kx::Image();
        made.turnedMemory = {};
    }
    if (shadowed && image.isNull() && !turnedAhead && imageFits) {
        kx::UndoDisabler noUndo(*m_undoManager);
        const double opacity = graph->opacity();
        graph->setOpacity(1);
        image = graph->graphImageWithZoom(m_zoomValue);
        graph->setOpacity(opacity);
    }
    context.saveGState();
    kx::Point shadowOffset;
    double shadowBlur = 0;
    if (shadowed) {
        const float reference = float(std::min(m_previewSize.width, m_previewSize.height)) / 10.0f;
        shadowOffset = graph->shadow()->offsetWithReference(reference, -angle);
        shadowBlur = outputShadowBlur(*graph->shadow(), m_zoomValue);
        const kx::AffineTransform ctm = context.ctm();
        const kx::Size imageSize = turnedAhead ? made.imageSize : kx::Size(image.width(), image.height());
        if ((turnedAhead || !image.isNull()) && ctm.b == 0 && ctm.c == 0) {
            // In device pixels, as the shadow's offset and blur are; the blur reaches 3 sigma (blur / 2).
            const kx::Rect drawn =
                ctm.apply(transformRectAboutCenter(f.center(), angle, 1, 1, sizeRectCentredOn(imageSize, f.center())));
            const double reach = 1.5 * shadowBlur + 4;
            const kx::Rect area = drawn.united(drawn.offsetBy(shadowOffset.x, shadowOffset.y)).insetBy(-reach, -reach);
            // Widened to whole device pixels: a clip along pixel edges is a plain rectangle, where a
            // fractional one would cost a coverage mask of the whole output.
            const double x0 = std::floor(area.minX()), y0 = std::floor(area.minY());
            const kx::Rect pixels(x0, y0, std::ceil(area.maxX()) - x0, std::ceil(area.maxY()) - y0);
            context.clipToRect(ctm.inverted().apply(pixels));
        }
    }
    if (!turnedAhead)
        rotateAbout(context, f.center(), angle);
    if (shadowed)
        context.setShadow({shadowOffset.x, shadowOffset.y}, shadowBlur, graph->shadow()->color());
    if (turnedAhead) {
        context.setAlpha(graph->opacity());
        context.drawImageWithCastShadow(made.turnedRect, made.turned, made.shadow);
    } else if (!image.isNull()) {
        context.setAlpha(graph->opacity());
        context.drawImage(imageRectCentredOn(image, f.center()), image);
    } else {
        // The shadow falls from the graph's drawing as a whole, not from each of its parts.
        if (shadowed)
            context.beginTransparencyLayer();
        graph->drawInContext(context, f);
        if (shadowed)
            context.endTransparencyLayer();
    }
    context.restoreGState();
    if (auto* shape = dynamic_cast<KXShape*>(graph); shape && shape->photo() && t_outputWork)
        t_outputWork->photoDrawn(*shape);
}
