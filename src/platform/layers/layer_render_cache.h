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

// The shadow a layer's content cast when the layer was last drawn whole, with a digest of the coverage (the
// alpha bytes) that cast it and where it lay in device pixels. The shadow depends on nothing else than that
// coverage, the blur and the colour: a drawing whose content covers the same pixels takes the shadow as it is,
// unblurred. An opaque photo whose picture is replaced by a sharper one covers the same pixels, so the repaint
// that shows the sharper picture blurs no shadow.
struct CastShadowMemo {
    CastShadowMemo(const AffineTransform& ctm, const Rect& box, std::uint64_t coverageDigest, double blur,
                   const Color& color, Image shadow);
    ~CastShadowMemo();
    CastShadowMemo(const CastShadowMemo&) = delete;
    CastShadowMemo& operator=(const CastShadowMemo&) = delete;

    // The digest of a coverage (one byte a pixel): its size and bytes.
    static std::uint64_t digest(const QImage& coverage);

    // The shadow of a content whose coverage has `coverageDigest`, over `box` of device pixels drawn with `ctm`,
    // when this one holds it: same blur and colour, same scale, the same box whole pixels apart and the same
    // coverage. Null otherwise.
    Image shadowFor(const AffineTransform& ctm, const Rect& box, std::uint64_t coverageDigest, double blur,
                    const Color& color) const;

    // Whether a shadow of `pixels` pixels may be kept: all kept shadows together are bounded.
    static bool mayKeep(double pixels);
    // Bytes held by all kept shadows.
    static std::int64_t keptBytes();

    AffineTransform ctm;
    Rect box;  // device pixels, y up
    std::uint64_t coverageDigest = 0;
    double blur = 0;
    Color color;
    Image shadow;
};

}  // namespace kx
