#include "platform/layers/layer_renderer.h"

#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_render_cache.h"
#include "platform/layers/layer_workers.h"
#include "platform/layers/rectangle_shadow.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

std::atomic<std::uint64_t> g_shadowBlurs{0};
std::atomic<std::uint64_t> g_mainThreadShadowBlurs{0};
std::atomic<bool> g_pictureCacheEnabled{true};

// The visual extents of the tree being rendered on this thread, worked out in one walk before drawing: each
// level of the drawing needs its layer's extent, and working it out there would walk each subtree once per
// layer above it.
thread_local const std::unordered_map<const Layer*, Rect>* t_renderedExtents = nullptr;

// Contexts of at least this many device pixels make the pictures of their layers drawn as one piece on several
// threads before drawing: a view painted whole after a zoom has many of them to make, each with its shadow to
// blur. Smaller repaints (a drag's) draw them in turn, without waking threads for them.
constexpr double kPicturesAheadPixels = 512.0 * 512.0;

// A picture of a layer drawn as one piece and where it lies, in device pixels, y up.
struct PlacedPicture {
    Rect box;
    Image picture;
};

// While the second walk draws: the pictures made for it, by layer. Null otherwise (and on the threads that
// make them).
thread_local const std::unordered_map<const Layer*, PlacedPicture>* t_madePictures = nullptr;

}  // namespace

// Composites layers through the drawing context's state: transforms place each layer, clips mask it and the
// context's alpha carries opacity. A layer with a shadow, or with an opacity below 1 over several pieces, is
// first drawn whole into a bitmap of its own, which then casts the shadow and is composited once; that
// picture is kept with the layer (layer_render_cache.h), so that a layer that only moved costs a composite.
class LayerRenderer {
public:
    // Draws `layer` and its subtree; with `placed` the layer is first placed in the current user space as in
    // its superlayer, otherwise the current user space is the layer's own.
    static void draw(BitmapContext& context, const Layer& layer, bool placed) {
        if (layer.m_hidden || layer.m_opacity <= 0)
            return;
        context.saveGState();
        if (placed)
            context.concat(layer.transformToSuperlayer());
        if (extentOf(layer).intersects(context.clipBoundingBox()))
            drawPlaced(context, layer);
        context.restoreGState();
    }

    // Draws the tree of `root` in its own user space, its visual extents worked out once for the drawing. In
    // a large context the pictures of the layers drawn as one piece are made first, on several threads: a first
    // walk goes through the tree as the drawing does (placing and clipping, drawing nothing) and notes each
    // such layer where it is drawn; the drawing then composites what was made.
    static void drawTree(BitmapContext& context, const Layer& root) {
        std::unordered_map<const Layer*, Rect> extents;
        root.visualExtentNoting(&extents);
        struct Noted {
            const std::unordered_map<const Layer*, Rect>* outerExtents = t_renderedExtents;
            const std::unordered_map<const Layer*, PlacedPicture>* outerMade = t_madePictures;
            ~Noted() {
                t_renderedExtents = outerExtents;
                t_madePictures = outerMade;
            }
        } noted;
        t_renderedExtents = &extents;
        std::unordered_map<const Layer*, PlacedPicture> made;
        if (double(context.width()) * context.height() >= kPicturesAheadPixels && !t_pictureWants) {
            makePicturesAhead(context, root, extents, made);
            t_madePictures = &made;
        }
        draw(context, root, false);
    }

private:
    static void makePicturesAhead(BitmapContext& context, const Layer& root,
                                  const std::unordered_map<const Layer*, Rect>& extents,
                                  std::unordered_map<const Layer*, PlacedPicture>& made);

    static Rect extentOf(const Layer& layer) {
        if (t_renderedExtents) {
            if (const auto found = t_renderedExtents->find(&layer); found != t_renderedExtents->end())
                return found->second;
        }
        return layer.visualExtent();
    }

    static void drawPlaced(BitmapContext& context, const Layer& layer) {
        if (layer.m_masksToBounds)
            context.clipToRect(layer.m_bounds);
        const double alpha = context.alpha() * layer.m_opacity;
        const bool shadow = layer.hasVisibleShadow();
        // With more than one thing to draw, opacity applies to them as one picture: no overlap shows through.
        const bool group = layer.m_opacity < 1 && partCount(layer) > 1;
        context.setAlpha(alpha);
        if (!shadow && !group) {
            drawContent(context, layer);
            return;
        }
        drawGrouped(context, layer, shadow);
    }

    // One layer drawn as one piece: where it lies in device pixels and how its shadow falls there.
    struct Piece {
        const Layer& layer;
        AffineTransform ctm;
        Rect deviceExtent;
        bool shadow = false;
        Size offset;      // of the shadow, in device pixels
        double blur = 0;  // of the shadow, in device pixels
        // The shadow path as a rectangle of device pixels, when it is one: its shadow is worked out directly.
        std::optional<Rect> shadowRectangle;
    };

    // A layer drawn as one piece whose picture the drawing needs: the piece, and the part of it that shows.
    struct WantedPicture {
        Piece piece;
        Rect visible;
    };
    // What the first walk of a drawing finds: the pictures to make, and those kept from earlier drawings.
    struct PictureWants {
        std::vector<WantedPicture> wanted;
        std::unordered_map<const Layer*, PlacedPicture>* made = nullptr;
    };
    // While the first walk of a drawing goes on this thread: what it found so far. Null otherwise.
    static thread_local PictureWants* t_pictureWants;

    static Piece makePiece(const Layer& layer, const AffineTransform& ctm, bool shadow) {
        Piece piece{layer, ctm, ctm.apply(extentOf(layer)), shadow, ctm.apply(layer.m_shadowOffset),
                    layer.m_shadowRadius * lengthScale(ctm), std::nullopt};
        // A rectangle stays one in device pixels when the transform only scales and moves.
        if (shadow && layer.m_shadowPath && ctm.b == 0 && ctm.c == 0) {
            if (const std::optional<Rect> rect = axisAlignedRectangle(*layer.m_shadowPath))
                piece.shadowRectangle = ctm.apply(*rect);
        }
        return piece;
    }

    // Draws the layer as one picture of its content over its shadow, composited once with the layer's
    // opacity: the picture is kept for the next drawing when the layer is small enough (a layer that only
    // moved is then composited again as it is), otherwise it is made anew for the visible device pixels only,
    // which keeps a layer's cost to what shows of it. A layer with a rectangular shadow keeps no picture: its
    // shadow costs no blur, and where its content is opaque it needs no picture at all.
    static void drawGrouped(BitmapContext& context, const Layer& layer, bool shadow) {
        const AffineTransform ctm = context.ctm();
        const Rect clipBox = context.clipBoundingBox();
        if (clipBox.isNull() || !ctm.isInvertible())
            return;
        const Piece piece = makePiece(layer, ctm, shadow);
        const Rect contextBox(0, 0, context.width(), context.height());
        // Two pixels of slack for the faint edge of a blur.
        const Rect visible =
            piece.deviceExtent.insetBy(-2, -2).intersected(ctm.apply(clipBox)).intersected(contextBox).integral();
        if (visible.isEmpty())
            return;
        if (piece.shadowRectangle) {
            // Its shadow costs no blur: drawn in place by the second walk.
            if (t_pictureWants)
                return;
            if (drawAroundOpaqueInterior(context, piece, visible))
                return;
        } else if (t_pictureWants) {
            wantPicture(piece, visible);
            return;
        }

        const PlacedPicture* ready = nullptr;
        if (t_madePictures) {
            if (const auto found = t_madePictures->find(&layer); found != t_madePictures->end())
                ready = &found->second;
        }
        const PlacedPicture placed = ready ? *ready : pictureOf(piece, visible);
        context.concat(ctm.inverted());
        compositeOnWholePixels(context, placed.box, placed.picture);
    }

    // The picture of a piece not drawn around a rectangular shadow: the kept one over its whole extent when it
    // may be kept, otherwise one made for the visible pixels.
    static PlacedPicture pictureOf(const Piece& piece, const Rect& visible) {
        PlacedPicture placed{visible, Image()};
        if (piece.shadowRectangle || !keptPicture(piece, placed.picture, placed.box)) {
            placed.box = visible;
            placed.picture = composePicture(piece, visible);
        }
        return placed;
    }

    // Notes a piece for the first walk.
    static void wantPicture(const Piece& piece, const Rect& visible);

    // The kept picture when it still holds; false (having changed nothing) otherwise.
    static bool keptPictureHolds(const Piece& piece, Image& picture, Rect& box) {
        const Layer& layer = piece.layer;
        if (!g_pictureCacheEnabled.load() || !layer.m_renderCache)
            return false;
        const std::optional<Rect> placed = layer.m_renderCache->placedBox(subtreeDrawingState(layer), piece.ctm);
        if (!placed)
            return false;
        picture = layer.m_renderCache->picture;
        box = *placed;
        return true;
    }

    // Composites a picture of device pixels (the context's user space being device pixels): the bitmap lies
    // on whole pixels and is copied, not resampled.
    static void compositeOnWholePixels(BitmapContext& context, const Rect& box, const Image& picture) {
        context.saveGState();
        context.setInterpolationQuality(InterpolationQuality::None);
        context.drawImage(box, picture);
        context.restoreGState();
    }

    // A layer at full alpha whose opaque background covers whole device pixels looks there like its content
    // alone, whatever lies under it: those pixels are drawn straight into the context, and only the pixels
    // around them (the layer's edge and its shadow) go through a picture. False, having drawn nothing, when
    // the layer has no such pixels in view.
    static bool drawAroundOpaqueInterior(BitmapContext& context, const Piece& piece, const Rect& visible) {
        const Layer& layer = piece.layer;
        const Color& background = layer.m_backgroundColor;
        if (context.alpha() < 1 || background.isNull() || background.alpha() < 1 || piece.ctm.b != 0 ||
            piece.ctm.c != 0)
            return false;
        const Rect bounds = piece.ctm.apply(layer.m_bounds);
        const double left = std::ceil(bounds.minX()), bottom = std::ceil(bounds.minY());
        const Rect interior =
            Rect(left, bottom, std::floor(bounds.maxX()) - left, std::floor(bounds.maxY()) - bottom).intersected(visible);
        if (interior.isNull() || interior.isEmpty())
            return false;
        context.saveGState();
        context.concat(piece.ctm.inverted());
        context.clipToRect(interior);
        context.concat(piece.ctm);
        drawContent(context, layer);
        context.restoreGState();
        // The rest of the visible pixels: the rows above and below the interior, and the columns beside it.
        const Rect strips[] = {
            Rect(visible.minX(), interior.maxY(), visible.width(), visible.maxY() - interior.maxY()),
            Rect(visible.minX(), visible.minY(), visible.width(), interior.minY() - visible.minY()),
            Rect(visible.minX(), interior.minY(), interior.minX() - visible.minX(), interior.height()),
            Rect(interior.maxX(), interior.minY(), visible.maxX() - interior.maxX(), interior.height()),
        };
        context.saveGState();
        context.concat(piece.ctm.inverted());
        for (const Rect& strip : strips) {
            if (strip.size.width >= 1 && strip.size.height >= 1)
                compositeOnWholePixels(context, strip, composePicture(piece, strip));
        }
        context.restoreGState();
        return true;
    }

    // The layer's picture over its whole device extent, from its cache when that still holds, otherwise made
    // and kept. False when the picture may not be kept (too large, or too much kept already).
    static bool keptPicture(const Piece& piece, Image& picture, Rect& box) {
        if (!g_pictureCacheEnabled.load())
            return false;
        const Layer& layer = piece.layer;
        std::vector<LayerDrawingState> state = subtreeDrawingState(layer);
        if (layer.m_renderCache) {
            if (const std::optional<Rect> placed = layer.m_renderCache->placedBox(state, piece.ctm)) {
                picture = layer.m_renderCache->picture;
                box = *placed;
                return true;
            }
            layer.m_renderCache.reset();
        }
        const Rect whole = piece.deviceExtent.insetBy(-2, -2).integral();
        if (whole.isNull() || !LayerRenderCache::mayKeep(whole.size.width * whole.size.height))
            return false;
        Image made = composePicture(piece, whole, true);
        if (made.isNull())
            return false;
        layer.m_renderCache = std::make_unique<LayerRenderCache>(std::move(state), piece.ctm, whole, made);
        picture = std::move(made);
        box = whole;
        return true;
    }

    // The layer's content drawn into a bitmap of its own, laid over its shadow (cast by that bitmap or by the
    // shadow path) in a second bitmap covering `box` of device pixels; `whole` when the box is the layer's whole
    // extent.
    static Image composePicture(const Piece& piece, const Rect& box, bool whole = false) {
        const Layer& layer = piece.layer;
        const bool contentShadow = piece.shadow && !layer.m_shadowPath;
        // What can throw a shadow into the box (a blur reaches 1.5 times its radius).
        const double reach = std::ceil(1.5 * piece.blur) + 2;
        const Rect shadowSourceArea =
            box.offsetBy(-piece.offset.width, -piece.offset.height).insetBy(-reach, -reach);
        Rect contentBox =
            piece.deviceExtent.intersected(contentShadow ? box.united(shadowSourceArea) : box).integral();
        // A content that casts its shadow gets a transparent border as wide as the blur spreads, so that its
        // shadow is made whole from its own pixels (and kept: castShadowOf).
        if (contentShadow && !contentBox.isNull()) {
            const int spread = shadowSpread(piece.blur);
            contentBox = contentBox.insetBy(-spread, -spread);
        }
        const Image content = drawOffscreen(contentBox, [&](BitmapContext& offscreen) {
            offscreen.concat(piece.ctm);
            if (layer.m_masksToBounds)
                offscreen.clipToRect(layer.m_bounds);
            drawContent(offscreen, layer);
        });

        return drawOffscreen(box, [&](BitmapContext& offscreen) {
            offscreen.setInterpolationQuality(InterpolationQuality::None);
            if (piece.shadow && piece.shadowRectangle)
                drawRectangleShadow(offscreen, piece, box);
            else if (piece.shadow && layer.m_shadowPath)
                drawPathShadow(offscreen, layer, piece.ctm, shadowSourceArea, piece.offset, piece.blur);
            if (contentShadow && !content.isNull()) {
                const Color color = shadowColor(layer);
                offscreen.setShadow(piece.offset, piece.blur, color);
                offscreen.drawImageWithCastShadow(contentBox, content, castShadowOf(piece, contentBox, content, color, whole));
                return;
            }
            offscreen.drawImage(contentBox, content);
        });
    }

    // The shadow `content` (drawn over `contentBox` of device pixels) casts, as castShadow makes it: taken from
    // the one kept with the layer when the content covers the same pixels as there (a sharper picture of an
    // opaque photo, a region of the view repainted at the same scale), otherwise blurred and kept.
    static Image castShadowOf(const Piece& piece, const Rect& contentBox, const Image& content, const Color& color,
                              bool whole) {
        const Layer& layer = piece.layer;
        const bool keep = g_pictureCacheEnabled.load();
        const QImage coverage = keep ? content.qimage().convertToFormat(QImage::Format_Alpha8) : QImage();
        const std::uint64_t digest = keep ? CastShadowMemo::digest(coverage) : 0;
        const CastShadowMemo* kept = layer.m_castShadow.get();
        if (keep && kept) {
            const Image shadow = kept->shadowFor(piece.ctm, contentBox, coverage, digest, piece.blur, color);
            if (!shadow.isNull())
                return shadow;
        }
        Image shadow = castShadow(content, piece.blur, color);
        countShadowBlur();
        if (!keep || shadow.isNull())
            return shadow;
        // A shadow of a part does not replace one kept for more of the layer at the same scale.
        const double pixels = double(content.width()) * content.height();
        const bool sameScale = kept && kept->ctm.a == piece.ctm.a && kept->ctm.b == piece.ctm.b &&
                               kept->ctm.c == piece.ctm.c && kept->ctm.d == piece.ctm.d;
        if (!whole && sameScale && pixels < double(kept->shadow.width()) * kept->shadow.height())
            return shadow;
        layer.m_castShadow.reset();
        // The whole layer's shadow is found again by its digest; a part's keeps its coverage to be cut from.
        QImage keptCoverage = whole ? QImage() : coverage;
        if (CastShadowMemo::mayKeep(pixels * (whole ? 4 : 5)))
            layer.m_castShadow = std::make_unique<CastShadowMemo>(piece.ctm, contentBox, digest, std::move(keptCoverage),
                                                                  piece.blur, color, shadow);
        return shadow;
    }

    // The shadow of a rectangular shadow path over the pixels of `area`, into a context whose user space is
    // device pixels.
    static void drawRectangleShadow(BitmapContext& context, const Piece& piece, const Rect& area) {
        const Rect& rect = *piece.shadowRectangle;
        const double reach = shadowSpread(piece.blur) + 1;
        const Rect shadowArea = rect.offsetBy(std::round(piece.offset.width), std::round(piece.offset.height))
                                    .insetBy(-reach, -reach)
                                    .intersected(area)
                                    .integral();
        if (shadowArea.isEmpty())
            return;
        const Image shadow = rectangleShadow(rect, piece.offset, piece.blur, shadowColor(piece.layer), shadowArea);
        context.saveGState();
        context.setInterpolationQuality(InterpolationQuality::None);
        context.drawImage(shadowArea, shadow);
        context.restoreGState();
    }

    // The shadow of the shadow path alone: the path's silhouette is drawn far to the left of the visible
    // pixels and its shadow is thrown back by the same whole number of pixels, so only the shadow lands where
    // it shows, where it would have fallen.
    static void drawPathShadow(BitmapContext& offscreen, const Layer& layer, const AffineTransform& ctm,
                               const Rect& sourceArea, const Size& offset, double blur) {
        const Path& path = *layer.m_shadowPath;
        if (path.isEmpty())
            return;
        const Rect box = ctm.apply(path.controlPointBoundingBox()).intersected(sourceArea).integral();
        const Image silhouette = drawOffscreen(box, [&](BitmapContext& shape) {
            shape.concat(ctm);
            shape.addPath(path);
            shape.setFillColor(Color::srgb(0, 0, 0, 1));
            shape.fillPath();
        });
        if (silhouette.isNull())
            return;
        const double shift = std::ceil(std::max(box.maxX(), 0.0) + 2 * blur + 16);
        offscreen.saveGState();
        offscreen.setShadow(Size(offset.width + shift, offset.height), blur, shadowColor(layer));
        offscreen.drawImage(box.offsetBy(-shift, 0), silhouette);
        offscreen.restoreGState();
        countShadowBlur();
    }

    // A bitmap in the screen's format covering `box` of device pixels (whole numbers, y up), drawn by `draw` with the user space set
    // to device pixels; null when the box is empty or too large.
    template <typename Draw>
    static Image drawOffscreen(const Rect& box, const Draw& draw) {
        // Also refuses boxes made of non-finite numbers from degenerate geometry.
        const double width = box.size.width, height = box.size.height;
        if (!(width >= 1 && height >= 1 && width <= 1e9 && height <= 1e9) || !std::isfinite(box.origin.x) ||
            !std::isfinite(box.origin.y))
            return Image();
        BitmapContext offscreen{int(width), int(height), BitmapContext::Kind::Native};
        if (!offscreen.isValid())
            return Image();
        offscreen.translate(-box.origin.x, -box.origin.y);
        draw(offscreen);
        return offscreen.makeImage();
    }

    // Background, contents and visible sublayers: the pieces whose overlaps group opacity must hide.
    static int partCount(const Layer& layer) {
        int count = 0;
        if (!layer.m_backgroundColor.isNull() && layer.m_backgroundColor.alpha() > 0)
            ++count;
        if (!layer.m_contents.isNull())
            ++count;
        for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers) {
            if (!sublayer->m_hidden && sublayer->m_opacity > 0)
                ++count;
        }
        return count;
    }

    static void drawContent(BitmapContext& context, const Layer& layer) {
        if (t_pictureWants) {
            // The first walk only looks for the layers drawn as one piece.
            for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers)
                draw(context, *sublayer, true);
            return;
        }
        const Color& background = layer.m_backgroundColor;
        if (!background.isNull() && background.alpha() > 0) {
            context.setFillColor(background);
            context.fillRect(layer.m_bounds);
        }
        if (layer.m_contentsFromDisplay) {
            // Displayed contents keep their pixel grid (their size is the bounds rounded up to whole pixels);
            // only their painted part is drawn.
            if (!layer.m_paintedContents.isNull())
                context.drawImage(layer.paintedArea(), layer.m_paintedContents);
        } else if (!layer.m_contents.isNull()) {
            // Contents set from outside fill the bounds.
            context.drawImage(layer.m_bounds, layer.m_contents);
        }
        for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers)
            draw(context, *sublayer, true);
    }

    // The shadow colour with the shadow opacity folded into its alpha.
    static Color shadowColor(const Layer& layer) {
        Color color = layer.m_shadowColor.convertedTo(ColorSpace::SRGB);
        return Color::srgb(color.red(), color.green(), color.blue(), color.alpha() * layer.m_shadowOpacity);
    }

    static void countShadowBlur() {
        ++g_shadowBlurs;
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            ++g_mainThreadShadowBlurs;
    }

    // Scale of the current transform's linear part, for lengths that must follow it.
    static double lengthScale(const AffineTransform& t) { return std::sqrt(std::fabs(t.a * t.d - t.b * t.c)); }
};

thread_local LayerRenderer::PictureWants* LayerRenderer::t_pictureWants = nullptr;

void LayerRenderer::wantPicture(const Piece& piece, const Rect& visible) {
    // A picture kept from an earlier drawing is taken at once; the others are made together afterwards.
    PlacedPicture kept;
    if (keptPictureHolds(piece, kept.picture, kept.box))
        t_pictureWants->made->emplace(&piece.layer, std::move(kept));
    else
        t_pictureWants->wanted.push_back({piece, visible});
}

void LayerRenderer::makePicturesAhead(BitmapContext& context, const Layer& root,
                                      const std::unordered_map<const Layer*, Rect>& extents,
                                      std::unordered_map<const Layer*, PlacedPicture>& made) {
    PictureWants wants;
    wants.made = &made;
    t_pictureWants = &wants;
    draw(context, root, false);
    t_pictureWants = nullptr;
    const std::vector<WantedPicture>& wanted = wants.wanted;
    if (wanted.empty())
        return;
    // Each picture is made by one thread, which alone touches the layer's kept picture and shadow (and those
    // of its subtree): the pieces noted are never inside one another, as the first walk stops at each.
    std::vector<PlacedPicture> pictures(wanted.size());
    runLayerJobs(int(wanted.size()), layerJobThreads(), [&](int index) {
        const auto* outer = std::exchange(t_renderedExtents, &extents);
        pictures[std::size_t(index)] = pictureOf(wanted[std::size_t(index)].piece, wanted[std::size_t(index)].visible);
        t_renderedExtents = outer;
    });
    for (std::size_t i = 0; i < wanted.size(); ++i)
        made.emplace(&wanted[i].piece.layer, std::move(pictures[i]));
}

std::uint64_t renderedShadowBlurCount() {
    return g_shadowBlurs.load();
}

std::uint64_t mainThreadShadowBlurCount() {
    return g_mainThreadShadowBlurs.load();
}

void setLayerPictureCacheEnabled(bool enabled) {
    g_pictureCacheEnabled = enabled;
}

void Layer::renderInContext(BitmapContext& context) {
    prepareForRendering(context.clipBoundingBox());
    LayerRenderer::drawTree(context, *this);
}

Image renderLayerTree(Layer& root, double scale) {
    const Rect bounds = root.bounds();
    if (!(scale > 0) || !std::isfinite(scale))
        return Image();
    const double width = std::ceil(bounds.size.width * scale);
    const double height = std::ceil(bounds.size.height * scale);
    if (!(width >= 1 && height >= 1 && width <= 1e9 && height <= 1e9))
        return Image();
    BitmapContext context{int(width), int(height)};
    if (!context.isValid())
        return Image();
    context.scale(scale, scale);
    context.translate(-bounds.origin.x, -bounds.origin.y);
    root.renderInContext(context);
    return context.makeImage().withPointSize(bounds.size);
}

}  // namespace kx
