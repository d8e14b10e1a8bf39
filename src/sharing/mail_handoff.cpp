/*
 * Builds a mail hand-off with a subject, a body and attachments, and passes its arguments to the
 * desktop hand-off table's sendMail. Attachments are filtered to readable regular files and given
 * as absolute paths. The caller hears of failure only through `failed`. It is queued on `context`
 * when there is no hand-off table, and otherwise called from sendMail's completion callback when
 * the exit code is not zero.
 */
#include "sharing/mail_handoff.h"

#include "images/app_info.h"
#include "export/export_dialogs.h"
#include "sharing/desktop_handoffs.h"
#include "platform/foundation/bundle.h"

#include <QFileInfo>
#include <QTimer>

QStringList mailHandOffArguments(const QString& subject, const QString& body, const QStringList& attachments) {
    // The fixed options come first. Each attachment then adds an "--attach" and path pair, so two
    // files add four arguments.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body};
    for (const QString& file : attachments) {
        arguments << QStringLiteral("--attach") << file;
    }
    return arguments;
}

QString mailSubject() {
    return kx::localized("MailSubject");
}

QString mailContent() {
    const QString publisher = publisherURL();
    // Without a publisher address, the text that takes only the bundle name is used, so no empty
    // address is filled in.
    if (publisher.isEmpty())
        return kx::localized(QStringLiteral("MailContentWithoutAddress")).arg(bundleName());
    return kx::localized(QStringLiteral("MailContent")).arg(publisher, bundleName());
}

void sendMailWithAttachmentFiles(const QStringList& files, QObject* context, std::function<void()> failed) {
    QStringList attachments;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.isFile() && info.isReadable())
            attachments.append(info.absoluteFilePath());
    }
    const KXDesktopHandOffs* handOffs = desktopHandOffs();
    if (!handOffs) {
        // The zero-delay timer runs `failed` from the event loop, not inside this call. Qt drops
        // the call if `context` is destroyed first.
        if (failed)
            QTimer::singleShot(0, context, failed);
        return;
    }
    // Only exit code 0 counts as handed over. Any other code calls `failed` when one was given.
    handOffs->sendMail(mailHandOffArguments(mailSubject(), mailContent(), attachments), context, [failed](int exitCode) {
        if (exitCode != 0 && failed)
            failed();
    });
}
