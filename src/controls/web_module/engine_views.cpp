// The module "kollage_web": web views of Qt WebEngine, for the web views in controls/.
#include "controls/web_engine_views.h"

#include <QWebEngineCookieStore>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

// Marks each link a person clicks in the page, in any frame, to open in a new window: the page then asks for
// one, and the web engine says whether a person's click or key asked (a page's own script cannot pass for
// one). A link to a place in the same page is left alone. It runs in a world of its own, which the page's
// scripts cannot reach.
const char* const kLinkTargetScript = R"(
document.addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (!link || !/^https?:/i.test(link.href))
        return;
    if (link.hash && link.href.split('#')[0] === location.href.split('#')[0])
        return;
    link.target = '_blank';
}, true);
)";

// A page that asks its owner before its main frame goes anywhere.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, std::function<bool(const QUrl&)> allowNavigation, QObject* parent)
        : QWebEnginePage(profile, parent), m_allowNavigation(std::move(allowNavigation)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && m_allowNavigation && !m_allowNavigation(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    std::function<bool(const QUrl&)> m_allowNavigation;
};

class View : public QWebEngineView {
public:
    View(QWidget* parent, bool privateProfile, KXWebViewHandlers handlers) : QWebEngineView(parent) {
        // An unnamed profile is off the record: cookies and caches live in memory only.
        QWebEngineProfile* profile = privateProfile ? new QWebEngineProfile(this) : QWebEngineProfile::defaultProfile();
        m_page = new Page(profile, std::move(handlers.allowNavigation), this);
        m_newWindowRequested = std::move(handlers.newWindowRequested);
        setPage(m_page);
        if (handlers.urlChanged)
            connect(this, &QWebEngineView::urlChanged, this, std::move(handlers.urlChanged));
        if (handlers.loadFinished)
            connect(this, &QWebEngineView::loadFinished, this, std::move(handlers.loadFinished));
    }
    // The page must go before the profile it uses, which is another child of the view.
    ~View() override { delete m_page; }

    void openLinksAsNewWindows() {
        QWebEngineScript links;
        links.setName(QStringLiteral("kollage-link-targets"));
        links.setInjectionPoint(QWebEngineScript::DocumentCreation);
        links.setWorldId(QWebEngineScript::ApplicationWorld);
        links.setRunsOnSubFrames(true);
        links.setSourceCode(QString::fromLatin1(kLinkTargetScript));
        m_page->scripts().insert(links);
        // The request is left unanswered, so no window is ever made.
        connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (m_newWindowRequested)
                m_newWindowRequested(request.requestedUrl(), request.isUserInitiated());
        });
    }

private:
    Page* m_page;
    std::function<void(const QUrl&, bool)> m_newWindowRequested;
};

QWidget* createView(QWidget* parent, bool privateProfile, KXWebViewHandlers handlers) {
    return new View(parent, privateProfile, std::move(handlers));
}

void load(QWidget* view, const QUrl& url) {
    static_cast<View*>(view)->load(url);
}

QUrl url(const QWidget* view) {
    return static_cast<const View*>(view)->url();
}

void deleteAllCookies(QWidget* view) {
    static_cast<View*>(view)->page()->profile()->cookieStore()->deleteAllCookies();
}

void openLinksAsNewWindows(QWidget* view) {
    static_cast<View*>(view)->openLinksAsNewWindows();
}

void runJavaScript(QWidget* view, const QString& script, std::function<void(const QVariant&)> done) {
    QWebEnginePage* page = static_cast<View*>(view)->page();
    if (done)
        page->runJavaScript(script, QWebEngineScript::MainWorld, done);
    else
        page->runJavaScript(script, QWebEngineScript::MainWorld);
}

constexpr KXWebEngineViews kViews{KXWebEngineViews::kVersion, createView, load, url, deleteAllCookies,
                                  openLinksAsNewWindows, runJavaScript};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXWebEngineViews* kxWebEngineViews() {
    return &kViews;
}
