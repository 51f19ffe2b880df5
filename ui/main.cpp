// Trelvo: the explorer-style FTP client.
//
//   Trelvo [--host HOST] [--port PORT] [--user NAME] [--password-env VAR]
//          [--tls MODE]
//
// With --host the start-up connects there at once instead of showing the
// Connect dialog; the password is read from the named environment variable
// so that it never appears on a command line. MODE is one of the Connect
// dialog's choices, by the words a saved connection keeps them under.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/host_types.h"
#include "app/profile_tls.h"
#include "ui/main_frame.h"
#include "ui/trelvo_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Trelvo");
  QApplication::setOrganizationName("Kalvenor");
  // The desktop file's name: the window takes its icon from it on Wayland.
  QApplication::setDesktopFileName("org.trelvo.Trelvo");

  QCommandLineParser parser;
  parser.setApplicationDescription("Kalvenor FTP Client");
  parser.addHelpOption();
  QCommandLineOption host("host", "Connect to HOST at start.", "HOST");
  QCommandLineOption port("port", "Port of HOST (1 to 30000; default 21, 990 for implicit TLS).",
                          "PORT");
  QCommandLineOption user("user", "Login name (empty: anonymous).", "NAME");
  QCommandLineOption passwordEnv("password-env", "Read the password from the variable VAR.", "VAR");
  QCommandLineOption tls("tls",
                         "Protection of the connection: plain (the default), explicit, "
                         "explicit-if-offered or implicit.",
                         "MODE", "plain");
  parser.addOptions({host, port, user, passwordEnv, tls});
  parser.process(application);

  trelvo::ui::StartOptions options;
  if (parser.isSet(host)) {
    trelvo::ConnectParameters p;
    p.hostName = parser.value(host).toStdString();
    p.connectionName.clear();
    p.hostTypeKeyword = "UNIX";
    p.hostType = trelvo::HOST_UNIX;
    const std::optional<trelvo::TlsMode> mode =
        trelvo::TlsModeFromKeyword(parser.value(tls).toStdString());
    if (!mode) {
      std::fprintf(stderr,
                   "Trelvo: --tls takes plain, explicit, explicit-if-offered or implicit\n");
      return 2;
    }
    p.tlsMode = *mode;
    p.port = trelvo::StandardPort(*mode);
    if (parser.isSet(port) && !trelvo::ParsePort(parser.value(port).toStdString(), p.port)) {
      std::fprintf(stderr, "Trelvo: the port must be a number from 1 to 30000\n");
      return 2;
    }
    p.login = parser.value(user).toStdString();
    if (parser.isSet(passwordEnv)) {
      const QByteArray name = parser.value(passwordEnv).toLocal8Bit();
      const char* value = std::getenv(name.constData());
      if (!value) {
        std::fprintf(stderr, "Trelvo: the variable %s is not set\n", name.constData());
        return 2;
      }
      p.password = value;
    }
    options.connectTo = p;
  }

  trelvo::ui::CTrelvoApp app;
  app.InitInstance(options);
  QObject::connect(&application, &QApplication::aboutToQuit, [&app] { app.ExitInstance(); });
  return application.exec();
}
