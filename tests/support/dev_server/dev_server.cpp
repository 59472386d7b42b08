/*
 * Binds one wildcard handler per HTTP method to the in-memory API: while down it drops the
 * connection, otherwise it answers, traces the call and may hold the reply.
 */
#include "dev_server.h"

namespace testsupport {

DevServer::DevServer(const QJsonObject& fixture, QObject* parent) : QObject(parent), api_(fixture)
{
    http_.setRecording(false);
    for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("PUT"), QByteArray("DELETE")}) {
        http_.on(method, QStringLiteral("/api/v1/*"), [this](const RecordedRequest& request) {
            if (down_) return FakeReply::close();
            // The API acts before the hold is asked, so a held write has already changed the data.
            FakeReply reply = api_.handle(request);
            if (trace) trace(request.method, request.path, reply.status);
            if (held && held(request.method, request.path))
                reply.until([this, method = request.method, path = request.path] { return !held || !held(method, path); });
            return reply;
        });
    }
}

bool DevServer::start(quint16 port) { return http_.start(port); }

}  // namespace testsupport
