/*
 * Runs the About box. The constructor sets up the form, hides the progress, status and download
 * widgets, and creates the update request, whose callbacks come back into the box. A left-button
 * release on the version check label, caught by the event filter, starts the request and the dot
 * animation; either callback stops the animation through CheckEnded and shows one status text. A
 * newer version swaps the check for the Download button and tells the main window's notice panel;
 * Download opens the site's download page only over https.
 */
#include "app/TAboutBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include "app/TUpdateRequest.h"
#include "ui_AboutBox.h"

TAboutBox::TAboutBox(QWidget* owner, std::function<void(const QString&)> showStatusNotice_)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::AboutBox>()),
      showStatusNotice(std::move(showStatusNotice_)),
      loadingAnimationTimer(new QTimer(this))
{
    ui->setupUi(this);
    // Pinned to the form's own size, so the box cannot be resized.
    setFixedSize(size());
    loadingAnimationTimer->setObjectName(QStringLiteral("LoadingAnimationTimer"));
    loadingAnimationTimer->setInterval(kAnimationIntervalMs);
    connect(loadingAnimationTimer, &QTimer::timeout, this, &TAboutBox::LoadingAnimationTimerTimer);
    ui->LoadingLabel->hide();
    ui->UpdateStatusLabel->hide();
    // The form's vertical place for the status label, reused whenever the label is centred.
    statusTop = ui->UpdateStatusLabel->y();
    ui->DownloadButton->hide();
    // The name and version read as text of the panel.
    for (QLineEdit* edit : {ui->AppName, ui->VersionName}) {
        QPalette flat = edit->palette();
        flat.setColor(QPalette::Base, flat.color(QPalette::Window));
        edit->setPalette(flat);
    }
    ui->VersionCheck->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
    connect(ui->DownloadButton, &QPushButton::clicked, this, &TAboutBox::DownloadButtonClick);
    // The default opener; tests may replace this public member after construction.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    CreateUpdateRequest();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::CreateUpdateRequest()
{
    // Made only once; a second call keeps the existing request.
    if (request)
        return;
    request = new TUpdateRequest(this);
    request->onCompleted = [this](int status, const QByteArray& content) { OnUpdateRequestCompleted(status, content); };
    request->onException = [this] { OnUpdateRequestException(); };
}

void TAboutBox::SetVersionText(const QString& text, const QString& programName)
{
    versionText = text;
    ui->VersionName->setText(QStringLiteral("Version: ") + text);
    ui->AppName->setText(programName);
}

// An empty variable falls back to the built-in site. Trailing slashes are removed so that "host/"
// plus "/path" gives no double slash, and StrictMode makes a malformed value an invalid URL
// instead of a repaired one.
QUrl TAboutBox::SiteUrl(const char* path)
{
    QString site = qEnvironmentVariable(kSiteVariable);
    if (site.isEmpty())
        site = QString::fromLatin1(kSite);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + QLatin1String(path), QUrl::StrictMode);
}

void TAboutBox::VersionCheckClick()
{
    ui->VersionCheck->setEnabled(false);
    dotCounter = 0;
    ui->UpdateStatusLabel->hide();
    ui->LoadingLabel->setText(QString::fromLatin1(kChecking));
    ui->LoadingLabel->show();
    // Painted at once, so the text shows before the request starts.
    ui->LoadingLabel->repaint();
    loadingAnimationTimer->start();
    // A request that cannot be sent ends the check by the same path as a failed one.
    if (!request->Get(SiteUrl(kProductPath)))
        OnUpdateRequestException();
}

void TAboutBox::LoadingAnimationTimerTimer()
{
    // Cycles through 0 to 3 dots after the text, then starts again with none.
    dotCounter = (dotCounter + 1) % 4;
    ui->LoadingLabel->setText(QString::fromLatin1(kChecking) + QString(dotCounter, QLatin1Char('.')));
}

void TAboutBox::CheckEnded()
{
    loadingAnimationTimer->stop();
    ui->LoadingLabel->hide();
    ui->VersionCheck->setEnabled(true);
}

void TAboutBox::ShowStatus(const char* text, bool newVersion)
{
    // As wide as its text: centred in the panel, or at the place beside the Download button.
    QLabel* label = ui->UpdateStatusLabel;
    label->setText(QString::fromLatin1(text));
    label->adjustSize();
    if (newVersion)
        label->move(kNewVersionStatusLeft, kNewVersionStatusTop);
    else
        label->move((ui->ContentPanel->width() - label->width()) / 2, statusTop);
    label->show();
}

void TAboutBox::OnUpdateRequestCompleted(int status, const QByteArray& content)
{
    CheckEnded();
    // Any status other than 200 counts as no version found, so the box reports the service as not
    // reachable.
    const VersionPage::Result result =
        status == 200 ? ParseVersionPage(content.toStdString()) : VersionPage::kNoVersion;
    switch (result) {
    case VersionPage::kNewer:
        ui->VersionCheck->hide();
        ui->DownloadButton->show();
        ShowStatus(kNewVersion, true);
        if (showStatusNotice)
            showStatusNotice(QString::fromLatin1(kStatusNotice));
        break;
    case VersionPage::kUpToDate:
        ShowStatus(kUpToDate);
        break;
    case VersionPage::kNoVersion:
        ShowStatus(kNotReachable);
        break;
    }
}

void TAboutBox::OnUpdateRequestException()
{
    CheckEnded();
    ShowStatus(kNotReachable);
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::DownloadButtonClick()
{
    const QUrl url = SiteUrl(kDownloadPath);
    // Only a web page: whatever else the environment names is not handed to the desktop.
    if (url.isValid() && url.scheme() == QLatin1String("https") && openUrl)
        openUrl(url);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only an enabled label reacts, so clicks during a running check are ignored; a handled click
    // is consumed.
    if (watched == ui->VersionCheck && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && ui->VersionCheck->isEnabled()) {
        VersionCheckClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres the box on its screen's available area, or on the primary screen when the box has no
    // screen yet.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}
