// Shared set-up of the window tests.
#pragma once

#include "app/main_window.h"
#include "document/document.h"
#include "document/document_base.h"
#include "document/project.h"
#include "document/template_chooser.h"
#include "document/version_info.h"
#include "images/system_services.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "platform/gfx/image.h"
#include "support/desktop_double.h"
#include "support/project_host_double.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kxtest {

// A menu item's text as a person reads it: its mnemonic marker ('&' before the underlined letter) left out.
inline QString shownText(const QAction* action) {
    const QString text = action->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;  // "&&" reads as '&'; '&' before a letter marks it
        shown.append(text.at(i));
    }
    return shown;
}

// Readies a run of the application's documents in `folder`: the model's and the documents' classes known,
// the settings kept in the folder and given their defaults.
inline void startDocumentsIn(const QString& folder) {
    registerModelClasses();
    registerDocumentClasses();
    kx::UserDefaults::setStandardFilePath(QDir(folder).filePath(QStringLiteral("settings.conf")));
    KXDocument::registerDefaults();
}

// Saves a project of one page of `width` x `height` pixels at 72 dpi, its margins at the page's edges,
// dressed by `dress` before it is saved.
inline bool saveOnePageProject(const QString& path, double width, double height,
                               const std::function<void(KXCanvas&)>& dress, QString* error = nullptr) {
    KXProject project;
    project.removeAllCanvasLayers();
    auto canvas = std::make_shared<KXCanvas>();
    const KXSize size(width, height, KXSizeUnitPixel, 72);
    canvas->setPageSize(&size);
    canvas->setMarginRect({0, 0, width, height});
    project.createNewLayerWithCanvas(canvas);
    if (dress)
        dress(*canvas);
    return project.saveAsProjectToPath(path, KXSaveOperationSave, error);
}

// The window's File > Export item of that kind (its data), or null.
inline QAction* exportMenuItem(const KXMainWindow& window, int type) {
    auto* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("ExportMenu"));
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toInt() == type)
            return action;
    return nullptr;
}

// A page rendering for the project's preview files that costs nothing: a flat grey image of the size asked.
inline kx::Image greyPageRendering(KXCanvas&, const kx::Size& size) {
    QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGBA8888);
    image.fill(Qt::gray);
    return kx::Image(image);
}

// Each component of the rectangle within `tolerance` of the expected one.
inline void expectRectNear(const kx::Rect& actual, const kx::Rect& expected, double tolerance) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// A project package of two 800 x 600 pages written by the program itself, the first page showing the photos;
// `setUp`, when given, sets up each page (with its index) before it joins the project.
inline bool writeTwoPagePackage(const QString& path, const QStringList& photos = {},
                                const std::function<void(KXCanvas&, int)>& setUp = {}, QString* error = nullptr) {
    KXProject project;
    project.removeAllCanvasLayers();
    for (int i = 0; i < 2; ++i) {
        auto canvas = std::make_shared<KXCanvas>();
        const KXSize size(800, 600, KXSizeUnitPixel, 72);
        canvas->setPageSize(&size);
        canvas->setMarginRect({0, 0, 800, 600});
        if (setUp)
            setUp(*canvas, i);
        project.createNewLayerWithCanvas(canvas);
    }
    for (const QString& photo : photos) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        project.canvasAtIndex(0)->addGraph(shape);
        shape->setRelativeRect({0.1, 0.1, 0.3, 0.3});
        shape->photo()->setImagePath(photo);
    }
    return project.saveAsProjectToPath(path, KXSaveOperationSave, error);
}

// Tests of document windows: the model's classes registered, flat page renderings, alerts collected as
// "message / details" (the reason under Show Details) instead of shown, an empty clipboard before and after, and a temporary folder.
class WindowTest : public ::testing::Test {
protected:
    DesktopDouble desktop;
    ProjectHostDouble pages{greyPageRendering};
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        desktop.answerAlert = [this](const kx::Alert& alert) {
            alerts << alert.message + QStringLiteral(" / ") + alert.details;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), alert.checkboxChecked};
        };
        sharedPasteboard()->clear();
    }
    void TearDown() override {
        sharedPasteboard()->clear();
    }

    // A shown window on a new, empty document whose page records each step on its own (no event grouping).
    std::unique_ptr<KXMainWindow> openWindow() {
        documents.push_back(std::make_shared<KXDocument>());
        auto window = std::make_unique<KXMainWindow>();
        window->initWindowWidthDocument(documents.back().get());
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        page(*window)->undoManager().setGroupsByEvent(false);
        return window;
    }
    static KXCanvas* page(const KXMainWindow& window) { return window.project()->currentCanvas(); }
    // One object of each kind added to the page as one step: a text, a calendar, a shape and an empty photo.
    static void addOneObjectOfEachKind(KXMainWindow& window) {
        KXCanvas* p = page(window);
        p->undoManager().beginUndoGrouping();
        window.addTextAction();
        window.addCalendarAction();
        window.chooseShapeAtIndex(3);
        auto photo = std::make_shared<KXShape>();
        photo->setText(nullptr);
        p->addGraph(photo);
        p->undoManager().endUndoGrouping();
    }

    QTemporaryDir dir;
    QStringList alerts;
    std::vector<std::shared_ptr<KXDocument>> documents;
};

// A document host that makes the template choosers a test gives, and no windows; installed for its lifetime.
class ChooserHost final : public KXDocumentHost {
public:
    using Factory = std::function<std::unique_ptr<KXTemplateChooser>()>;
    explicit ChooserHost(Factory factory = {}) : m_factory(std::move(factory)) {}
    std::shared_ptr<KXMainWindowController> makeMainWindowController() override { return nullptr; }
    std::unique_ptr<KXTemplateChooser> makeTemplateChooser() override { return m_factory ? m_factory() : nullptr; }
    void setFactory(Factory factory) { m_factory = std::move(factory); }

private:
    Factory m_factory;
    KXDocumentHostScope m_scope{*this};
};

// The application's resources as shipped, but for an Info.plist with the changes given (a nil value takes the
// key away): every other entry of the resources folder is linked into a folder of the test's, made the main
// bundle while the object lives.
class ShippedResourcesWith {
public:
    explicit ShippedResourcesWith(const kx::ValueDictionary& changes) {
        const QDir shipped(kx::Bundle::main().resourcePath());
        for (const QString& entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != QLatin1String("Info.plist"))
                QFile::link(shipped.filePath(entry), m_dir.filePath(entry));
        kx::ValueDictionary info = kx::Bundle::main().infoDictionary();
        for (const auto& [key, value] : changes) {
            if (value.isNil())
                info.erase(key);
            else
                info[key] = value;
        }
        QFile plist(m_dir.filePath(QStringLiteral("Info.plist")));
        if (plist.open(QIODevice::WriteOnly))
            plist.write(kx::writePropertyList(kx::Value(info), kx::PropertyListFormat::Xml));
        plist.close();
        kx::Bundle::setMainResourcePath(m_dir.path());
    }
    ~ShippedResourcesWith() { kx::Bundle::setMainResourcePath({}); }
    ShippedResourcesWith(const ShippedResourcesWith&) = delete;
    ShippedResourcesWith& operator=(const ShippedResourcesWith&) = delete;

private:
    QTemporaryDir m_dir;
};

// What the window tests replace for their own time (closeDocumentsAndRestoreDefaults puts it back): the
// settings file, in the test's folder with the documents' defaults registered, and the document controller's
// factory, which makes project documents, and autosave folder, in the test's folder.
inline void useDocumentControllerIn(const QTemporaryDir& dir) {
    kx::UserDefaults::setStandardFilePath(dir.filePath(QStringLiteral("settings.conf")));
    KXDocument::registerDefaults();
    kx::DocumentController& controller = kx::DocumentController::shared();
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    controller.setAutosaveFolder(dir.filePath(QStringLiteral("Autosave")));
}

// Closes every open document and puts back what the window tests replace: the document controller's
// factory and folders and the settings file.
inline void closeDocumentsAndRestoreDefaults() {
    kx::DocumentController& controller = kx::DocumentController::shared();
    for (const auto& document : std::vector(controller.documents()))
        document->close();
    controller.setAutosavingDelay(0);
    controller.setAutosaveFolder({});
    controller.setDocumentFactory({});
    kx::UserDefaults::setStandardFilePath({});
}

}  // namespace kxtest
