// Answers what the document controller asks through the desktop (tests/support/desktop_double.h) as a test
// says: it tells the controller's alerts apart by their buttons and hands each to the answer the test set,
// with the document name or owner the alert names. Without an answer a question takes its escape answer.
#pragma once

#include "document/document_base.h"
#include "document/project_lock.h"
#include "platform/foundation/bundle.h"
#include "support/desktop_double.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

namespace kxtest {

class DocumentQuestions {
public:
    // Asked with the name of the document the question names.
    using CloseQuestion = std::function<bool(const QString& name)>;
    using SaveChangesQuestion = std::function<kx::DocumentController::SaveChangesAnswer(const QString& name)>;
    using FileChangedQuestion = std::function<kx::DocumentController::FileChangedAnswer(const QString& name)>;
    // Asked with the name the question shows (the file's name without its extension) and the owner it names.
    using FileInUseQuestion =
        std::function<kx::DocumentController::FileInUseAnswer(const QString& name, const kx::ProjectLockOwner& owner)>;
    // Asked with the name the question shows and the reason it gives; true opens the file read-only.
    using ReadOnlyQuestion = std::function<bool(const QString& name, const QString& reason)>;
    // A failed Save, with the document's name and the reason; true chooses Save As.
    using SaveFailedQuestion = std::function<bool(const QString& name, const QString& reason)>;
    using ErrorPresenter = std::function<void(const QString& message, const QString& informative)>;
    using SavePanel = std::function<QString(const kx::FileChooser&)>;

    explicit DocumentQuestions(DesktopDouble& desktop) {
        desktop.answerAlert = [this](const kx::Alert& alert) { return answer(alert); };
        desktop.answerSave = [this](const kx::FileChooser& chooser) { return savePanel ? savePanel(chooser) : QString(); };
    }

    CloseQuestion closeQuestion;
    SaveChangesQuestion saveChangesQuestion;
    FileChangedQuestion fileChangedQuestion;
    FileInUseQuestion fileInUseQuestion;
    ReadOnlyQuestion readOnlyQuestion;
    // Without it, a failed Save is an error shown to the person (errorPresenter), answered OK.
    SaveFailedQuestion saveFailedQuestion;
    // An alert with no buttons but OK: an error shown to the person.
    ErrorPresenter errorPresenter;
    SavePanel savePanel;
    // Any other alert.
    std::function<kx::AlertAnswer(const kx::Alert&)> otherAlert;

    kx::AlertAnswer answer(const kx::Alert& alert) {
        kx::AlertAnswer reply;
        reply.button = kx::escapeButtonIndex(alert);
        reply.checkboxChecked = alert.checkboxChecked;
        const auto press = [&](const char* title) {
            if (const std::optional<int> index = buttonTitled(alert, text(title)))
                reply.button = *index;
            return reply;
        };
        using SaveChanges = kx::DocumentController::SaveChangesAnswer;
        using FileChanged = kx::DocumentController::FileChangedAnswer;
        using FileInUse = kx::DocumentController::FileInUseAnswer;
        if (alert.buttons.empty()) {
            if (errorPresenter)
                errorPresenter(alert.message, alert.informative);
            return reply;
        }
        if (alert.buttons.size() == 2 && buttonTitled(alert, text("Replace")) &&
            alert.message == text("CloseEditedDocument")) {
            if (!closeQuestion)
                return reply;
            return closeQuestion(alert.title) ? press("Replace") : press("Cancel");
        }
        if (buttonTitled(alert, text("DontSave"))) {
            if (!saveChangesQuestion)
                return reply;
            const SaveChanges choice = saveChangesQuestion(captured(text("SaveChangesQuestion"), alert.message).value(0));
            return press(choice == SaveChanges::Save ? "Save" : choice == SaveChanges::DontSave ? "DontSave" : "Cancel");
        }
        if (buttonTitled(alert, text("Save Anyway"))) {
            if (!fileChangedQuestion)
                return reply;
            const FileChanged choice = fileChangedQuestion(captured(text("FileChanged"), alert.message).value(0));
            return press(choice == FileChanged::SaveAnyway ? "Save Anyway"
                                                           : choice == FileChanged::SaveAs ? "SaveAs" : "Cancel");
        }
        if (buttonTitled(alert, text("Open Anyway"))) {
            if (!fileInUseQuestion)
                return reply;
            const FileInUse choice = fileInUseQuestion(captured(text("FileInUse"), alert.message).value(0), ownerAsked(alert));
            return press(choice == FileInUse::OpenReadOnly ? "Open Read-Only"
                                                           : choice == FileInUse::OpenAnyway ? "Open Anyway" : "Cancel");
        }
        if (buttonTitled(alert, text("Open Read-Only")) && alert.buttons.size() == 2) {
            if (!readOnlyQuestion)
                return reply;
            const bool open = readOnlyQuestion(captured(text("ReadOnlyProject"), alert.message).value(0), alert.informative);
            return press(open ? "Open Read-Only" : "Cancel");
        }
        if (buttonTitled(alert, text("SaveAs")) && buttonTitled(alert, text("OK")) &&
            !captured(text("SaveFailed"), alert.message).isEmpty()) {
            if (saveFailedQuestion)
                return press(saveFailedQuestion(captured(text("SaveFailed"), alert.message).value(0), alert.informative)
                                 ? "SaveAs"
                                 : "OK");
            if (errorPresenter)
                errorPresenter(alert.message, alert.informative);
            return press("OK");
        }
        return otherAlert ? otherAlert(alert) : reply;
    }

private:
    static QString text(const char* key) { return kx::Bundle::main().localizedString(QString::fromLatin1(key)); }
    static std::optional<int> buttonTitled(const kx::Alert& alert, const QString& title) {
        for (std::size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i].title == title)
                return int(i);
        return std::nullopt;
    }
    // The texts that stand for %1, %2... of the format in the text; empty when the text does not follow it.
    static QStringList captured(const QString& format, const QString& text) {
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        QString pattern;
        qsizetype last = 0;
        for (const QRegularExpressionMatch& part : placeholder.globalMatch(format)) {
            pattern += QRegularExpression::escape(format.mid(last, part.capturedStart() - last)) + QStringLiteral("(.*)");
            last = part.capturedEnd();
        }
        pattern += QRegularExpression::escape(format.mid(last));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text);
        QStringList parts;
        for (int i = 1; match.hasMatch() && i <= match.lastCapturedIndex(); ++i)
            parts << match.captured(i);
        return parts;
    }
    // The owner the file-in-use question names, read back from its informative text.
    static kx::ProjectLockOwner ownerAsked(const kx::Alert& alert) {
        const QStringList parts = captured(text("FileInUseTip"), alert.informative);
        kx::ProjectLockOwner owner;
        if (parts.size() == 3) {
            owner.user = parts[0] == QStringLiteral("?") ? QString() : parts[0];
            owner.host = parts[1] == QStringLiteral("?") ? QString() : parts[1];
            owner.pid = parts[2].toLongLong();
        }
        return owner;
    }
};

}  // namespace kxtest
