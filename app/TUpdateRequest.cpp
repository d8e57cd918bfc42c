#include "app/TUpdateRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QVariant>
#include <algorithm>
#include <string_view>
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
    reply = manager->get(request);
    // Qt then holds no more than a block for us; Arrived takes it as it comes.
    reply->setReadBufferSize(kReadBlockBytes);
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
}

bool TUpdateRequest::Take(QNetworkReply* from)
{
    // Only a success's page holds a result. Any other is read on without a search, so that Qt ends
    // that reply itself: an abort would report a second error for it.
    const int status = from->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool searched = status >= 200 && status < 300;
    while (!enough && from->bytesAvailable() > 0) {
        const QByteArray piece = from->read(std::min(kReadBlockBytes, kMaxContentBytes - received));
        if (piece.isEmpty())
            break;
        received += piece.size();
        const bool complete =
            searched && search.Add(std::string_view(piece.constData(), static_cast<size_t>(piece.size())));
        enough = complete || received >= kMaxContentBytes;
    }
    return enough;
}

void TUpdateRequest::Arrived()
{
    if (!reply || refused || enough || !Take(reply))
        return;
    // The rest of the page cannot change the result: the check ends here, with what it has.
    reply->abort(); // finishes the reply
}

void TUpdateRequest::Redirected()
{
    // The next location is a new connection, with a content of its own.
    connected = false;
    search.Clear();
    received = 0;
    enough = false;
    deadline.start(kConnectionTimeoutMs);
}

void TUpdateRequest::TimedOut() { Refuse(); }

void TUpdateRequest::Refuse()
{
    if (!reply || refused || enough)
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
    // An aborted reply may still report what its connection did meanwhile: not to this check.
    disconnect(done, nullptr, this, nullptr);
    done->deleteLater();
    if (!refused)
        Take(done);
    const QByteArray kept = QByteArray::fromStdString(search.Kept());
    search.Clear();
    const QVariant status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Connection and protocol errors: a response cut short is no response, unless what arrived was
    // enough (the check itself may have ended it for that). Errors that only stand for the HTTP
    // status still deliver it.
    const int error = done->error();
    const bool transportFailed = !enough && ((error > 0 && error < 200) || (error > 300 && error < 400));
    if (!refused && !transportFailed && status.isValid()) {
        if (onCompleted)
            onCompleted(status.toInt(), kept);
    } else if (onException) {
        onException();
    }
}

void TUpdateRequest::Drop()
{
    deadline.stop();
    overall.stop();
    search.Clear();
    received = 0;
    enough = false;
    connected = false;
    refused = false;
    if (QNetworkReply* old = std::exchange(reply, nullptr)) {
        disconnect(old, nullptr, this, nullptr);
        old->abort();
        old->deleteLater();
    }
}
