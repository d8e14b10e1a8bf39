// The module "kollage_web": web views of Qt WebEngine, for the web views in controls/.
#include "controls/web_engine_views.h"

#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// A page that asks its owner before following a redirect.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, std::function<bool(const QUrl&)> followRedirect, QObject* parent)
        : QWebEnginePage(profile, parent), m_followRedirect(std::move(followRedirect)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeRedirect && m_followRedirect && !m_followRedirect(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    std::function<bool(const QUrl&)> m_followRedirect;
};

class View : public QWebEngineView {
public:
    View(QWidget* parent, bool privateProfile, KXWebViewHandlers handlers) : QWebEngineView(parent) {
        // An unnamed profile is off the record: cookies and caches live in memory only.
        QWebEngineProfile* profile = privateProfile ? new QWebEngineProfile(this) : QWebEngineProfile::defaultProfile();
        m_page = new Page(profile, std::move(handlers.followRedirect), this);
        setPage(m_page);
        if (handlers.urlChanged)
            connect(this, &QWebEngineView::urlChanged, this, std::move(handlers.urlChanged));
        if (handlers.loadFinished)
            connect(this, &QWebEngineView::loadFinished, this, std::move(handlers.loadFinished));
    }
    // The page must go before the profile it uses, which is another child of the view.
    ~View() override { delete m_page; }

private:
    Page* m_page;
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

constexpr KXWebEngineViews kViews{KXWebEngineViews::kVersion, createView, load, url, deleteAllCookies};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXWebEngineViews* kxWebEngineViews() {
    return &kViews;
}
