#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "app/ProgramVersion.h"

class QNetworkAccessManager;
class QNetworkReply;

// One HTTPS GET at a time, for the update check. The server's certificate is always verified:
// against the system's certificate authorities, or against the set given for tests. The
// connection (name lookup, TCP and TLS) must be made within the connection time-out; after that,
// the server must keep the response coming, no gap longer than the response time-out. The whole
// check, redirects included, ends within the two time-outs together. The page is searched for the
// version's tag as it arrives and read no further than the value's closing quote, nor beyond a size
// no web page reaches; only what the tag needs is kept. So neither a slow nor an endless server keeps
// the check running or fills the memory. (Qt gives no word while response headers arrive: their
// phase is bounded by the response time-out alone.) Redirects are followed, never from HTTPS to
// plain HTTP. GUI thread only; the handlers run there.
class TUpdateRequest : public QObject
{
    Q_OBJECT

public:
    static constexpr int kConnectionTimeoutMs = 2000;
    static constexpr int kResponseTimeoutMs = 5000;
    static constexpr int kOverallTimeoutMs = kConnectionTimeoutMs + kResponseTimeoutMs;
    // A page is read no further than this; its tag must come before.
    static constexpr qint64 kMaxContentBytes = 8 * 1024 * 1024;
    // Qt holds no more than this of the content for us at a time.
    static constexpr qint64 kReadBlockBytes = 64 * 1024;

    explicit TUpdateRequest(QObject* parent = nullptr);
    ~TUpdateRequest() override;

    // Trust only these certificates; empty: the system's authorities.
    void SetTrustedCertificates(const QList<QSslCertificate>& certificates) { trusted = certificates; }

    // Starts a GET, dropping one still running without reporting it. False, and no handler runs,
    // when the URL is not an absolute HTTPS URL.
    bool Get(const QUrl& url);
    bool IsRunning() const { return reply != nullptr; }

    // A response arrived: its final status (after redirects) and what of its content the version
    // needs (VersionPage::TagSearch::Kept), read up to the tag's end, the content's end or
    // kMaxContentBytes, whichever came first.
    std::function<void(int status, const QByteArray& content)> onCompleted;
    // No response: no network, name lookup or connection failure, a refused certificate, a time-out.
    std::function<void()> onException;

private:
    void Connected();
    void Responding();
    void Redirected();
    void TimedOut();
    // Takes what arrived of the content; true once no more is needed.
    bool Take(QNetworkReply* from);
    void Arrived();
    void Refuse();
    void Finished();
    // Ends the check running, if any, unheard, and clears what a check keeps.
    void Drop();

    QNetworkAccessManager* manager;
    QNetworkReply* reply = nullptr;
    QTimer deadline;
    QTimer overall;
    VersionPage::TagSearch search;
    qint64 received = 0;
    bool enough = false; // the rest of the content cannot change the result
    bool connected = false;
    bool refused = false;
    QList<QSslCertificate> trusted;
};
