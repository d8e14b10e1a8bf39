/*
 * Builds and runs the single shared welcome window: a drawn play button, text and picture links, a
 * check box, and project and close buttons. The play button never calls the window directly. It
 * posts KXWelcomePlayNotification with itself as sender, and the constructor observes that
 * notification from m_play to run playAction. Links find their window through window() and
 * qobject_cast, then call openLink. The store links and project buttons start hidden;
 * setStoreOpener and setProjectStarters, called after construction, show them. showWelcomeWindow
 * fills the shared pointer and the destructor clears it.
 */
#include "app/welcome_window.h"

#include "controls/control_accessibility.h"
#include "controls/control_style.h"
#include "controls/focus_ring.h"
#include "controls/window_keys.h"
#include "app/app_delegate.h"
#include "app/first_window.h"
#include "net/ga_object.h"
#include "controls/control_images.h"
#include "images/app_info.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/web_address.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using kx::localized;

namespace {

// These identifiers are what KXWelcomeLink and openLink compare, and they are also sent as the
// usage-event action, so a click on the Store caption records the action "Store".
const QString kLearnMore = QStringLiteral("Learn more");
const QString kStore = QStringLiteral("Store");
// The bottom border that holds the check box and the close button.
constexpr int kBottomBorder = 48;

// Returns a reference to a function-local static so callers can assign through it; it is nullptr
// until showWelcomeWindow creates the window.
KXWelcomeController*& sharedWelcome() {
    static KXWelcomeController* shared = nullptr;
    return shared;
}

// One usage event of the welcome window, sent at once.
void sendWelcomeEvent(const QString& action) {
    // With no default analytics object nothing is sent. Otherwise the shared object is cleared,
    // given one "Welcome" event with the action and value 1, and posted.
    if (GAObject* analytics = GAObject::defaultObject()) {
        analytics->clearEvent();
        analytics->trackEventType(QStringLiteral("Welcome"), action, QString(), 1);
        analytics->postEvent();
    }
}

// The artwork is drawn at twice its size in points.
QPixmap pointSized(QPixmap pixmap) {
    // With a ratio of 2, deviceIndependentSize and QPainter treat a 160×160 image as 80×80 points;
    // sizeHint relies on this.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

}  // namespace

// ---- play button ----

KXClickButtonView::KXClickButtonView(QWidget* parent)
    : QWidget(parent),
      m_normal(pointSized(kx::controls::controlImage(QStringLiteral("clickPlay normal@2x")))),
      m_down(pointSized(kx::controls::controlImage(QStringLiteral("clickPlay down@2x")))) {
    setObjectName(QStringLiteral("btClickView"));
    setCursor(Qt::PointingHandCursor);
    // A Tab stop: Space or Return plays, as a click does.
    setFocusPolicy(Qt::StrongFocus);
}

// Only unmodified Space, Return or Enter plays; Shift+Space, for example, falls through to
// QWidget. It posts the same notification as a mouse release, so the observer in the window
// constructor runs playAction either way.
void KXClickButtonView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        kx::NotificationCenter::defaultCenter().post(KXWelcomePlayNotification, this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Repaints because paintEvent draws the focus ring from hasFocus().
void KXClickButtonView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void KXClickButtonView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

QSize KXClickButtonView::sizeHint() const {
    // Without a picture the button falls back to 80×80; otherwise it takes the picture's point
    // size, so a 160-pixel image gives 80.
    return m_normal.isNull() ? QSize(80, 80) : (m_normal.deviceIndependentSize().toSize());
}

void KXClickButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& picture = m_isDown ? m_down : m_normal;
    // A disabled button (no tutorial video) still shows its picture, at 40% opacity.
    if (!isEnabled())
        painter.setOpacity(0.4);
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture);
    // A corner radius of half the width makes the ring round around a square button.
    if (hasFocus())
        kx::controls::paintFocusRing(painter, *this, QRectF(rect()), width() / 2.0);
}

// Presses with other buttons go to QWidget and leave the pressed picture unchanged.
void KXClickButtonView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_isDown = true;
    update();
}

void KXClickButtonView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without an earlier left press here goes to the base class. m_isDown is reset
    // before the hit test, so the normal picture returns even when the release lands outside.
    if (!m_isDown)
        return QWidget::mouseReleaseEvent(event);
    m_isDown = false;
    update();
    // A release away from the button is no press of it.
    if (rect().contains(event->position().toPoint()))
        kx::NotificationCenter::defaultCenter().post(KXWelcomePlayNotification, this);
}

// ---- links ----

KXWelcomeLink::KXWelcomeLink(Kind kind, const QString& identifier, QWidget* parent)
    : QLabel(parent), m_kind(kind), m_identifier(identifier) {
    // The pointer turns into a hand over the links only.
    setCursor(Qt::PointingHandCursor);
    // Only Text links get a caption; the caller sets the pixmap of Picture links. Any identifier
    // other than kStore gets the "WelcomeLearnMore" caption.
    if (kind == Kind::Text) {
        setText(localized(identifier == kStore ? "WelcomeStore" : "WelcomeLearnMore"));
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        // palette(link) gives the caption the style's link colour.
        setStyleSheet(QStringLiteral("color: palette(link);"));
    }
}

// Only Text links pass sendEvent as true, so a click on either the picture or the caption beside
// it opens the link, but only the caption is counted. A link outside a KXWelcomeController window
// does nothing.
void KXWelcomeLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    // The click is handled here and goes no further.
    if (auto* welcome = qobject_cast<KXWelcomeController*>(window()))
        welcome->openLink(m_identifier, m_kind == Kind::Text);
}

// ---- window ----

void KXWelcomeController::showWelcomeWindow() {
    // The window is created once, with no parent. Later calls reuse it, and raise and activate it,
    // so a window that closeAction only hid comes back with its state, such as the check box.
    if (!sharedWelcome())
        sharedWelcome() = new KXWelcomeController;
    KXWelcomeController* window = sharedWelcome();
    window->show();
    window->raise();
    window->activateWindow();
}

KXWelcomeController* KXWelcomeController::sharedController() {
    return sharedWelcome();
}

// A null top-level widget fails the cast, so the answer is false.
bool KXWelcomeController::isWelcomeWindow(const QWindow* window) {
    return qobject_cast<KXWelcomeController*>(topLevelWidgetOfWindow(window)) != nullptr;
}

// Visibility follows whether the opener is set, so passing an empty function hides both store
// links again.
void KXWelcomeController::setStoreOpener(std::function<void()> opener) {
    m_storeOpener = std::move(opener);
    m_storeLink->setVisible(bool(m_storeOpener));
    m_storeImage->setVisible(bool(m_storeOpener));
}

// Each button is shown or hidden on its own, according to its own starter.
void KXWelcomeController::setProjectStarters(std::function<void()> newProject, std::function<void()> openProject) {
    m_newProjectStarter = std::move(newProject);
    m_openProjectStarter = std::move(openProject);
    m_newProject->setVisible(bool(m_newProjectStarter));
    m_openProject->setVisible(bool(m_openProjectStarter));
}

QString KXWelcomeController::tutorialVideoURL() {
    // A value that is not a string counts as none and gives an empty address, which disables play.
    const kx::Value value = kx::Bundle::main().infoValue(QStringLiteral("TutorialVideoURL"));
    return value.type() == kx::Value::Type::String ? value.toString() : QString();
}

KXWelcomeController::KXWelcomeController() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("WelcomeWindow"));
    setWindowTitle(localized("WelcomeTitle"));
    // One text size for the window, as in a dialog; the introduction alone is set larger.
    kx::controls::setFormTextSize(this);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imageIcon"));
    // Uses the application icon at 64×64.
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    auto* introduce = new QLabel(localized("WelcomeIntroduce"), this);
    introduce->setObjectName(QStringLiteral("tfIntroduce"));
    introduce->setWordWrap(true);
    QFont headline = introduce->font();
    // For example, a 13-point base font becomes 16.9 points.
    headline.setPointSizeF(headline.pointSizeF() * 1.3);
    introduce->setFont(headline);

    m_play = new KXClickButtonView(this);
    // A fixed size keeps the button at its picture's point size whatever the layout offers.
    m_play->setFixedSize(m_play->sizeHint());
    m_play->setAccessibleName(localized("PlayTutorialVideo"));
    kx::controls::setButtonReading(m_play, kx::controls::ButtonReading::DrawnButton);
    // This is checked once, at construction; an address configured later does not enable the
    // button.
    const bool hasVideo = !tutorialVideoURL().isEmpty();
    m_play->setEnabled(hasVideo);
    if (!hasVideo)
        m_play->setToolTip(localized("WelcomeNoVideo"));
    auto* playTip = new QLabel(localized("WelcomePlayTip"), this);
    playTip->setObjectName(QStringLiteral("tfInfoTip"));

    // Builds a Picture-kind link with a standard style icon: a network drive for Store, a help
    // button otherwise.
    const auto pictureLink = [this](const QString& identifier, const char* iconName) {
        auto* link = new KXWelcomeLink(KXWelcomeLink::Kind::Picture, identifier, this);
        link->setPixmap(style()->standardIcon(identifier == kStore ? QStyle::SP_DriveNetIcon
                                                                   : QStyle::SP_DialogHelpButton)
                            .pixmap(24, 24));
        link->setObjectName(QString::fromLatin1(iconName));
        return link;
    };
    m_startedImage = pictureLink(kLearnMore, "imageViewStartedLink");
    m_startedLink = new KXWelcomeLink(KXWelcomeLink::Kind::Text, kLearnMore, this);
    m_startedLink->setObjectName(QStringLiteral("tfStartedLink"));
    m_storeImage = pictureLink(kStore, "imageViewStore");
    m_storeLink = new KXWelcomeLink(KXWelcomeLink::Kind::Text, kStore, this);
    m_storeLink->setObjectName(QStringLiteral("tfStore"));
    // Hidden until setStoreOpener supplies an opener.
    m_storeLink->setVisible(false);
    m_storeImage->setVisible(false);
    // The help pages are offered only where their web address is set.
    const bool hasHelp = kx::isWebAddress(QUrl(helpURL()));
    m_startedLink->setVisible(hasHelp);
    m_startedImage->setVisible(hasHelp);

    m_showWelcome = new QCheckBox(localized("WelcomeDontShow"), this);
    m_showWelcome->setObjectName(QStringLiteral("btShowWelcome"));
    // The box shows the inverse of the setting: ticked means the window is not shown. Connecting
    // to clicked rather than toggled means this setChecked does not write the setting back.
    m_showWelcome->setChecked(!kx::UserDefaults::standard().boolValue(KXShowWelcomePanel));
    connect(m_showWelcome, &QCheckBox::clicked, this, &KXWelcomeController::showWelcomeAction);
    m_newProject = new QPushButton(localized("WelcomeNewProject"), this);
    m_newProject->setObjectName(QStringLiteral("newProjectButton"));
    // Checks the starter first because setProjectStarters may have cleared it.
    connect(m_newProject, &QPushButton::clicked, this, [this] {
        if (m_newProjectStarter)
            m_newProjectStarter();
    });
    m_openProject = new QPushButton(localized("WelcomeOpenProject"), this);
    m_openProject->setObjectName(QStringLiteral("openProjectButton"));
    connect(m_openProject, &QPushButton::clicked, this, [this] {
        if (m_openProjectStarter)
            m_openProjectStarter();
    });
    // Hidden until setProjectStarters supplies starters.
    m_newProject->setVisible(false);
    m_openProject->setVisible(false);
    auto* close = new QPushButton(localized("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &KXWelcomeController::closeAction);
    // Closing by key goes through closeAction too, so it hides the window and records "Close" like
    // the button.
    kx::controls::closeWindowOnKeys(this, [this] { closeAction(); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(introduce, 1);
    auto* play = new QHBoxLayout;
    play->addWidget(m_play);
    play->addWidget(playTip, 1);
    auto* links = new QHBoxLayout;
    links->addWidget(m_startedImage);
    links->addWidget(m_startedLink);
    links->addSpacing(24);
    links->addWidget(m_storeImage);
    links->addWidget(m_storeLink);
    links->addStretch();
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottomBorder"));
    // The bottom row is kBottomBorder (48) pixels high.
    bottom->setFixedHeight(kBottomBorder);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->addWidget(m_showWelcome);
    bottomRow->addStretch();
    bottomRow->addWidget(m_newProject);
    bottomRow->addWidget(m_openProject);
    bottomRow->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(play);
    layout->addSpacing(12);
    layout->addLayout(links);
    layout->addStretch();
    layout->addWidget(bottom);
    resize(520, 340);

    // The observation is limited to m_play as sender, so a "Play" notification from anything else
    // is ignored. The token is kept in m_playObservation for as long as the window exists.
    m_playObservation = kx::NotificationCenter::defaultCenter().addObserver(
        KXWelcomePlayNotification, m_play, [this](const kx::Notification&) { playAction(); });
    // Runs after every control has been created, so all of them are restyled.
    kx::controls::restyleFormControls(this);
}

KXWelcomeController::~KXWelcomeController() {
    // Clears the shared pointer only when it points here, so deleting a separately built
    // controller leaves the shared one in place.
    if (sharedWelcome() == this)
        sharedWelcome() = nullptr;
}

void KXWelcomeController::closeAction() {
    // Hides rather than deletes, so sharedController stays valid and showWelcomeWindow shows the
    // same window again.
    hide();
    sendWelcomeEvent(QStringLiteral("Close"));
}

void KXWelcomeController::playAction() {
    // Reads the address again on every play; with none, nothing opens and no event is sent.
    const QString address = tutorialVideoURL();
    if (address.isEmpty())
        return;
    openURLString(address);
    sendWelcomeEvent(QStringLiteral("Play"));
}

void KXWelcomeController::showWelcomeAction(bool ticked) {
    // Ticked stores false for KXShowWelcomePanel.
    kx::UserDefaults::standard().setValue(KXShowWelcomePanel, !ticked);
}

void KXWelcomeController::openLink(const QString& identifier, bool sendEvent) {
    // A Store click with no opener, and any unknown identifier, return before an event is sent.
    // "Learn more" sends its event whatever openURLStringQuietly does.
    if (identifier == kStore) {
        if (!m_storeOpener)
            return;
        m_storeOpener();
    } else if (identifier == kLearnMore) {
        openURLStringQuietly(helpURL());
    } else {
        return;
    }
    if (sendEvent)
        sendWelcomeEvent(identifier);
}
