// The browser engine's side of the web views (see web_view.h), as a table of functions. Qt WebEngine and what
// it pulls in (Quick, Qml, WebChannel, Positioning, OpenGL) live in the module "kollage_web", loaded when the
// first web view is made. The module and the code that loads it are built together and share this header.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

// What a view tells its owner.
struct KXWebViewHandlers {
    std::function<void(const QUrl&)> urlChanged;
    std::function<void(bool ok)> loadFinished;
    // Asked for every navigation of the main frame (a link, a script, a redirect); false keeps the view where
    // it is.
    std::function<bool(const QUrl&)> allowNavigation;
    // A page's request for a new window, and whether a person's click or key made it. Only ever called once
    // openLinksAsNewWindows was called for the view; no window is ever made.
    std::function<void(const QUrl&, bool byPerson)> newWindowRequested;
};

struct KXWebEngineViews {
    static constexpr int kVersion = 2;
    int version;
    // A new view, a child of `parent`. With a private profile its pages keep cookies and caches in memory only,
    // apart from every other view, and the profile goes with the view.
    QWidget* (*createView)(QWidget* parent, bool privateProfile, KXWebViewHandlers handlers);
    void (*load)(QWidget* view, const QUrl& url);
    QUrl (*url)(const QWidget* view);
    // Deletes every cookie of the view's profile.
    void (*deleteAllCookies)(QWidget* view);
    // From now on a web link a person clicks, in any frame, asks for a new window instead of moving its frame,
    // and every request for a new window goes to the newWindowRequested handler.
    void (*openLinksAsNewWindows)(QWidget* view);
    // Runs a script in the page's own world; `done`, when given, receives its result.
    void (*runJavaScript)(QWidget* view, const QString& script, std::function<void(const QVariant&)> done);
};

// The symbol the module exports: its table.
inline constexpr char kWebEngineViewsSymbol[] = "kxWebEngineViews";
