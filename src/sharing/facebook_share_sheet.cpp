/*
 * Builds the Facebook share dialog and two small companion dialogs, and drives sign-in, album
 * listing and upload through the PhFacebook client, whose delegate callbacks land in tokenResult
 * and requestResult. The usual path is openWebView, signInFacebook, a valid tokenResult, a
 * "me/albums" request, requestResult and then fillAlbums, which enables Share; sharePhotoAction
 * then sends the picture and requestResult reports the upload's end. Coordination with the popover
 * runs through notification-center posts whose object is the controller. The progress dialog keeps
 * a running flag so Escape cannot dismiss it mid-upload, and the result dialog only hides itself.
 */
#include "sharing/facebook_share_sheet.h"

#include "controls/control_style.h"
#include "images/app_info.h"
#include "export/export_dialogs.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/bundle.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The path of the album listing; requestResult compares each answer's request against it to tell
// an album listing from an upload.
const QString kAlbumsRequest = QStringLiteral("me/albums");

kx::NotificationCenter& center() {
    return kx::NotificationCenter::defaultCenter();
}

// A range of 0..0 makes Qt show a busy animation instead of a percentage;
// KXShareProgressBarController::stop sets 0..1 to end it.
QProgressBar* runningBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

// Searches depth-first for the first JSON array: the value itself, else an object's "data" array,
// else each member in QJsonObject's sorted key order. For {"albums":{"data":[a]}} there is no
// top-level "data", so "albums" is searched and yields [a]; a scalar, or an object with no array
// anywhere, gives nullopt.
std::optional<QJsonArray> firstList(const QJsonValue& value) {
    if (value.isArray())
        return value.toArray();
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.value(QStringLiteral("data")).isArray())
        return object.value(QStringLiteral("data")).toArray();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::optional<QJsonArray> list = firstList(it.value()))
            return list;
    return std::nullopt;
}

}  // namespace

// Example: "1234_abc" passes; an empty id and a 129-character id fail on length, and "me/feed"
// fails at the '/'.
bool isAlbumID(const QString& id) {
    // An id becomes part of the upload's path: letters, digits and "_" only, so that it can name no other
    // path ("../me/feed") nor bring a query.
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (const QChar c : id)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')))
            return false;
    return true;
}

// ---- preview ----

void KXFacebookPreview::setRenderImage(const QImage& image) {
    m_renderImage = image;
    update();
}

// Centres the image by its device-independent size, so a 400×400 image at ratio 2 covers 200×200
// and, in a 300-wide widget, starts at x = (300 − 200) / 2 = 50. Nothing is drawn until an image
// is set.
void KXFacebookPreview::paintEvent(QPaintEvent*) {
    if (m_renderImage.isNull())
        return;
    QPainter painter(this);
    const QSize size = m_renderImage.deviceIndependentSize().toSize();
    const QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    const QRect frame(origin, size);
    // A soft shadow one point inside the image's frame.
    for (int spread = 3; spread >= 1; --spread) {
        // Spreads 3, 2 and 1 fill the frame grown by 2, 1 and 0 pixels on each side with 40-alpha
        // black, so the fills stack: the image's own area gets three layers and the outermost ring
        // one, a fade outwards.
        painter.fillRect(frame.adjusted(1 - spread, 1 - spread, spread - 1, spread - 1), QColor(0, 0, 0, 40));
    }
    painter.drawImage(origin, m_renderImage);
}

// ---- share sheet ----

const QStringList& KXFBShareController::permissions() {
    // Built once on the first call and returned by reference, so every caller shares one list.
    static const QStringList names{QStringLiteral("user_photos"), QStringLiteral("read_stream"),
                                   QStringLiteral("publish_stream")};
    return names;
}

// m_window has no parent and is owned by the unique_ptr; every widget is parented to it, so Qt
// deletes them with the window. Share is the default button, so Return triggers it, and the album
// bar stays hidden until progressStart.
KXFBShareController::KXFBShareController(KXFacebookConfig config, QObject* parent) : QObject(parent) {
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("KXFBShareController"));
    m_window->setWindowTitle(kx::localized("ShareFacebook"));
    m_tfAlbums = new QLabel(kx::localized("Albums"), m_window.get());
    m_pubAlbums = new QComboBox(m_window.get());
    m_pubAlbums->setObjectName(QStringLiteral("pubAlbums"));
    m_btFbSign = new QPushButton(kx::localized("SignOut"), m_window.get());
    m_btShare = new QPushButton(kx::localized("Share"), m_window.get());
    m_btShare->setDefault(true);
    m_btCancel = new QPushButton(kx::localized("Cancel"), m_window.get());
    m_resultText = new QPlainTextEdit(m_window.get());
    m_resultText->setObjectName(QStringLiteral("result_text"));
    m_imv = new QLabel(m_window.get());
    m_fbPreview = new KXFacebookPreview(m_window.get());
    m_pgDownloadAlbums = runningBar(m_window.get());

    auto* column = new QVBoxLayout(m_window.get());
    auto* albumRow = new QHBoxLayout;
    albumRow->addWidget(m_tfAlbums);
    albumRow->addWidget(m_pubAlbums, 1);
    column->addLayout(albumRow);
    auto* content = new QHBoxLayout;
    content->addWidget(m_imv);
    content->addWidget(m_fbPreview);
    content->addWidget(m_resultText, 1);
    column->addLayout(content, 1);
    column->addWidget(m_pgDownloadAlbums);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btFbSign);
    buttons->addStretch();
    buttons->addWidget(m_btCancel);
    buttons->addWidget(m_btShare);
    column->addLayout(buttons);
    m_window->resize(520, 300);
    m_pgDownloadAlbums->hide();
    kx::controls::restyleFormControls(m_window.get());

    connect(m_btShare, &QPushButton::clicked, this, &KXFBShareController::sharePhotoAction);
    connect(m_btFbSign, &QPushButton::clicked, this, &KXFBShareController::signOut);
    connect(m_btCancel, &QPushButton::clicked, this, &KXFBShareController::cancel);
    // Closing the dialog by Escape or the title bar (rejected) goes to cancel, as the Cancel
    // button does.
    connect(m_window.get(), &QDialog::rejected, this, &KXFBShareController::cancel);

    // appID is copied out before config is moved into the client, because the moved-from config
    // can no longer supply it.
    const QString appID = config.appID;
    m_fb = std::make_unique<PhFacebook>(appID, this, std::move(config));
    // The sign-failure observer passes nullptr as object and so hears the notification from any
    // sender; the album-download observer listens only to this controller's own client, which is
    // why m_fb must exist before it is registered.
    m_observations.push_back(
        center().addObserver(KXSignFacebookFaild, nullptr, [this](const kx::Notification&) { signFacebookFaild(); }));
    m_observations.push_back(
        center().addObserver(KXDownLoadAlbums, m_fb.get(), [this](const kx::Notification&) { progressStart(); }));
}

// Drops the observation tokens first, then the client; the window and its widgets go afterwards
// with the remaining members.
KXFBShareController::~KXFBShareController() {
    m_observations.clear();
    m_fb.reset();
}

// Kept as a QPointer, so signFacebookFaild gets null rather than a dangling widget once the parent
// is destroyed; the client receives the same parent.
void KXFBShareController::setSheetParent(QWidget* parent) {
    m_sheetParent = parent;
    m_fb->setSheetParent(parent);
}

// A parse error gives nullopt, but entries without a string id and name, or with an id isAlbumID
// rejects, are dropped one by one, so a list of only bad entries gives an empty vector, not
// nullopt. The document's root, array or object, is handed to firstList.
std::optional<std::vector<KXFacebookAlbum>> KXFBShareController::albumsFormString(const QString& answer) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const std::optional<QJsonArray> list =
        firstList(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    if (!list)
        return std::nullopt;
    std::vector<KXFacebookAlbum> albums;
    for (const QJsonValue& entry : *list) {
        const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
        const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
        if (id.isString() && name.isString() && isAlbumID(id.toString()))
            albums.push_back({id.toString(), name.toString()});
    }
    return albums;
}

// Hides or shows the album row, caption and both picture views together; the buttons and the
// progress bar are not in the list and stay as they are.
void KXFBShareController::viewSetHidden(bool hidden) {
    for (QWidget* view : std::initializer_list<QWidget*>{m_resultText, m_imv, m_tfAlbums, m_pubAlbums, m_fbPreview})
        view->setHidden(hidden);
}

// Share stays disabled until fillAlbums has a fresh album list. With no user signed in, stale
// albums are cleared and the client gets setIsOpen(true); otherwise false.
void KXFBShareController::openWebView() {
    m_btShare->setEnabled(false);
    viewSetHidden(true);
    if (!m_fb->isSignInFacebook()) {
        m_pubAlbums->clear();
        m_fb->setIsOpen(true);
    } else {
        m_fb->setIsOpen(false);
    }
    signInFacebook();
}

void KXFBShareController::signInFacebook() {
    m_fb->getAccessTokenForPermissions(permissions(), true);
}

// Only a result whose "valid" is true goes on: the album request is sent and the open notification
// posted here, with m_didOpen set so fillAlbums does not post it a second time.
void KXFBShareController::tokenResult(const QVariantMap& result) {
    if (!result.value(QStringLiteral("valid")).toBool()) {
        qInfo("tokenResult faild");
        return;
    }
    m_fb->sendRequest(kAlbumsRequest);
    center().post(KXOpenShareFacebookPanel, this);
    m_didOpen = true;
}

// Without a presenter, or when it declines, this returns false.
bool KXFBShareController::needsAuthentication(const QUrl& loginURL, const QString& permissions) {
    return m_loginPresenter && m_loginPresenter(loginURL, permissions);
}

// Any request other than the album listing is taken as an upload, which succeeds only with a
// non-empty answer and a status in 200..299: 201 with a body succeeds, 200 with an empty body
// fails. An empty album answer counts as a sign-in failure; one that is not JSON or holds no list
// forces a sign-out and a fresh sign-in.
void KXFBShareController::requestResult(const QVariantMap& result) {
    const QString request = result.value(QStringLiteral("request")).toString();
    const QString answer = result.value(QStringLiteral("result")).toString();
    const int status = result.value(QStringLiteral("status")).toInt();
    if (request != kAlbumsRequest) {
        // The upload ended: the popover closes its progress sheet whether it worked or not.
        const bool succeeded = !answer.isEmpty() && status >= 200 && status < 300;
        progressEnd();
        center().post(KXProgressBarDone, this, {{QStringLiteral("succeeded"), succeeded}});
        return;
    }
    if (answer.isEmpty()) {
        signFacebookFaild();
        return;
    }
    const std::optional<std::vector<KXFacebookAlbum>> albums = albumsFormString(answer);
    if (!albums) {
        signOut();
        return;
    }
    fillAlbums(*albums);
}

// Item 0 is a fixed entry without item data, which sharePhotoAction sends to "me/photos"; each
// album after it carries its id as item data, and an album whose name equals that entry's text is
// left out of the menu though it stays in m_albums. The caption starts as the localized ShareTitle
// with "%@" replaced by the bundle name.
void KXFBShareController::fillAlbums(const std::vector<KXFacebookAlbum>& albums) {
    m_albums = albums;
    m_pubAlbums->clear();
    const QString first = QStringLiteral("%1 for Mac Photos").arg(bundleName());
    m_pubAlbums->addItem(first);
    for (const KXFacebookAlbum& album : m_albums)
        if (album.name != first)
            m_pubAlbums->addItem(album.name, album.id);
    m_pubAlbums->setCurrentIndex(0);
    m_btShare->setEnabled(true);
    m_resultText->setPlainText(kx::localized("ShareTitle").replace(QStringLiteral("%@"), bundleName()));
    viewSetHidden(false);
    progressEnd();
    // Posts the open notification only when tokenResult has not already done so, then resets the
    // flag so the next fill, after a sign-out for instance, posts it again.
    if (!m_didOpen)
        center().post(KXOpenShareFacebookPanel, this);
    m_didOpen = false;
}

// The reload request is posted before m_shareImage is read, so only an image set by the time post
// returns goes into this upload.
void KXFBShareController::sharePhotoAction() {
    center().post(KXReloadShareImage, this);
    const int item = m_pubAlbums->currentIndex();
    // Without a rendered page there is nothing to upload.
    if (item < 0 || m_shareImage.isEmpty())
        return;
    // Each album item keeps its album's id, so that albums of one name stay apart.
    const QString path = item == 0 ? QStringLiteral("me/photos")
                                   : QStringLiteral("%1/photos").arg(m_pubAlbums->itemData(item).toString());
    const KXGraphParams params{{QStringLiteral("format"), QStringLiteral("json")},
                               {QStringLiteral("picture"), m_shareImage},
                               {QStringLiteral("caption"), m_resultText->toPlainText()}};
    // Posted before the request starts; requestResult later posts KXProgressBarDone for this
    // upload.
    center().post(KXProgressBarDid, this);
    m_fb->sendRequest(path, params, true);
}

// Forgets the cached token and every album, posts the close notification through cancel, then
// starts a new sign-in with setIsOpen(true).
void KXFBShareController::signOut() {
    m_fb->invalidateCachedToken();
    m_pubAlbums->clear();
    m_albums.clear();
    cancel();
    m_fb->setIsOpen(true);
    signInFacebook();
}

void KXFBShareController::cancel() {
    center().post(KXShareFacebookClose, this);
}

// A failure reported while neither this dialog nor the client's web view is visible is ignored, so
// no alert appears for a sheet the user no longer sees. Otherwise the web view closes, the popover
// is told to close, the bar stops and an alert opens on m_sheetParent.
void KXFBShareController::signFacebookFaild() {
    if (!m_window->isVisible() && !m_fb->webViewVisible())
        return;
    m_fb->closeFacebookWeb();
    center().post(KXShareFacebookClose, this);
    progressEnd();
    runInformationalAlert(m_sheetParent, kx::localized("LoginFailed"), kx::localized("LoginFailedTip"));
}

void KXFBShareController::progressStart() {
    m_pgDownloadAlbums->show();
}

void KXFBShareController::progressEnd() {
    m_pgDownloadAlbums->hide();
}

// ---- upload progress ----

KXShareProgressBarController::KXShareProgressBarController() {
    // Same ownership as the share dialog: the window is held by the unique_ptr and the widgets are
    // parented to it.
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ShareProgressBar"));
    m_window->setWindowTitle(bundleName());
    m_tfTitle = new QLabel(kx::localized("Upload"), m_window.get());
    m_pg = runningBar(m_window.get());
    m_btCancel = new QPushButton(kx::localized("Cancel"), m_window.get());
    auto* column = new QVBoxLayout(m_window.get());
    column->addWidget(m_tfTitle);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pg, 1);
    row->addWidget(m_btCancel);
    column->addLayout(row);
    m_window->resize(360, 90);
    connect(m_btCancel, &QPushButton::clicked, this, &KXShareProgressBarController::cancel);
    // Escape asks as Cancel does instead of closing the sheet under a running upload.
    connect(m_window.get(), &QDialog::rejected, this, [this] {
        if (!m_running)
            return;
        // QDialog hides itself on reject, so the window is shown again before the confirmation
        // runs; when no upload runs, the reject closes it as usual.
        m_window->show();
        cancel();
    });
}

KXShareProgressBarController::~KXShareProgressBarController() = default;

// 0..0 restarts the busy animation, and m_running tells the Escape handler an upload is under way.
void KXShareProgressBarController::start() {
    m_running = true;
    m_pg->setRange(0, 0);
}

void KXShareProgressBarController::stop() {
    m_running = false;
    m_pg->setRange(0, 1);
    m_window->hide();
}

// When confirmCancel answers false nothing changes and the upload goes on; otherwise isCancel
// stays set for the owner to read until setIsCancel clears it.
void KXShareProgressBarController::cancel() {
    if (!KXProgressBarController::confirmCancel())
        return;
    m_isCancel = true;
    stop();
    emit cancelled();
}

// ---- success ----

KXShareResultController::KXShareResultController() {
    // A bold title over a word-wrapped message; the single OK button is the default, so Return
    // dismisses it.
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("ShareResult"));
    m_tfTitle = new QLabel(kx::localized("UploadedSuccessfully"), m_window.get());
    QFont bold = m_tfTitle->font();
    bold.setBold(true);
    m_tfTitle->setFont(bold);
    m_tfMessage = new QLabel(kx::localized("UploadedSuccessfullyTip"), m_window.get());
    m_tfMessage->setWordWrap(true);
    m_btCancel = new QPushButton(kx::localized("OK"), m_window.get());
    m_btCancel->setDefault(true);
    auto* column = new QVBoxLayout(m_window.get());
    column->addWidget(m_tfTitle);
    column->addWidget(m_tfMessage);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_btCancel);
    column->addLayout(row);
    m_window->setMinimumWidth(360);
    connect(m_btCancel, &QPushButton::clicked, this, &KXShareResultController::cancel);
}

KXShareResultController::~KXShareResultController() = default;

void KXShareResultController::cancel() {
    m_window->hide();
}
