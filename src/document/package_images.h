// The objects of a page whose image paths a package keeps or finds again: every photo field and every fill,
// shown or not. The reading of a package and its save walk the same lists, so that an image one of them
// knows is never unknown to the other.
#pragma once

#include <vector>

class KXBackground;
class KXCanvas;
class KXPhoto;

// Every fill of a page: the page's own, each object's (inside groups too, switched off or not) and each
// text's own fill, in stacking order.
std::vector<KXBackground*> fillsOfPage(KXCanvas& page);
// Every photo field of a page, those inside groups included, in stacking order.
std::vector<KXPhoto*> photosOfPage(KXCanvas& page);
