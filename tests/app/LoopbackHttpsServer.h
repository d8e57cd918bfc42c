#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// An HTTPS server on 127.0.0.1 for the update check, run by the test on its own thread: it shows
// its own certificate and answers each path as told (404 for any other). It can also stay silent,
// before the TLS handshake or after the request, send the answer's content without end or in small
// pieces, or send it and then nothing more, the connection left open or closed.
class LoopbackHttpsServer : public QTcpServer
{
public:
    enum class Silence { None, BeforeHandshake, AfterRequest };
    // Whole: the content at once. Endless: the content, then more for as long as the client
    // reads, no length declared. Drip: the content in pieces of the drip size, one per drip
    // interval. Stall: the content, declared longer than it is, then silence with the
    // connection open. Cut: the same, then the connection closed.
    enum class Flow { Whole, Endless, Drip, Stall, Cut };

    struct Answer
    {
        int status = 200;
        QByteArray content;
        QByteArray headers; // extra header lines, each ending in CR LF
    };

    LoopbackHttpsServer(const char* certificatePem, const char* keyPem);

    // Listens on a free port of 127.0.0.1; the base URL then names it.
    bool Start();
    QString BaseUrl() const;

    void Route(const QByteArray& path, Answer answer) { routes[path] = std::move(answer); }
    void SetSilence(Silence s) { silence = s; }
    void SetFlow(Flow f, int dripIntervalMs = 0, int dripSize = 1)
    {
        flow = f;
        dripMs = dripIntervalMs;
        dripBytes = dripSize;
    }

    // Paths requested, in order.
    const QList<QByteArray>& Requests() const { return requests; }
    // Connections accepted so far.
    int Accepted() const { return accepted; }
    // Content bytes sent, and connections the client closed before the server ended them.
    qint64 ContentSent() const { return contentSent; }
    int ClosedByClient() const { return closedByClient; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Read(QTcpSocket* socket);
    void Send(QTcpSocket* socket, const QByteArray& content);

    QSslCertificate certificate;
    QSslKey key;
    QMap<QByteArray, Answer> routes;
    Silence silence = Silence::None;
    Flow flow = Flow::Whole;
    int dripMs = 0;
    int dripBytes = 1;
    qint64 contentSent = 0;
    int closedByClient = 0;
    QList<QByteArray> requests;
    int accepted = 0;
    QMap<QTcpSocket*, QByteArray> pending;
};
