/*
 * Gathers the fills and photo fields of a page by walking its graphs recursively. addFillsOfGraph
 * adds a graph's own background, then the background of a shape's advanced text, then descends
 * into child graphs. So each parent comes before its children, in the order graphs() yields them.
 * Photos come from photosOfGraph for each top-level graph.
 */
#include "document/package_images.h"

#include "document/project_files.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"

namespace {

void addFillsOfGraph(KXGraph& graph, std::vector<KXBackground*>& fills) {
    if (KXBackground* own = graph.background())
        fills.push_back(own);
    if (const auto* shape = dynamic_cast<const KXShape*>(&graph))
        if (const auto* text = dynamic_cast<const KXAdvancedText*>(shape->text()); text && text->background())
            fills.push_back(text->background());
    for (const auto& child : graph.graphs())
        addFillsOfGraph(*child, fills);
}

}  // namespace

std::vector<KXBackground*> fillsOfPage(KXCanvas& page) {
    std::vector<KXBackground*> fills;
    if (page.background())
        fills.push_back(page.background());
    for (const auto& graph : page.graphs())
        addFillsOfGraph(*graph, fills);
    return fills;
}

std::vector<KXPhoto*> photosOfPage(KXCanvas& page) {
    std::vector<KXPhoto*> photos;
    for (const auto& graph : page.graphs())
        for (KXPhoto* photo : photosOfGraph(graph.get()))
            photos.push_back(photo);
    return photos;
}
