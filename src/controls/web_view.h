// A web page shown inside one of the program's windows (the promotion, the Facebook sign-in). The browser
// engine is reached through the module "kollage_web" (web_engine_views.h), loaded when the first view is
// made, so that a launch that shows no web page maps none of it.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class KXWebView : public QWidget {
    Q_OBJECT
public:
    // A view with the engine's page inside; null, with a warning, when the browser engine cannot be loaded.
    // With a private profile the view's cookies and caches live in memory only and go with the view.
    static KXWebView* create(QWidget* parent, bool privateProfile = false);
    ~KXWebView() override;
    // Whether a server's redirect is followed (by default every one is): a redirect the function refuses
    // leaves the view on its page.
    void setRedirectPolicy(std::function<bool(const QUrl&)> follow) { m_followRedirect = std::move(follow); }

    void load(const QUrl& url);
    QUrl url() const;
    void deleteAllCookies();
    // The engine's view inside (tests read its properties, such as "title").
    QWidget* engineView() const { return m_view; }

signals:
    void urlChanged(const QUrl& url);
    void loadFinished(bool ok);

private:
    explicit KXWebView(QWidget* parent);

    QWidget* m_view = nullptr;
    std::function<bool(const QUrl&)> m_followRedirect;
};
