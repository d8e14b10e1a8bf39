// The picture of a layer drawn as one piece (a layer with a shadow, or a group of parts at an opacity below 1),
// kept with everything it was made from, so that a layer that was only moved is composited again without
// drawing its subtree or blurring its shadow anew.
//
// The picture covers the layer's whole visual extent in device pixels. It stays valid while the subtree looks
// the same (the state of every layer in it that drawing reads, contents by image identity), the transform's
// linear part is the same and the layer moved by whole device pixels: a move by a fraction of a pixel lands
// antialiased edges and resampled images differently, so it makes a new picture.
#pragma once

#include "platform/foundation/geometry.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace kx {

class Layer;

// What drawing reads of one layer of a subtree. The root's placement in its superlayer and its opacity are
// left out: the picture is placed by the transform and composited with the opacity.
struct LayerDrawingState {
    AffineTransform placement;
    Rect bounds;
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    Color background;
    bool contentsFromDisplay = false;
    std::int64_t contentsKey = 0;
    Rect contentsArea;
    Color shadowColor;
    double shadowOpacity = 0;
    Size shadowOffset;
    double shadowRadius = 0;
    std::optional<Path> shadowPath;
    std::size_t sublayerCount = 0;

    friend bool operator==(const LayerDrawingState&, const LayerDrawingState&) = default;
};

// The states of a layer and its subtree, depth first.
std::vector<LayerDrawingState> subtreeDrawingState(const Layer& layer);

struct LayerRenderCache {
    LayerRenderCache(std::vector<LayerDrawingState> subtree, const AffineTransform& ctm, const Rect& box,
                     Image picture);
    ~LayerRenderCache();
    LayerRenderCache(const LayerRenderCache&) = delete;
    LayerRenderCache& operator=(const LayerRenderCache&) = delete;

    // Where the picture lies for a layer of this subtree drawn with `ctm`; nothing when it must be made anew.
    std::optional<Rect> placedBox(const std::vector<LayerDrawingState>& subtree, const AffineTransform& ctm) const;

    // Whether a picture of `pixels` device pixels may be kept: one layer's picture is bounded, and so is the
    // memory of all kept pictures together.
    static bool mayKeep(double pixels);
    // Bytes held by all kept pictures.
    static std::int64_t keptBytes();

    std::vector<LayerDrawingState> subtree;
    AffineTransform ctm;
    Rect box;  // device pixels, y up
    Image picture;
};

// The shadow a layer's content cast at an earlier drawing, with what identifies the coverage (the alpha bytes)
// that cast it and where it lay in device pixels. The shadow depends on nothing else than that coverage, the
// blur and the colour: a drawing whose content covers the same pixels takes the shadow as it is, unblurred. An
// opaque photo whose picture is replaced by a sharper one covers the same pixels, so the repaint that shows the
// sharper picture blurs no shadow.
//
// A shadow made for the layer's whole extent is kept with a digest of its coverage and serves a drawing of the
// same box. One made for the part of a large layer that shows keeps its coverage bytes: a later drawing of a
// part of that (a repaint of a region of the view) takes the shadow's pixels there when the coverage there is
// the same. That content and shadow reach beyond the part drawn by more than the blur spreads, so the pixels
// taken are those a blur of the smaller content gives.
struct CastShadowMemo {
    CastShadowMemo(const AffineTransform& ctm, const Rect& box, std::uint64_t coverageDigest, QImage coverage,
                   double blur, const Color& color, Image shadow);
    ~CastShadowMemo();
    CastShadowMemo(const CastShadowMemo&) = delete;
    CastShadowMemo& operator=(const CastShadowMemo&) = delete;

    // The digest of a coverage (one byte a pixel): its size and bytes.
    static std::uint64_t digest(const QImage& coverage);

    // The shadow of a content of `coverage` (with `coverageDigest`) over `box` of device pixels drawn with
    // `ctm`, when this one holds it: same blur and colour, same scale, whole pixels apart, and the same box and
    // digest, or (with coverage bytes kept) `box` within the kept box and the same coverage there. Null
    // otherwise.
    Image shadowFor(const AffineTransform& ctm, const Rect& box, const QImage& coverage, std::uint64_t coverageDigest,
                    double blur, const Color& color) const;

    // Whether a shadow (with its coverage) of `bytes` may be kept: all kept shadows together are bounded.
    static bool mayKeep(double bytes);
    // Bytes held by all kept shadows and coverages.
    static std::int64_t keptBytes();

    AffineTransform ctm;
    Rect box;  // device pixels, y up
    std::uint64_t coverageDigest = 0;
    QImage coverage;  // one byte a pixel; null for a shadow of the whole layer
    double blur = 0;
    Color color;
    Image shadow;
};

}  // namespace kx
