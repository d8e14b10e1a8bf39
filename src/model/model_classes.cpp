/*
 * Registers each archivable model class with the shared class registry under its archived name,
 * once per process. Some classes are registered with a second name, and each such name is one
 * registered earlier in the same block. The page size classes are registered through their own
 * function, which runs on every call but registers only once.
 */
#include "model/model_classes.h"

#include "model/background.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/graph.h"
#include "model/group.h"
#include "model/page_size.h"
#include "model/path_point.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/shape_field.h"
#include "model/stroke.h"
#include "images/photo_filter.h"
#include "model/shapes/custom_shape.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"
#include "platform/gfx/bezier_path_coding.h"
#include "platform/text/text_storage.h"
#include "model/text/advanced_text.h"

#include <mutex>

// std::call_once means repeated calls, even from several threads, run the registration block only
// once.
void registerModelClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        kx::ClassRegistry& registry = kx::ClassRegistry::shared();
        // Bezier paths and text storage classes are registered by their own modules' helpers into
        // the same registry.
        kx::registerBezierPathClass(registry);
        registry.registerClass<KXStroke>(QStringLiteral("KXStroke"));
        registry.registerClass<KXShadow>(QStringLiteral("KXShadow"));
        registry.registerClass<KXShapeField>(QStringLiteral("KXShapeField"));
        registry.registerClass<KXPathPoint>(QStringLiteral("KXPathPoint"));
        registry.registerClass<KXBackground>(QStringLiteral("KXBackground"));
        registry.registerClass<KXGraph>(QStringLiteral("KXGraph"));
        registry.registerClass<KXCanvas>(QStringLiteral("KXCanvas"));
        registry.registerClass<KXCalendar>(QStringLiteral("KXCalendar"), QStringLiteral("KXGraph"));
        KXPhotoFilter::registerArchiveClasses();
        registry.registerClass<KXFrameMargin>(QStringLiteral("KXFrameMargin"));
        registry.registerClass<KXFrame>(QStringLiteral("KXFrame"));
        registry.registerClass<KXPhoto>(QStringLiteral("KXPhoto"), QStringLiteral("KXShapeField"));
        registry.registerClass<KXShape>(QStringLiteral("KXShape"), QStringLiteral("KXGraph"));
        registry.registerClass<KXGroup>(QStringLiteral("KXGroup"), QStringLiteral("KXGraph"));
        kx::registerTextClasses(registry);
        registry.registerClass<KXTextContainer>(QStringLiteral("KXTextContainer"));
        registry.registerClass<KXText>(QStringLiteral("KXText"), QStringLiteral("KXShapeField"));
        registry.registerClass<KXAdvancedText>(QStringLiteral("KXAdvancedText"), QStringLiteral("KXText"));
        registry.registerClass<KXSpecialShape>(QStringLiteral("KXSpecialShape"), QStringLiteral("KXShape"));
        registry.registerClass<KXSymbolShape>(QStringLiteral("KXSymbolShape"), QStringLiteral("KXShape"));
        registry.registerClass<KXCustomShape>(QStringLiteral("KXCustomShape"), QStringLiteral("KXShape"));
    });
    // This call sits outside the once block; registerPageSizeClasses has its own once flag.
    registerPageSizeClasses();
}
