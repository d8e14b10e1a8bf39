// The browser engine's side of the web views (see web_view.h), as a table of functions. Qt WebEngine and what
// it pulls in (Quick, Qml, WebChannel, Positioning, OpenGL) live in the module "kollage_web", loaded when the
// first web view is made. The module and the code that loads it are built together and share this header.
#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// What a view tells its owner.
struct KXWebViewHandlers {
    std::function<void(const QUrl&)> urlChanged;
    std::function<void(bool ok)> loadFinished;
    // Asked before the view follows a server's redirect; false keeps the view on its page.
    std::function<bool(const QUrl&)> followRedirect;
};

struct KXWebEngineViews {
    static constexpr int kVersion = 1;
    int version;
    // A new view, a child of `parent`. With a private profile its pages keep cookies and caches in memory only,
    // apart from every other view, and the profile goes with the view.
    QWidget* (*createView)(QWidget* parent, bool privateProfile, KXWebViewHandlers handlers);
    void (*load)(QWidget* view, const QUrl& url);
    QUrl (*url)(const QWidget* view);
    // Deletes every cookie of the view's profile.
    void (*deleteAllCookies)(QWidget* view);
};

// The symbol the module exports: its table.
inline constexpr char kWebEngineViewsSymbol[] = "kxWebEngineViews";
