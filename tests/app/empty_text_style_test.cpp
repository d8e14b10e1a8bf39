// The style a person gives an empty text box in the document window (through the text inspector's controls
// or the Format menu, before or after deleting its words) is what it shows and what the words typed into
// it take after every road the project takes: saved, opened, saved and opened again; autosaved; kept by the
// answer to the question on closing; copied and pasted, duplicated, deleted and undone, on a duplicated
// page. Choosing it is an undo step the document counts. A project saved before texts kept such a style
// opens as it always did.
#include "app/main_window.h"
#include "app_test_support.h"
#include "app/document_host.h"
#include "canvas/canvas_view.h"
#include "controls/color_well.h"
#include "controls/mouse_events.h"
#include "controls/segmented_control.h"
#include "inspectors/text_view_controller.h"
#include "model/canvas.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "support/document_questions.h"
#include "support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using kx::controls::KXSegmentedControl;
using kxtest::processEventsUntil;

const QString kLiberationFamily = QStringLiteral("Liberation Sans");
const QString kSerifFamily = QStringLiteral("DejaVu Serif");
const QColor kChosenColour(200, 40, 30);

// Clicks a segment as a person does: press and release over it.
void pressSegment(KXSegmentedControl* control, int segment) {
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += control->width(i);
    kxtest::click(control, QPointF(x + control->width(segment) / 2, control->height() / 2.0));
}

void pickFromPopUp(QComboBox* box, const QString& title) {
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// What a person sets with one control, what the attributes then hold and what the inspector shows.
struct EmptyTextSetting {
    const char* name;
    std::function<void(KXMainWindow&, KXTextViewController&)> set;
    std::function<bool(const kx::TextAttributes&)> holds;
    std::function<bool(KXTextViewController&)> shows;
};

QAction* commandOf(const KXMainWindow& window, const char* name) {
    auto* action = window.findChild<QAction*>(QLatin1String(name));
    EXPECT_TRUE(action) << name;
    return action;
}

bool isChosenColour(const std::optional<kx::Color>& colour) {
    return colour && colour->toQColor().toRgb() == kChosenColour;
}

// Every setting of the text inspector and the Format menu that an empty text takes into what is typed next.
const std::vector<EmptyTextSetting>& emptyTextSettings() {
    static const std::vector<EmptyTextSetting> table = {
        {"the family pop-up", [](KXMainWindow&, KXTextViewController& in) { pickFromPopUp(in.pubTextFamily(), kSerifFamily); },
         [](const kx::TextAttributes& a) { return a.effectiveFont().family() == kSerifFamily; },
         [](KXTextViewController& in) { return in.pubTextFamily()->currentText() == kSerifFamily; }},
        {"the face pop-up",
         [](KXMainWindow&, KXTextViewController& in) {
             pickFromPopUp(in.pubTextFamily(), kLiberationFamily);
             pickFromPopUp(in.pubFontStyle(), QStringLiteral("Bold Italic"));
         },
         [](const kx::TextAttributes& a) {
             return a.effectiveFont().family() == kLiberationFamily && a.effectiveFont().style() == "Bold Italic";
         },
         [](KXTextViewController& in) { return in.pubFontStyle()->currentText() == QStringLiteral("Bold Italic"); }},
        {"the bold toggle",
         [](KXMainWindow&, KXTextViewController& in) {
             pickFromPopUp(in.pubTextFamily(), kLiberationFamily);
             pressSegment(in.segmentFontStyle(), KXTextViewController::StyleBold);
         },
         [](const kx::TextAttributes& a) { return a.effectiveFont().drawnFace().isBold(); },
         [](KXTextViewController& in) { return in.segmentFontStyle()->isSelected(KXTextViewController::StyleBold); }},
        {"the Format menu's Italic",
         [](KXMainWindow& window, KXTextViewController& in) {
             pickFromPopUp(in.pubTextFamily(), kLiberationFamily);
             commandOf(window, "Italic")->trigger();
         },
         [](const kx::TextAttributes& a) { return a.effectiveFont().drawnFace().isItalic(); },
         [](KXTextViewController& in) { return in.segmentFontStyle()->isSelected(KXTextViewController::StyleItalic); }},
        {"the underline toggle",
         [](KXMainWindow&, KXTextViewController& in) {
             pressSegment(in.segmentFontStyle(), KXTextViewController::StyleUnderline);
         },
         [](const kx::TextAttributes& a) { return a.underline.value_or(0) == kx::kUnderlineSingle; },
         [](KXTextViewController& in) {
             return in.segmentFontStyle()->isSelected(KXTextViewController::StyleUnderline);
         }},
        {"the Format menu's Underline", [](KXMainWindow& window, KXTextViewController&) { commandOf(window, "Underline")->trigger(); },
         [](const kx::TextAttributes& a) { return a.underline.value_or(0) == kx::kUnderlineSingle; },
         [](KXTextViewController& in) {
             return in.segmentFontStyle()->isSelected(KXTextViewController::StyleUnderline);
         }},
        {"the strikethrough toggle",
         [](KXMainWindow&, KXTextViewController& in) {
             pressSegment(in.segmentFontStyle(), KXTextViewController::StyleStrikethrough);
         },
         [](const kx::TextAttributes& a) { return a.strikethrough.value_or(0) == 1; },
         [](KXTextViewController& in) {
             return in.segmentFontStyle()->isSelected(KXTextViewController::StyleStrikethrough);
         }},
        {"the outline toggle",
         [](KXMainWindow&, KXTextViewController& in) {
             pressSegment(in.segmentFontStyle(), KXTextViewController::StyleOutline);
         },
         [](const kx::TextAttributes& a) { return a.strokeWidth.value_or(0) > 0; },
         [](KXTextViewController& in) { return in.segmentFontStyle()->isSelected(KXTextViewController::StyleOutline); }},
        {"the text colour well",
         [](KXMainWindow&, KXTextViewController& in) { in.cwTextColor1()->setColorAndClose(kChosenColour); },
         [](const kx::TextAttributes& a) { return isChosenColour(a.foregroundColor) && isChosenColour(a.strokeColor); },
         [](KXTextViewController& in) { return in.cwTextColor1()->color().toRgb() == kChosenColour; }},
        {"the alignment segments",
         [](KXMainWindow&, KXTextViewController& in) { pressSegment(in.segmentTextAlignment(), 1); },
         [](const kx::TextAttributes& a) { return a.effectiveParagraphStyle().alignment == kx::TextAlignment::Center; },
         [](KXTextViewController& in) { return in.segmentTextAlignment()->selectedSegment() == 1; }},
        {"the Format menu's Align Right", [](KXMainWindow& window, KXTextViewController&) { commandOf(window, "AlignRight")->trigger(); },
         [](const kx::TextAttributes& a) { return a.effectiveParagraphStyle().alignment == kx::TextAlignment::Right; },
         [](KXTextViewController& in) { return in.segmentTextAlignment()->selectedSegment() == 2; }},
        {"the Format menu's Align Justified",
         [](KXMainWindow& window, KXTextViewController&) { commandOf(window, "AlignJustified")->trigger(); },
         [](const kx::TextAttributes& a) {
             return a.effectiveParagraphStyle().alignment == kx::TextAlignment::Justified;
         },
         [](KXTextViewController& in) { return in.segmentTextAlignment()->selectedSegment() == 3; }},
    };
    return table;
}

const EmptyTextSetting& emptyTextSetting(const char* name) {
    for (const EmptyTextSetting& style : emptyTextSettings())
        if (std::string(style.name) == name)
            return style;
    ADD_FAILURE() << name;
    return emptyTextSettings().front();
}

class EmptyTextStyleTest : public ::testing::Test {
protected:
    kxtest::ProjectHostDouble pages{kxtest::greyPageRendering};
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        kxtest::useDocumentControllerIn(dir);
        kx::DocumentController::shared().setAutosavingDelay(300);
        answers.otherAlert = [this](const kx::Alert& alert) {
            alerts << alert.message + QStringLiteral(" / ") + alert.informative;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), alert.checkboxChecked};
        };
        answers.errorPresenter = [this](const QString& message, const QString& informative) {
            alerts << message + QStringLiteral(" / ") + informative;
        };
        answers.saveChangesQuestion = [this](const QString& name) {
            askedToSave << name;
            return kx::DocumentController::SaveChangesAnswer::Save;
        };
        sharedPasteboard()->clear();
    }
    void TearDown() override {
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
        sharedPasteboard()->clear();
        kxtest::closeDocumentsAndRestoreDefaults();
    }

    // A saved package of one 800 x 600 page without objects.
    QString onePageProject(const QString& name) {
        KXProject project;
        const KXSize size(800, 600, KXSizeUnitPixel, 72);
        project.canvasAtIndex(0)->setPageSize(&size);
        project.canvasAtIndex(0)->setMarginRect({0, 0, 800, 600});
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
        return path;
    }
    // Opens a package as the document controller opens files, in a window on the screen.
    KXMainWindow* open(const QString& path) {
        QString error;
        document = std::dynamic_pointer_cast<KXDocument>(
            kx::DocumentController::shared().openDocumentWithContentsOfURL(path, &error));
        EXPECT_TRUE(document) << error.toStdString();
        if (!document || !processEventsUntil([&] { return !document->windowControllers().empty(); }))
            return nullptr;
        auto* controller = dynamic_cast<KXDocumentWindowController*>(document->mainWC().get());
        KXMainWindow* window = controller ? controller->window() : nullptr;
        if (window) {
            window->resize(1280, 860);
            window->activateWindow();
            QApplication::processEvents();
        }
        return window;
    }
    // Saves through the window's Save item, as Ctrl+S does.
    void save(KXMainWindow& window) {
        commandOf(window, "Save")->trigger();
        EXPECT_TRUE(processEventsUntil([&] { return !document->isDocumentEdited(); }));
    }
    void close() {
        document->close();
        const std::weak_ptr<KXDocument> gone = document;
        document.reset();
        EXPECT_TRUE(processEventsUntil([&] { return gone.expired(); }));
    }
    static KXCanvas& page(const KXMainWindow& window) { return *window.project()->currentCanvas(); }
    // Selects an object as a click does; the text inspector shows it.
    static KXTextViewController& select(KXMainWindow& window, const std::shared_ptr<KXGraph>& graph) {
        window.preview()->setSelectedGraphs({graph});
        QApplication::processEvents();
        KXTextViewController* inspector = window.textInspector();
        EXPECT_TRUE(inspector && graph && inspector->text() == dynamic_cast<KXShape&>(*graph).text());
        return *inspector;
    }
    // A new text box from the Insert menu (selected, with its words), emptied through the words box before
    // or after the style is chosen.
    static std::shared_ptr<KXGraph> styledEmptyText(KXMainWindow& window, const EmptyTextSetting& style, bool emptiedFirst) {
        commandOf(window, "InsertText")->trigger();
        QApplication::processEvents();
        const std::shared_ptr<KXGraph> text = page(window).graphs().back();
        KXTextViewController& inspector = select(window, text);
        EXPECT_FALSE(inspector.textView()->toPlainText().isEmpty());
        if (emptiedFirst)
            inspector.textView()->clear();
        style.set(window, inspector);
        if (!emptiedFirst)
            inspector.textView()->clear();
        QApplication::processEvents();
        EXPECT_TRUE(inspector.text()->isEmpty());
        return text;
    }
    // The text shows the style in the inspector and the words typed into it take it.
    static void expectShownAndTyped(KXMainWindow& window, const std::shared_ptr<KXGraph>& graph, const EmptyTextSetting& style) {
        KXTextViewController& inspector = select(window, graph);
        ASSERT_TRUE(inspector.text()->isEmpty());
        EXPECT_TRUE(style.holds(inspector.text()->currentAttributes()));
        EXPECT_TRUE(style.shows(inspector));
        inspector.textView()->setPlainText(QStringLiteral("Typed later"));
        ASSERT_FALSE(inspector.text()->isEmpty());
        EXPECT_TRUE(style.holds(inspector.text()->textStorage().attributedString().attributesAt(0)));
    }

    QTemporaryDir dir;
    QStringList alerts;
    QStringList askedToSave;
    kxtest::DesktopDouble desktop;
    kxtest::DocumentQuestions answers{desktop};
    KXAppDocumentHost host{nullptr};
    std::shared_ptr<KXDocument> document;
};

// Each setting, chosen on an empty text and on one whose words are then deleted, comes back after a save, a
// reopen, a save and a reopen.
TEST_F(EmptyTextStyleTest, TheStyleChosenForAnEmptyTextComesBackAfterSavingAndOpeningTwice) {
    const QString package = onePageProject(QStringLiteral("Empty texts.vrtp3"));
    KXMainWindow* window = open(package);
    ASSERT_TRUE(window);
    for (const bool emptiedFirst : {true, false})
        for (const EmptyTextSetting& style : emptyTextSettings()) {
            SCOPED_TRACE(style.name);
            styledEmptyText(*window, style, emptiedFirst);
        }
    for (int round = 0; round < 2; ++round) {
        save(*window);
        close();
        window = open(package);
        ASSERT_TRUE(window);
    }
    const KXCanvas::GraphList texts = page(*window).graphs();
    ASSERT_EQ(texts.size(), 2 * emptyTextSettings().size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const EmptyTextSetting& style = emptyTextSettings()[i % emptyTextSettings().size()];
        SCOPED_TRACE(std::string(style.name) + (i < emptyTextSettings().size() ? ", chosen once empty" : ", words deleted then"));
        expectShownAndTyped(*window, texts[i], style);
    }
}

// Choosing the style of an empty text is a step of its own: undone and redone in the inspector, it makes the
// document edited, so that an autosave keeps it and closing asks to save it.
TEST_F(EmptyTextStyleTest, StylingAnEmptyTextIsAChangeThatAutosaveAndClosingKeep) {
    const QString package = onePageProject(QStringLiteral("Asked.vrtp3"));
    KXMainWindow* window = open(package);
    ASSERT_TRUE(window);
    commandOf(*window, "InsertText")->trigger();
    const std::shared_ptr<KXGraph> text = page(*window).graphs().back();
    select(*window, text).textView()->clear();
    save(*window);

    const EmptyTextSetting& colour = emptyTextSetting("the text colour well");
    colour.set(*window, select(*window, text));
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    commandOf(*window, "Undo")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(colour.holds(select(*window, text).text()->currentAttributes()));
    EXPECT_FALSE(colour.shows(*window->textInspector()));
    commandOf(*window, "Redo")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(colour.shows(*window->textInspector()));

    ASSERT_TRUE(document->autosave());
    const std::unique_ptr<KXProject> autosaved = KXProject::initWithPath(document->autosavedContentsFileURL());
    ASSERT_TRUE(autosaved);
    auto* kept = dynamic_cast<KXShape&>(*autosaved->canvasAtIndex(0)->graphs().back()).text();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(colour.holds(static_cast<KXAdvancedText*>(kept)->currentAttributes()));

    EXPECT_TRUE(window->close());
    EXPECT_EQ(askedToSave, QStringList{QStringLiteral("Asked")});
    ASSERT_TRUE(processEventsUntil([&] { return document->isClosed(); }));
    document.reset();
    window = open(package);
    ASSERT_TRUE(window);
    expectShownAndTyped(*window, page(*window).graphs().back(), colour);
}

// The copies a person makes in the window: copied and pasted (in the same window and in another project's),
// duplicated, deleted and brought back by undo, and on a duplicated page.
TEST_F(EmptyTextStyleTest, CopiesOfAnEmptyTextMadeInTheWindowKeepItsStyle) {
    KXMainWindow* window = open(onePageProject(QStringLiteral("Copies.vrtp3")));
    ASSERT_TRUE(window);
    const EmptyTextSetting& face = emptyTextSetting("the face pop-up");
    const std::shared_ptr<KXGraph> original = styledEmptyText(*window, face, true);
    struct Road {
        const char* name;
        // Makes the copy and answers the window and the object that shows it.
        std::function<std::pair<KXMainWindow*, std::shared_ptr<KXGraph>>()> copy;
    };
    const Road roads[] = {
        {"Copy, then Paste",
         [&] {
             select(*window, original);
             commandOf(*window, "Copy")->trigger();
             commandOf(*window, "Paste")->trigger();
             return std::pair{window, page(*window).graphs().back()};
         }},
        {"Duplicate",
         [&] {
             select(*window, original);
             commandOf(*window, "Duplicate")->trigger();
             return std::pair{window, page(*window).graphs().back()};
         }},
        {"Duplicate Page",
         [&] {
             commandOf(*window, "DuplicatePage")->trigger();
             QApplication::processEvents();
             EXPECT_EQ(window->project()->canvasCount(), 2);
             window->switchCanvasToIndex(1);
             return std::pair{window, window->project()->canvasAtIndex(1)->graphs().front()};
         }},
        {"Copy, then Paste into another project's window",
         [&] {
             window->switchCanvasToIndex(0);
             select(*window, original);
             commandOf(*window, "Copy")->trigger();
             const std::shared_ptr<KXDocument> first = document;
             KXMainWindow* second = open(onePageProject(QStringLiteral("Other.vrtp3")));
             document = first;
             if (!second)
                 return std::pair<KXMainWindow*, std::shared_ptr<KXGraph>>{nullptr, nullptr};
             commandOf(*second, "Paste")->trigger();
             return std::pair{second, page(*second).graphs().back()};
         }},
        // Last: the object brought back is the original itself, which then takes words.
        {"Delete, then Undo",
         [&] {
             select(*window, original);
             commandOf(*window, "Delete")->trigger();
             QApplication::processEvents();
             const KXCanvas::GraphList& graphs = page(*window).graphs();
             EXPECT_EQ(std::count(graphs.begin(), graphs.end(), original), 0);
             commandOf(*window, "Undo")->trigger();
             QApplication::processEvents();
             EXPECT_EQ(std::count(graphs.begin(), graphs.end(), original), 1);
             return std::pair{window, original};
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const auto [shown, copy] = road.copy();
        ASSERT_TRUE(shown && copy);
        expectShownAndTyped(*shown, copy, face);
    }
}

// A project saved before empty texts kept their style (its text was given a face and a colour, then saved)
// opens as it always did: its empty text has no style, so the words typed would take the defaults. A style
// chosen then is kept by the next save.
TEST_F(EmptyTextStyleTest, AProjectSavedBeforeOpensAsItDidAndKeepsAStyleChosenThen) {
    const QString package = dir.filePath(QStringLiteral("Saved before.vrtp3"));
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_FIXTURES_DIR "/empty_text_saved_before.vrtp3/info.xml"),
                            package + QStringLiteral("/info.xml")));
    QFile::setPermissions(package + QStringLiteral("/info.xml"), QFile::ReadOwner | QFile::WriteOwner);
    KXMainWindow* window = open(package);
    ASSERT_TRUE(window);
    ASSERT_EQ(page(*window).graphs().size(), 1u);
    const std::shared_ptr<KXGraph> text = page(*window).graphs().front();
    KXTextViewController& inspector = select(*window, text);
    ASSERT_TRUE(inspector.text()->isEmpty());
    EXPECT_EQ(inspector.text()->currentAttributes(), kx::TextAttributes());
    EXPECT_EQ(inspector.segmentTextAlignment()->selectedSegment(), 0);
    EXPECT_EQ(document->changeCount(), 0);

    const EmptyTextSetting& alignment = emptyTextSetting("the alignment segments");
    alignment.set(*window, inspector);
    save(*window);
    close();
    window = open(package);
    ASSERT_TRUE(window);
    expectShownAndTyped(*window, page(*window).graphs().front(), alignment);
}

}  // namespace
