/*
 * Walks the shared controller's recovered autosaves in order and asks one modal question per
 * document, acting on each answer before the next question. Only Discard removes an autosave. Open
 * and Not Now leave the autosave in place, so Not Now keeps it for the next start. The count of
 * documents actually reopened is returned.
 */
#include "app/recovered_documents.h"

#include "document/document_autosave.h"
#include "document/document_base.h"
#include "platform/foundation/bundle.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The name the document's window will show: its file's, or "Untitled".
QString nameOf(const kx::RecoveredAutosave& recovered) {
    // An empty fileURL marks a document that was never saved, so it is named Untitled. Otherwise
    // completeBaseName keeps inner dots: /x/Trip.v2.doc gives Trip.v2.
    return recovered.fileURL.isEmpty() ? kx::localized(QStringLiteral("Untitled")) : QFileInfo(recovered.fileURL).completeBaseName();
}

enum class Answer { Open, NotNow, Discard };

Answer askAboutRecoveredChanges(const QString& name) {
    const kx::Bundle& bundle = kx::Bundle::main();
    // No parent: at start the active window may be a loading window that goes while the question is open.
    QMessageBox box(QMessageBox::Warning, bundle.infoValue(QStringLiteral("CFBundleName")).toString(),
                    kx::localized(QStringLiteral("RecoveredChangesQuestion")).arg(name));
    box.setInformativeText(kx::localized(QStringLiteral("RecoveredChangesTip")));
    QPushButton* open = box.addButton(kx::localized(QStringLiteral("Open")), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(kx::localized(QStringLiteral("NotNow")), QMessageBox::RejectRole);
    QPushButton* discard = box.addButton(kx::localized(QStringLiteral("Discard")), QMessageBox::DestructiveRole);
    box.setDefaultButton(open);
    box.setEscapeButton(later);
    box.exec();
    // Any other outcome, such as Escape (mapped to the Not Now button) or closing the box, falls
    // through to Not Now.
    if (box.clickedButton() == static_cast<QAbstractButton*>(open))
        return Answer::Open;
    if (box.clickedButton() == static_cast<QAbstractButton*>(discard))
        return Answer::Discard;
    return Answer::NotNow;
}

}  // namespace

int offerRecoveredDocuments() {
    kx::DocumentController& controller = kx::DocumentController::shared();
    int opened = 0;
    for (const kx::RecoveredAutosave& recovered : controller.recoveredAutosaves()) {
        switch (askAboutRecoveredChanges(nameOf(recovered))) {
        case Answer::Open: {
            QString error;
            bool cancelled = false;
            // Neither a failed nor a cancelled reopen counts toward opened. A cancellation is not
            // reported, and in neither case is the autosave discarded.
            if (controller.reopenAutosave(recovered, &error, &cancelled))
                ++opened;
            else if (!cancelled)
                controller.presentError(kx::localized(QStringLiteral("RecoveredChangesQuestion")).arg(nameOf(recovered)), error);
            break;
        }
        case Answer::Discard:
            kx::discardRecoveredAutosave(recovered);
            break;
        case Answer::NotNow:
            break;
        }
    }
    return opened;
}
