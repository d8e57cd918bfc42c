/*
 * Serves HTTPS on the loopback address for tests. Each accepted connection gets a QSslSocket with
 * the server's certificate and key. Its readyRead handler gathers bytes per socket until the
 * header ends, records the path, writes the routed answer's header, and sends the content in the
 * set flow. The silence setting stops this chain before encryption starts or after the path is
 * recorded. The counters let a test read how many connections, requests, bytes and client closes
 * there were.
 */
#include "tests/app/LoopbackHttpsServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>
#include <memory>

// The key is read as an EC key in PEM. If either one fails to load, it is null and Start refuses
// to listen.
LoopbackHttpsServer::LoopbackHttpsServer(const char* certificatePem, const char* keyPem)
    : certificate(QByteArray(certificatePem), QSsl::Pem), key(QByteArray(keyPem), QSsl::Ec, QSsl::Pem)
{
}

bool LoopbackHttpsServer::Start()
{
    // Port 0 lets the system pick a free port, which BaseUrl then reads back.
    return !certificate.isNull() && !key.isNull() && listen(QHostAddress::LocalHost, 0);
}

QString LoopbackHttpsServer::BaseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }

void LoopbackHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    // A socket that cannot take the descriptor is dropped and not counted as accepted.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++accepted;
    // The socket stays open, owned by the server, with encryption never started.
    if (silence == Silence::BeforeHandshake)
        return; // the client's hello stays unanswered
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void LoopbackHttpsServer::Read(QTcpSocket* socket)
{
    QByteArray& buffer = pending[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // "GET /check HTTP/1.1" gives "/check". A request line without a second word gives an empty
    // path, which is answered 404 unless that path is routed.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
    // The buffer is dropped once a full header has arrived, so any bytes after it are never read
    // as a request.
    pending.remove(socket);
    requests.append(path);
    if (silence == Silence::AfterRequest)
        return;

    const Answer answer = routes.value(path, Answer{404, "not here", {}});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    // Stall and Cut declare one byte more than they send: 10 bytes of content are declared as 11,
    // so the client waits for a byte that never comes. Endless declares no length at all.
    if (flow == Flow::Stall || flow == Flow::Cut)
        response += "Content-Length: " + QByteArray::number(answer.content.size() + 1) + "\r\n";
    else if (flow != Flow::Endless)
        response += "Content-Length: " + QByteArray::number(answer.content.size()) + "\r\n";
    response += answer.headers;
    response += "Connection: close\r\n\r\n";
    socket->write(response);
    Send(socket, answer.content);
}

void LoopbackHttpsServer::Send(QTcpSocket* socket, const QByteArray& content)
{
    // The cast holds because every socket comes from incomingConnection, which makes only
    // QSslSocket objects.
    auto* tls = static_cast<QSslSocket*>(socket);
    // Only a close the server did not start counts as the client's.
    auto ending = std::make_shared<bool>(false);
    // The flag is set just before the server closes the connection itself, so that close is not
    // counted. Stall never sets it, so any close in Stall counts as the client's.
    connect(socket, &QTcpSocket::disconnected, this, [this, ending] { closedByClient += *ending ? 0 : 1; });
    switch (flow) {
    case Flow::Stall:
        socket->write(content);
        contentSent += content.size();
        break;
    case Flow::Cut:
    case Flow::Whole:
        socket->write(content);
        contentSent += content.size();
        *ending = true;
        socket->disconnectFromHost();
        break;
    case Flow::Endless: {
        socket->write(content);
        contentSent += content.size();
        // Keeps a little queued, refilled as the client takes it.
        const QByteArray more(16 * 1024, ' ');
        auto refill = [this, tls, more] {
            // Keeps under 4 × 16 KiB = 64 KiB queued, counting both plain and encrypted buffers;
            // each encrypted write the client takes triggers another top-up.
            while (tls->state() == QAbstractSocket::ConnectedState && tls->encryptedBytesToWrite() + tls->bytesToWrite() < 4 * more.size()) {
                tls->write(more);
                contentSent += more.size();
            }
        };
        connect(tls, &QSslSocket::encryptedBytesWritten, this, refill);
        refill();
        break;
    }
    case Flow::Drip: {
        // Owned by the socket, so the timer goes when the socket does. A drip interval of 0 fires
        // on every turn of the event loop.
        auto* timer = new QTimer(socket);
        auto next = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, this, [this, socket, content, next, ending] {
            if (*next >= content.size()) {
                *ending = true;
                socket->disconnectFromHost();
                return;
            }
            // Content "abcde" with a drip size of 2 goes out as "ab", "cd", "e"; the fourth tick
            // then closes the connection.
            const QByteArray piece = content.mid(*next, dripBytes);
            socket->write(piece);
            *next += piece.size();
            contentSent += piece.size();
        });
        timer->start(dripMs);
        break;
    }
    }
}
