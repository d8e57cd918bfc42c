#pragma once
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "app/ProgramVersion.h"

class TUpdateRequest;

namespace Ui {
class AboutBox;
}

// The About box of both programs: program name and version, and the check for a newer version on
// the maker's product page. The result shows in the box and, for a newer version, in the main
// window's notice panel. GUI thread only.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // The maker's site; VANTORIA_UPDATE_URL replaces it (scheme, host and port), for tests.
    static constexpr const char* kSite = "https://www.korvo.example";
    static constexpr const char* kSiteVariable = "VANTORIA_UPDATE_URL";
    static constexpr const char* kProductPath = "/vantoria-software";
    static constexpr const char* kDownloadPath = "/downloads";

    static constexpr const char* kChecking = "Checking";
    static constexpr const char* kNewVersion = "New version available!";
    static constexpr const char* kUpToDate = "This software is up to date";
    static constexpr const char* kNotReachable = "Update service not reachable";
    static constexpr const char* kStatusNotice = "New version of Vantoria available!";
    static constexpr int kAnimationIntervalMs = 300;
    static constexpr int kNewVersionStatusLeft = 61;
    static constexpr int kNewVersionStatusTop = 44;

    // showStatusNotice: puts a text into the main window's notice panel.
    explicit TAboutBox(QWidget* owner, std::function<void(const QString& text)> showStatusNotice = {});
    ~TAboutBox() override;

    void SetVersionText(const QString& versionText, const QString& programName);
    void SetVersionNumbers(const ProgramVersion& version) { running = version; }
    const QString& VersionText() const { return versionText; }

    void VersionCheckClick();
    void OKButtonClick();
    void DownloadButtonClick();
    void LoadingAnimationTimerTimer();
    void CreateUpdateRequest();
    VersionPage::Result ParseVersionPage(const std::string& page) const
    {
        return VersionPage::ParseVersionPage(page, running);
    }
    void OnUpdateRequestCompleted(int status, const QByteArray& content);
    void OnUpdateRequestException();

    // The site's page at path: the maker's, or the one the environment names.
    static QUrl SiteUrl(const char* path);
    TUpdateRequest* UpdateRequest() const { return request; }

    // Replaceable for tests: opens a web page with the desktop's handler.
    std::function<void(const QUrl& url)> openUrl;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CheckEnded();
    void ShowStatus(const char* text, bool newVersion = false);

    std::unique_ptr<Ui::AboutBox> ui;
    std::function<void(const QString&)> showStatusNotice;
    ProgramVersion running;
    QString versionText;
    int statusTop = 0;
    int dotCounter = 0;
    QTimer* loadingAnimationTimer;
    TUpdateRequest* request = nullptr;
};
