/*
 * Builds the PDF sheet on first use, runs it as a blocking sheet, and on OK asks a save panel for
 * a pdf path. A path that is a folder, or an existing read-only file, brings an alert and keeps
 * the sheet open. A valid path is stored and accepts the dialog. Until the window is built, the
 * getters answer from the suggested name, the application name or empty strings.
 */
#include "export/export_pdf_controller.h"

#include "controls/control_style.h"
#include "images/app_info.h"
#include "export/export_dialogs.h"
#include "platform/foundation/bundle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The paper-size presets of the pop-up (titles only: the output follows the page size).
const char* const kPaperSizes[] = {"Letter", "Legal", "Tabloid", "A3", "A4", "A5", "B4", "B5", "Envelope #10",
                                   "Envelope DL", "Envelope C5", "Postcard", "Photo 4 x 6"};

}  // namespace

// An empty bundle name falls back to the name the application was given.
QString applicationBundleName() {
    const QString name = bundleName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

KXExportPdfController::KXExportPdfController() = default;
KXExportPdfController::~KXExportPdfController() = default;

QDialog* KXExportPdfController::window() {
    // The window is built once, and its form controls are restyled only at that time.
    if (!m_window) {
        loadWindow();
        kx::controls::restyleFormControls(m_window.get());
    }
    return m_window.get();
}

void KXExportPdfController::loadWindow() {
    // The dialog is owned by m_window; the widgets and layouts made below are its children.
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ExportPdf"));
    m_window->setWindowTitle(kx::localized("Save as PDF"));
    auto* column = new QVBoxLayout(m_window.get());
    auto* form = new QFormLayout;
    m_pubPDFSize = new QComboBox(m_window.get());
    m_pubPDFSize->setObjectName(QStringLiteral("pubPDFSize"));
    for (const char* size : kPaperSizes)
        m_pubPDFSize->addItem(QString::fromLatin1(size));
    m_pubPDFSize->setCurrentIndex(4);
    m_btMatching = new QCheckBox(kx::localized("AutoAdjust"), m_window.get());
    // The title field starts from the name known when the window is built; setTfName updates it
    // only while it still shows that name.
    m_tfTitle = new QLineEdit(m_tfName, m_window.get());
    m_tfTitle->setObjectName(QStringLiteral("tfTitle"));
    m_tfAuthor = new QLineEdit(applicationBundleName(), m_window.get());
    m_tfAuthor->setObjectName(QStringLiteral("tfAuthor"));
    m_tfSubject = new QLineEdit(m_window.get());
    m_tfSubject->setObjectName(QStringLiteral("tfSubject"));
    m_tvKeywords = new QPlainTextEdit(m_window.get());
    m_tvKeywords->setObjectName(QStringLiteral("tvKeywords"));
    m_tvKeywords->setFixedHeight(60);
    auto* size = new QHBoxLayout;
    size->addWidget(m_pubPDFSize);
    size->addWidget(m_btMatching);
    // The pop-up shares its row with the check box: its label names it.
    auto* sizeLabel = new QLabel(kx::localized("Size1") + u':', m_window.get());
    sizeLabel->setBuddy(m_pubPDFSize);
    form->addRow(sizeLabel, size);
    form->addRow(kx::localized("Title"), m_tfTitle);
    form->addRow(kx::localized("Author"), m_tfAuthor);
    form->addRow(kx::localized("Subject"), m_tfSubject);
    form->addRow(kx::localized("Keywords"), m_tvKeywords);
    column->addLayout(form);
    // Both buttons run with this controller as their context.
    addSheetButtons(m_window.get(), column, this, [this] { OK(); }, [this] { cancel(); });
    // A freshly built sheet holds no confirmed path.
    m_isOK = false;
    m_filePath.clear();
}

void KXExportPdfController::setTfName(const QString& name) {
    // The title field keeps what the person typed; the name it was given before is replaced.
    if (m_tfTitle && m_tfTitle->text() == m_tfName)
        m_tfTitle->setText(name);
    m_tfName = name;
}

bool KXExportPdfController::runSheet(QWidget* parent) {
    m_isOK = false;
    // The save panel starts beside the project the window shows, as the image export's does.
    const QString project = parent ? parent->window()->windowFilePath() : QString();
    // An untitled project gives an empty folder, leaving the choice of start folder to
    // runSavePanel.
    m_projectFolder = project.isEmpty() ? QString() : QFileInfo(project).absolutePath();
    // The sheet is run to its end, so m_isOK below holds what OK or cancel set.
    presentSheet(window(), parent, true);
    return m_isOK;
}

void KXExportPdfController::OK() {
    KXSavePanelRequest request;
    request.parent = window();
    request.prompt = kx::localized("Save");
    request.name = m_tfName;
    request.directory = m_projectFolder;
    request.allowedTypes = {QStringLiteral("pdf")};
    const QString path = runSavePanel(request);
    // An empty path means the save panel was cancelled.
    if (path.isEmpty())
        return;  // the sheet stays open
    const QFileInfo existing(path);
    // A path that does not exist yet passes this check.
    if ((existing.exists() && !existing.isWritable()) || existing.isDir()) {
        runInformationalAlert(window(), kx::localized("Unwritable").arg(path), kx::localized("UnwritableTip"));
        return;
    }
    // This is set before accept(), so runSheet reads true once the sheet returns.
    m_isOK = true;
    m_filePath = path;
    window()->accept();
}

void KXExportPdfController::cancel() {
    m_isOK = false;
    window()->reject();
}

QString KXExportPdfController::pdfTitle() const {
    return m_tfTitle ? m_tfTitle->text() : m_tfName;
}

QString KXExportPdfController::pdfAuthor() const {
    return m_tfAuthor ? m_tfAuthor->text() : applicationBundleName();
}

QString KXExportPdfController::pdfSubject() const {
    return m_tfSubject ? m_tfSubject->text() : QString();
}

QString KXExportPdfController::pdfKeywords() const {
    return m_tvKeywords ? m_tvKeywords->toPlainText() : QString();
}
