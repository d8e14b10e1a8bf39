#include "controls/web_view.h"

#include "controls/web_engine_views.h"
#include "images/program_modules.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>

// Qt's shared OpenGL context, which Qt's own modules set; declared in no public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

// The browser engine draws through an OpenGL context shared with the application's, and looks for it as its
// libraries load; without one it never shows a page. Qt makes that context at start-up when asked before the
// application object exists, which would load OpenGL (and its software renderer) at every launch for views
// that most launches never show: it is made here, just before the engine loads, instead. Where no OpenGL
// context can be made (the offscreen platform) the engine draws without one.
void shareOpenGLContextWithTheEngine() {
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

const KXWebEngineViews* engineViews() {
    static const KXWebEngineViews* const views = programModuleTable<KXWebEngineViews>(
        "web", kWebEngineViewsSymbol, "web pages cannot be shown", shareOpenGLContextWithTheEngine);
    return views;
}

}  // namespace

KXWebView::KXWebView(QWidget* parent) : QWidget(parent) {}

// The engine's view goes first, while this one can still pass on what it says.
KXWebView::~KXWebView() {
    delete m_view;
}

KXWebView* KXWebView::create(QWidget* parent, bool privateProfile) {
    const KXWebEngineViews* views = engineViews();
    if (!views)
        return nullptr;
    auto* view = new KXWebView(parent);
    const QPointer<KXWebView> self(view);
    KXWebViewHandlers handlers;
    handlers.urlChanged = [self](const QUrl& url) {
        if (self)
            emit self->urlChanged(url);
    };
    handlers.loadFinished = [self](bool ok) {
        if (self)
            emit self->loadFinished(ok);
    };
    handlers.allowNavigation = [self](const QUrl& url) {
        return !self || !self->m_allowNavigation || self->m_allowNavigation(url);
    };
    handlers.newWindowRequested = [self](const QUrl& url, bool byPerson) {
        if (self && self->m_newWindowHandler)
            self->m_newWindowHandler(url, byPerson);
    };
    view->m_view = views->createView(view, privateProfile, std::move(handlers));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view->m_view);
    return view;
}

void KXWebView::load(const QUrl& url) {
    engineViews()->load(m_view, url);
}

QUrl KXWebView::url() const {
    return engineViews()->url(m_view);
}

void KXWebView::deleteAllCookies() {
    engineViews()->deleteAllCookies(m_view);
}

void KXWebView::setNewWindowHandler(std::function<void(const QUrl&, bool byPerson)> handler) {
    const bool first = !m_newWindowHandler;
    m_newWindowHandler = std::move(handler);
    if (first && m_newWindowHandler)
        engineViews()->openLinksAsNewWindows(m_view);
}

void KXWebView::runJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
    engineViews()->runJavaScript(m_view, script, std::move(done));
}
