// Every road that carries a page's objects through their archive keeps the style of an empty text for the
// words typed into it: the copy of an object and of a page, the page copy that export, printing and sharing
// render, the clipboard's data, and a project saved as a project, as a template and by an autosave, then read.
#include "project_test_support.h"

#include "document/graph_pasteboard.h"
#include "model/model_classes.h"
#include "model/text/advanced_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::ProjectTest;

// Runs one styled, empty text through each way a page's objects are copied or archived and checks
// the style on the far side.
class EmptyTextRoadsTest : public ProjectTest {
protected:
    // The text of the only object of a project's first page, read back from its package.
    static std::shared_ptr<KXGraph> readBack(const QString& path) {
        // Returns null when the package cannot be opened or its first page has no objects; the
        // EXPECT records the failure and lets the caller's ASSERT stop the road.
        QString error;
        const std::unique_ptr<KXProject> project = KXProject::initWithPath(path, &error);
        EXPECT_TRUE(project) << error.toStdString();
        if (!project || project->canvasAtIndex(0)->graphs().empty())
            return nullptr;
        return project->canvasAtIndex(0)->graphs().front();
    }
};

TEST_F(EmptyTextRoadsTest, EveryArchiveRoadKeepsTheStyleOfAnEmptyText) {
    // Starts from the defaults so every field left unset still takes part in the whole-value
    // comparisons below.
    kx::TextAttributes style = KXText::defaultAttributes();
    style.font = kx::Font::withFamily(QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 72);
    style.foregroundColor = kx::Color::srgb(0.8, 0.1, 0.2);
    style.strokeColor = style.foregroundColor;
    style.underline = kx::kUnderlineSingle;
    style.strokeWidth = 3;
    kx::ParagraphStyle paragraph;
    paragraph.alignment = kx::TextAlignment::Right;
    paragraph.lineSpacing = 6;
    style.paragraphStyle = paragraph;

    // Each road takes the project and the shape and returns that road's copy of the shape, or null
    // when the copy fails.
    struct Road {
        const char* name;
        std::function<std::shared_ptr<KXGraph>(KXProject&, const std::shared_ptr<KXGraph>&)> copy;
    };
    const Road roads[] = {
        {"a copy of the object", [](KXProject&, const std::shared_ptr<KXGraph>& text) { return text->copy(); }},
        {"a copy of the page",
         [](KXProject& project, const std::shared_ptr<KXGraph>&) {
             return project.canvasAtIndex(0)->copy()->graphs().front();
         }},
        {"the page copy that is exported, printed and shared",
         [](KXProject& project, const std::shared_ptr<KXGraph>&) {
             return project.canvasAtIndex(0)->outputCopy()->graphs().front();
         }},
        {"the clipboard",
         [](KXProject& project, const std::shared_ptr<KXGraph>& text) {
             // The shape is selected only around this call, so the clipboard data carries it and
             // the page is left unselected for later steps.
             text->setSelected(true);
             const QByteArray data = selectedGraphsAsDatas(*project.canvasAtIndex(0));
             text->setSelected(false);
             const std::optional<KXPasteboardGraphs> pasted = readGraphPasteboardData(data);
             // Exactly one object must come back from the clipboard; an empty result gives null
             // instead of reading past the end.
             EXPECT_TRUE(pasted && pasted->graphs.size() == 1);
             return pasted && !pasted->graphs.empty() ? pasted->graphs.front() : nullptr;
         }},
        {"a project package",
         [this](KXProject& project, const std::shared_ptr<KXGraph>&) {
             // The text is read from a freshly opened project, not from memory, so what is checked
             // is what the archive kept.
             EXPECT_TRUE(project.saveAsProjectToPath(at(QStringLiteral("Saved.vrtp3")), KXSaveOperationSave));
             return readBack(at(QStringLiteral("Saved.vrtp3")));
         }},
        {"a template",
         [this](KXProject& project, const std::shared_ptr<KXGraph>&) {
             EXPECT_TRUE(project.saveAsTemplateToPath(at(QStringLiteral("Saved.tpl"))));
             return readBack(at(QStringLiteral("Saved.tpl")));
         }},
        {"an autosave",
         [this](KXProject& project, const std::shared_ptr<KXGraph>&) {
             EXPECT_TRUE(project.saveAsProjectToPath(at(QStringLiteral("Autosaved.vrtp3")),
                                                     KXSaveOperationAutosaveElsewhere));
             return readBack(at(QStringLiteral("Autosaved.vrtp3")));
         }},
    };
    // A new project per road keeps one road's saves and edits out of the next; the trace names the
    // road in any failure.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        KXProject project;
        auto shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        project.canvasAtIndex(0)->addGraph(shape);
        shape->setRelativeRect({0.1, 0.1, 0.5, 0.2});
        // Safe downcast: the text was made as an advanced text two lines above.
        auto* text = static_cast<KXAdvancedText*>(shape->text());
        // As the text inspector styles an empty text.
        text->textViews().front()->setTypingAttributes(style);

        const std::shared_ptr<KXGraph> copy = road.copy(project, shape);
        // The reference dynamic_cast throws std::bad_cast if a road hands back something other
        // than a shape.
        auto* copied = copy ? dynamic_cast<KXShape&>(*copy).text() : nullptr;
        ASSERT_TRUE(copied);
        auto* words = dynamic_cast<KXAdvancedText*>(copied);
        // The copy must still be empty, so the style can live only in the typing attributes.
        ASSERT_TRUE(words && words->isEmpty());
        EXPECT_EQ(words->currentAttributes(), style);
        // Typing into the copy must apply that style to the new characters, checked at the first
        // one.
        words->setString(QStringLiteral("Typed"));
        EXPECT_EQ(words->textStorage().attributedString().attributesAt(0), style);
    }
}

}  // namespace
