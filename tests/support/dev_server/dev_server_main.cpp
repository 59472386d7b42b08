// The development server: the service's API in memory, seeded from a JSON
// fixture, on 127.0.0.1 only.
//
//   kestrova-dev-server [port] [--fixture path|big] [--quiet] [--printer-port port]
//
// Port 8787 by default. "--fixture big" serves the demo shop grown to a big
// one (see dev_big_shop.h). What is written to it lasts until it stops. It is
// also a receipt printer on 127.0.0.1 (port 9100 by default, 0 for none)
// that writes what it is sent to the console.
//
// SIGUSR1 takes it down: every connection is closed unanswered, as a server
// that cannot be reached; SIGUSR2 brings it up again with all it holds
// (scripts/demo-server down|up).

#include "dev_big_shop.h"
#include "dev_printer.h"
#include "dev_server.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write: the event loop reads the signal's number.
int signalPair[2] = {-1, -1};

void passSignal(int number)
{
    const char c = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPair[1], &c, 1);
}

void followDownAndUp(QCoreApplication& app, testsupport::DevServer& server, QTextStream& out)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPair) != 0) return;
    auto* notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, &out] {
        char c = 0;
        if (::read(signalPair[0], &c, 1) != 1) return;
        const bool down = c == SIGUSR1;
        server.setDown(down);
        out << (down ? "down: every connection is closed unanswered\n" : "up again\n");
        out.flush();
    });
    struct sigaction action {};
    action.sa_handler = passSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    ::sigaction(SIGUSR2, &action, nullptr);
}

}  // namespace
#endif

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    quint16 port = 8787;
    QString fixturePath = testsupport::DevApi::demoFixturePath();
    bool quiet = false;
    uint printerPort = 9100;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--fixture") && i + 1 < args.size()) {
            fixturePath = args.at(++i);
        } else if (a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a == QLatin1String("--printer-port") && i + 1 < args.size()) {
            bool ok = false;
            printerPort = args.at(++i).toUInt(&ok);
            if (!ok || printerPort > 65535) {
                err << "usage: kestrova-dev-server [port] [--fixture path|big] [--quiet] [--printer-port port]\n";
                return 2;
            }
        } else {
            bool ok = false;
            const uint p = a.toUInt(&ok);
            if (!ok || p == 0 || p > 65535) {
                err << "usage: kestrova-dev-server [port] [--fixture path|big] [--quiet] [--printer-port port]\n";
                return 2;
            }
            port = quint16(p);
        }
    }

    QString problem;
    const bool big = fixturePath == QLatin1String("big");
    if (big) fixturePath = testsupport::DevApi::demoFixturePath();
    QJsonObject fixture = testsupport::DevApi::readFixture(fixturePath, &problem);
    if (big && !fixture.isEmpty()) fixture = testsupport::bigShopFixture(fixture);
    if (fixture.isEmpty()) {
        err << "kestrova-dev-server: " << problem << '\n';
        return 1;
    }
    testsupport::DevServer server(fixture);
    // The big shop's first requests would otherwise wait for its year of
    // sales to be written and its figures to be worked out.
    server.api().warmUp();
    server.api().onCodeSent = [&out](const QString& phone, const QString& code) {
        // Stands in for the text message the real service would send.
        out << "code for " << phone << ": " << code << '\n';
        out.flush();
    };
    if (!quiet) {
        server.trace = [&out](const QByteArray& method, const QString& path, int status) {
            out << method << ' ' << path << " -> " << status << '\n';
            out.flush();
        };
    }
    if (!server.start(port)) {
        err << "kestrova-dev-server: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    out << "Development server on " << server.baseUrl() << " (fixture " << fixturePath << (big ? ", grown big" : "") << ")\n";
    for (const auto& login : server.api().demoLogins())
        out << "  " << login.role << " of " << login.orgName << ": " << login.email << " / " << login.password
            << "  (phone " << login.phone << ")\n";
    testsupport::DevPrinter printer;
    printer.printed = [&out](const QStringList& lines) {
        out << "receipt printed:\n";
        for (const QString& line : lines) out << "  | " << line << '\n';
        out.flush();
    };
    if (printerPort != 0) {
        if (printer.start(quint16(printerPort)))
            out << "Receipt printer on 127.0.0.1:" << printer.port() << '\n';
        else
            err << "kestrova-dev-server: no receipt printer, cannot listen on 127.0.0.1:" << printerPort << '\n';
    }
#ifdef Q_OS_UNIX
    followDownAndUp(app, server, out);
#endif
    out.flush();
    return app.exec();
}
