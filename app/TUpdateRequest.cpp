#include "app/TUpdateRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <utility>

TUpdateRequest::TUpdateRequest(QObject* parent) : QObject(parent), manager(new QNetworkAccessManager(this))
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &TUpdateRequest::TimedOut);
    overall.setSingleShot(true);
    connect(&overall, &QTimer::timeout, this, &TUpdateRequest::TimedOut);
}

TUpdateRequest::~TUpdateRequest() { Drop(); }

bool TUpdateRequest::Get(const QUrl& url)
{
    Drop();
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!trusted.isEmpty())
        tls.setCaCertificates(trusted);
    request.setSslConfiguration(tls);

    // Every check connects anew, so that the connection time-out applies to each.
    manager->clearConnectionCache();
    connected = false;
    refused = false;
    reply = manager->get(request);
    // Qt then holds no more than a page's worth for us; Arrived takes it as it comes.
    reply->setReadBufferSize(kMaxContentBytes + 1);
    // Whichever comes first tells that the connection stands.
    connect(reply, &QNetworkReply::encrypted, this, &TUpdateRequest::Connected);
    connect(reply, &QNetworkReply::requestSent, this, &TUpdateRequest::Connected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &TUpdateRequest::Responding);
    connect(reply, &QNetworkReply::downloadProgress, this, &TUpdateRequest::Responding);
    connect(reply, &QNetworkReply::readyRead, this, &TUpdateRequest::Arrived);
    connect(reply, &QNetworkReply::redirected, this, &TUpdateRequest::Redirected);
    connect(reply, &QNetworkReply::finished, this, &TUpdateRequest::Finished);
    deadline.start(kConnectionTimeoutMs);
    overall.start(kOverallTimeoutMs);
    return true;
}

void TUpdateRequest::Connected()
{
    if (connected)
        return;
    connected = true;
    deadline.start(kResponseTimeoutMs);
}

void TUpdateRequest::Responding()
{
    if (!reply)
        return;
    connected = true;
    deadline.start(kResponseTimeoutMs);
    // A declared length over the limit is refused before its content comes.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxContentBytes)
        Refuse();
}

void TUpdateRequest::Arrived()
{
    if (!reply)
        return;
    content += reply->read(kMaxContentBytes + 1 - content.size());
    if (content.size() > kMaxContentBytes)
        Refuse();
}

void TUpdateRequest::Redirected()
{
    // The next location is a new connection, with a content of its own.
    connected = false;
    content.clear();
    deadline.start(kConnectionTimeoutMs);
}

void TUpdateRequest::TimedOut() { Refuse(); }

void TUpdateRequest::Refuse()
{
    if (!reply || refused)
        return;
    refused = true;
    reply->abort(); // finishes the reply
}

void TUpdateRequest::Finished()
{
    deadline.stop();
    overall.stop();
    QNetworkReply* done = std::exchange(reply, nullptr);
    if (!done)
        return;
    done->deleteLater();
    if (!refused) {
        content += done->read(kMaxContentBytes + 1 - content.size());
        refused = content.size() > kMaxContentBytes;
    }
    QByteArray page = std::exchange(content, {});
    const QVariant status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Connection and protocol errors: a response cut short is no response. Errors that only
    // stand for the HTTP status still deliver it.
    const int error = done->error();
    const bool transportFailed = (error > 0 && error < 200) || (error > 300 && error < 400);
    if (!refused && !transportFailed && status.isValid()) {
        if (onCompleted)
            onCompleted(status.toInt(), page);
    } else if (onException) {
        onException();
    }
}

void TUpdateRequest::Drop()
{
    deadline.stop();
    overall.stop();
    content = QByteArray();
    if (QNetworkReply* old = std::exchange(reply, nullptr)) {
        disconnect(old, nullptr, this, nullptr);
        old->abort();
        old->deleteLater();
    }
}
