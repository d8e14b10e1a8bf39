// A web page shown inside one of the program's windows (the promotion, the Facebook sign-in). The browser
// engine is reached through the module "kollage_web" (web_engine_views.h), loaded when the first view is
// made, so that a launch that shows no web page maps none of it.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class KXWebView : public QWidget {
    Q_OBJECT
public:
    // A view with the engine's page inside; null, with a warning, when the browser engine cannot be loaded.
    // With a private profile the view's cookies and caches live in memory only and go with the view.
    static KXWebView* create(QWidget* parent, bool privateProfile = false);
    ~KXWebView() override;
    // Asked for every navigation of the main frame (a link, a page's script, a server's redirect); one it
    // refuses leaves the view where it is. Without a policy every navigation is followed.
    void setNavigationPolicy(std::function<bool(const QUrl&)> allow) { m_allowNavigation = std::move(allow); }
    // Takes every request of the page for a new window, with whether a person's click or key made it; no
    // window is ever made. A web link a person clicks then asks for a new window instead of moving its frame,
    // so the handler sees it too.
    void setNewWindowHandler(std::function<void(const QUrl&, bool byPerson)> handler);
    // Runs a script in the page's own world; `done`, when given, receives its result later.
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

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
    std::function<bool(const QUrl&)> m_allowNavigation;
    std::function<void(const QUrl&, bool)> m_newWindowHandler;
};
