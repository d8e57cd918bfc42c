#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTPS GET at a time, for the update check. The server's certificate is always verified:
// against the system's certificate authorities, or against the set given for tests. The
// connection (name lookup, TCP and TLS) must be made within the connection time-out; after that,
// the server must keep the response coming, no gap longer than the response time-out. The whole
// check, redirects included, ends within the two time-outs together, and a reply longer than a
// version page can be is refused as it arrives, so that neither a slow nor an endless server keeps
// it running or fills the memory. Redirects are followed, never from HTTPS to plain HTTP. GUI
// thread only; the handlers run there.
class TUpdateRequest : public QObject
{
    Q_OBJECT

public:
    static constexpr int kConnectionTimeoutMs = 2000;
    static constexpr int kResponseTimeoutMs = 5000;
    static constexpr int kOverallTimeoutMs = kConnectionTimeoutMs + kResponseTimeoutMs;
    static constexpr qint64 kMaxContentBytes = 64 * 1024;

    explicit TUpdateRequest(QObject* parent = nullptr);
    ~TUpdateRequest() override;

    // Trust only these certificates; empty: the system's authorities.
    void SetTrustedCertificates(const QList<QSslCertificate>& certificates) { trusted = certificates; }

    // Starts a GET, dropping one still running without reporting it. False, and no handler runs,
    // when the URL is not an absolute HTTPS URL.
    bool Get(const QUrl& url);
    bool IsRunning() const { return reply != nullptr; }

    // A response arrived: its final status (after redirects) and content.
    std::function<void(int status, const QByteArray& content)> onCompleted;
    // No response: no network, name lookup or connection failure, a refused certificate, a time-out,
    // a reply longer than kMaxContentBytes.
    std::function<void()> onException;

private:
    void Connected();
    void Responding();
    void Redirected();
    void TimedOut();
    void Arrived();
    void Refuse();
    void Finished();
    void Drop();

    QNetworkAccessManager* manager;
    QNetworkReply* reply = nullptr;
    QTimer deadline;
    QTimer overall;
    QByteArray content;
    bool connected = false;
    bool refused = false;
    QList<QSslCertificate> trusted;
};
