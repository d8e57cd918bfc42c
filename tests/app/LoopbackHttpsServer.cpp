#include "tests/app/LoopbackHttpsServer.h"

#include <QHostAddress>
#include <QSslSocket>

LoopbackHttpsServer::LoopbackHttpsServer(const char* certificatePem, const char* keyPem)
    : certificate(QByteArray(certificatePem), QSsl::Pem), key(QByteArray(keyPem), QSsl::Ec, QSsl::Pem)
{
}

bool LoopbackHttpsServer::Start()
{
    return !certificate.isNull() && !key.isNull() && listen(QHostAddress::LocalHost, 0);
}

QString LoopbackHttpsServer::BaseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }

void LoopbackHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++accepted;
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
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
    pending.remove(socket);
    requests.append(path);
    if (silence == Silence::AfterRequest)
        return;

    const Answer answer = routes.value(path, Answer{404, "not here", {}});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(answer.content.size()) + "\r\n";
    response += answer.headers;
    response += "Connection: close\r\n\r\n";
    response += answer.content;
    socket->write(response);
    socket->disconnectFromHost();
}
